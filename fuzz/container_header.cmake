tessel_add_fuzzer(container_header SOURCES ${CMAKE_CURRENT_LIST_DIR}/container_header_fuzz.cpp LIBS tessel_map)
