# Export throughput and peak memory on a large PNG source, against a bare
# libpng decode of the same file; the streaming export of large PNG and JPEG
# sources against their decoders and vips dzsave; bench/export_vs_imagemagick.sh also uses
# this program to make its source image and palette.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
target_link_libraries(bench_export PRIVATE tessel_export test_support PNG::PNG JPEG::JPEG benchmark::benchmark)
