tessel_add_fuzzer(track_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/track_file_fuzz.cpp LIBS tessel_tracklog)
