# The view's paint with a full track log against the same paint without it.
add_executable(bench_view ${CMAKE_CURRENT_LIST_DIR}/view_bench.cpp)
target_include_directories(bench_view PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_view PRIVATE tessel_view benchmark::benchmark)
