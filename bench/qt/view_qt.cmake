# The view's repaint after a scroll against QPainter drawing a prepared
# image; it needs Qt, so it is left out of builds without it.
if(TESSEL_WITH_QT)
  add_executable(bench_view_qt ${CMAKE_CURRENT_LIST_DIR}/view_qt_bench.cpp)
  target_include_directories(bench_view_qt PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_view_qt PRIVATE tessel_view imaging_qt Qt6::Gui benchmark::benchmark)
endif()
