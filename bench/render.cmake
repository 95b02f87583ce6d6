quarrow_bench(render ${CMAKE_CURRENT_LIST_DIR}/render_frame.cpp)
