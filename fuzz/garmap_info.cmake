tessel_add_fuzzer(garmap_info SOURCES ${CMAKE_CURRENT_LIST_DIR}/garmap_info_fuzz.cpp LIBS tessel_map)
