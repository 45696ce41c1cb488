# The reader of MapInfo raster registrations (.tab): its tokenizer and the
# registration parser, a library of its own so that its tests and its fuzzer
# need nothing of the map sources.
add_library(tessel_tab STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tab_tokenizer.h ${CMAKE_CURRENT_LIST_DIR}/tab_tokenizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_registration.h ${CMAKE_CURRENT_LIST_DIR}/tab_registration.cpp
)
target_include_directories(tessel_tab PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessel_tab PUBLIC mapdata)
