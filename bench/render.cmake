quarrow_bench(render ${CMAKE_CURRENT_LIST_DIR}/render_frame.cpp LIBS PkgConfig::SDL2)
target_compile_definitions(bench_render PRIVATE QUARROW_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
