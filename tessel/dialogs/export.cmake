# The export dialog's form: its choices, the output path and the exact size;
# its preview of the tiles.
target_sources(tessel_dialogs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/export_form.h ${CMAKE_CURRENT_LIST_DIR}/export_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_preview.h ${CMAKE_CURRENT_LIST_DIR}/export_preview.cpp
)
