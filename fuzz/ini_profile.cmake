tessel_add_fuzzer(ini_profile SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_profile_fuzz.cpp LIBS tessel_cli_commands)
