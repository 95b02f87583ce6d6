# Stages that grow: many sprites added, shown and removed, and hit tests over many renderers,
# beside pygame's LayeredDirty doing the same adds and removes (bench/stage_scale_pygame.py).
quarrow_bench(stage ${CMAKE_CURRENT_LIST_DIR}/stage_scale.cpp)
target_compile_definitions(bench_stage PRIVATE QUARROW_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
