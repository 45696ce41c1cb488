# The GIS rasters' dialogs: zoom level, area, tile server.
target_sources(tessel_dialogs_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/raster_dialogs.h ${CMAKE_CURRENT_LIST_DIR}/raster_dialogs.cpp
)
