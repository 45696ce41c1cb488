# GIS rasters read through GDAL: opening a large projected GeoTIFF, a small
# region and the whole raster exported, against gdalwarp of the whole image,
# and the export's peak memory.
find_package(GDAL CONFIG REQUIRED)
add_executable(bench_raster ${CMAKE_CURRENT_LIST_DIR}/raster_bench.cpp)
target_link_libraries(bench_raster PRIVATE tessel_georef GDAL::GDAL)
target_compile_definitions(bench_raster PRIVATE TESSEL_CLI_PROGRAM="$<TARGET_FILE:tessel-cli>")
add_dependencies(bench_raster tessel-cli)
