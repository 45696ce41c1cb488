# The export dialog's form: its choices, the output path and the exact size.
target_sources(tessel_dialogs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/export_form.h ${CMAKE_CURRENT_LIST_DIR}/export_form.cpp
)
