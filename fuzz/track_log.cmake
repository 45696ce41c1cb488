tessel_add_fuzzer(track_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/track_log_fuzz.cpp LIBS tessel_tracklog)
