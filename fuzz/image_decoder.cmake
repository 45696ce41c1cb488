tessel_add_fuzzer(image_decoder SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_decoder_fuzz.cpp LIBS imaging)
