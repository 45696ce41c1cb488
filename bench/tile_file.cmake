add_executable(bench_tile_file ${CMAKE_CURRENT_LIST_DIR}/tile_file_bench.cpp)
target_link_libraries(bench_tile_file PRIVATE mapdata benchmark::benchmark)
