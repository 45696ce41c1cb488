tessel_add_fuzzer(gleanor_mapinfo SOURCES ${CMAKE_CURRENT_LIST_DIR}/gleanor_mapinfo_fuzz.cpp LIBS gleanor_core)
