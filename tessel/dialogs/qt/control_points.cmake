# The control-point dialog.
target_sources(tessel_dialogs_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/control_point_dialog.h ${CMAKE_CURRENT_LIST_DIR}/control_point_dialog.cpp
)
