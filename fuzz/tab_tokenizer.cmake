tessel_add_fuzzer(tab_tokenizer SOURCES ${CMAKE_CURRENT_LIST_DIR}/tab_tokenizer_fuzz.cpp LIBS tessel_tab)
