# The warp of a projected image to latitude/longitude against GDAL's own
# gdalwarp on the same image, in the same run.
find_package(GDAL CONFIG REQUIRED)
add_executable(bench_georef_warp ${CMAKE_CURRENT_LIST_DIR}/georef_warp_bench.cpp)
target_link_libraries(bench_georef_warp PRIVATE tessel_georef test_support GDAL::GDAL benchmark::benchmark)
