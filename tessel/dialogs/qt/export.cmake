# The export dialog with its preview, the export's progress window and the
# command that joins them to the document.
target_sources(tessel_dialogs_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/export_dialog.h ${CMAKE_CURRENT_LIST_DIR}/export_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_preview_view.h ${CMAKE_CURRENT_LIST_DIR}/export_preview_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_progress_dialog.h ${CMAKE_CURRENT_LIST_DIR}/export_progress_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_wiring.h ${CMAKE_CURRENT_LIST_DIR}/export_wiring.cpp
)
target_link_libraries(tessel_dialogs_qt PUBLIC tessel_document)
