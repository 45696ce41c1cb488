find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
add_executable(bench_decode ${CMAKE_CURRENT_LIST_DIR}/decode_bench.cpp)
target_link_libraries(bench_decode PRIVATE imaging PNG::PNG JPEG::JPEG benchmark::benchmark)
