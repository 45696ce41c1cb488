# The control-point dialog's form: the points, the fit kept current, the
# table's texts and Finish.
target_sources(tessel_dialogs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/control_point_port.h
  ${CMAKE_CURRENT_LIST_DIR}/control_point_form.h ${CMAKE_CURRENT_LIST_DIR}/control_point_form.cpp
)
