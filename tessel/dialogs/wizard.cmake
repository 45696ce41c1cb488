# The new-map wizard, the map information dialog and the saved regions.
target_sources(tessel_dialogs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/degrees.h ${CMAKE_CURRENT_LIST_DIR}/degrees.cpp
  ${CMAKE_CURRENT_LIST_DIR}/corner_fields.h ${CMAKE_CURRENT_LIST_DIR}/corner_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/new_map_wizard.h
  ${CMAKE_CURRENT_LIST_DIR}/new_map_form.h ${CMAKE_CURRENT_LIST_DIR}/new_map_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/map_info_form.h ${CMAKE_CURRENT_LIST_DIR}/map_info_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regions.h ${CMAKE_CURRENT_LIST_DIR}/regions.cpp
)
