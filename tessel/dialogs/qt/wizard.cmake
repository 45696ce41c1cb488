# The new-map wizard, the map information dialog and the region dialogs.
target_sources(tessel_dialogs_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/corner_entry.h ${CMAKE_CURRENT_LIST_DIR}/corner_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/new_map_wizard_pages.h ${CMAKE_CURRENT_LIST_DIR}/new_map_wizard_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/map_info_dialog.h ${CMAKE_CURRENT_LIST_DIR}/map_info_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/region_dialogs.h ${CMAKE_CURRENT_LIST_DIR}/region_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wizard_wiring.h ${CMAKE_CURRENT_LIST_DIR}/wizard_wiring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdal_image_placement.h ${CMAKE_CURRENT_LIST_DIR}/gdal_image_placement.cpp
)
# The wizard is the document's port, and the wiring installs its commands.
target_link_libraries(tessel_dialogs_qt PUBLIC tessel_document)
# The wizard places an image by its own georeference.
target_link_libraries(tessel_dialogs_qt PUBLIC tessel_georef)
