# The export dialog with its preview and the export's progress window.
target_sources(tessel_dialogs_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/export_dialog.h ${CMAKE_CURRENT_LIST_DIR}/export_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_preview_view.h ${CMAKE_CURRENT_LIST_DIR}/export_preview_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_progress_dialog.h ${CMAKE_CURRENT_LIST_DIR}/export_progress_dialog.cpp
)
