# The view's first paint after opening a container map against reading and
# decoding the tiles it shows.
add_executable(bench_view_open ${CMAKE_CURRENT_LIST_DIR}/view_open_bench.cpp)
target_include_directories(bench_view_open PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_view_open PRIVATE tessel_view test_support benchmark::benchmark)
