# Transition frames next to a plain full-window picture; a group next to its sprites added directly.
quarrow_bench(effect ${CMAKE_CURRENT_LIST_DIR}/effect_transition.cpp)
