add_executable(bench_gleanor ${CMAKE_CURRENT_LIST_DIR}/gleanor_bench.cpp)
target_link_libraries(bench_gleanor PRIVATE gleanor_core test_support benchmark::benchmark)
