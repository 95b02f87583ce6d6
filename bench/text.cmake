quarrow_bench(text ${CMAKE_CURRENT_LIST_DIR}/text_draw.cpp)
target_compile_definitions(bench_text PRIVATE QUARROW_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
