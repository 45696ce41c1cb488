# How much the tiles look like the map with each colour matching and
# dithering, and the export's speed with them against the format's rule.
add_executable(bench_tile_conversion ${CMAKE_CURRENT_LIST_DIR}/tile_conversion_bench.cpp)
target_link_libraries(bench_tile_conversion PRIVATE tessel_export benchmark::benchmark)
