# The new-map wizard, the map information dialog and the region dialogs.
target_sources(tessel_dialogs_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/corner_entry.h ${CMAKE_CURRENT_LIST_DIR}/corner_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/new_map_wizard_pages.h ${CMAKE_CURRENT_LIST_DIR}/new_map_wizard_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/map_info_dialog.h ${CMAKE_CURRENT_LIST_DIR}/map_info_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/region_dialogs.h ${CMAKE_CURRENT_LIST_DIR}/region_dialogs.cpp
)
