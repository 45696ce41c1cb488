tessel_add_fuzzer(row_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/row_reader_fuzz.cpp LIBS imaging)
