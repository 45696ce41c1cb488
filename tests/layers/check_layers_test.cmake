# The layer check against a small tree of its own: every kind of fault is
# named, and files that keep to the layers are not.
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)

# file|included|fault text, or nothing when the include is sound.
set(faulty
  "common/a.h|\"tessel/map/map_source.h\"|common includes \"tessel/map/map_source.h\" of tessel/map"
  "mapdata/b.cpp|\"imaging/bitmap.h\"|mapdata includes \"imaging/bitmap.h\" of imaging"
  "tessel/view/c.cpp|\"tessel/export/map_export.h\"|tessel/view includes \"tessel/export/map_export.h\" of tessel/export"
  "tessel/export/d.cpp|\"tessel/tracklog/track_log.h\"|tessel/export includes \"tessel/tracklog/track_log.h\" of tessel/tracklog"
  "tessel/dialogs/qt/e.cpp|\"tessel/document/tessel_doc.h\"|tessel/dialogs includes \"tessel/document/tessel_doc.h\" of tessel/document"
  "tessel/cli/f.cpp|\"tessel/shell/window_placement.h\"|tessel/cli includes \"tessel/shell/window_placement.h\" of tessel/shell"
  "tessel/res/g.cpp|\"common/prompts.h\"|tessel/res includes \"common/prompts.h\" of common"
  "gleanor/h.cpp|\"tessel/map/map_source.h\"|gleanor includes \"tessel/map/map_source.h\" of tessel/map"
  "tessel/map/i.cpp|<QString>|includes <QString> outside a qt/ folder"
  "bench/j.cpp|<QImage>|includes <QImage> outside a qt/ folder"
  "tessel/view/k.cpp|\"tessel/view/qt/tessel_view.h\"|includes \"tessel/view/qt/tessel_view.h\", a Qt file, outside a qt/ folder"
)
set(sound
  "tessel/view/qt/l.cpp|<QWidget>"
  "tessel/view/qt/m.cpp|\"tessel/map/map_source.h\""
  "tessel/georef/n.cpp|\"common/file_error.h\""
  "tessel/dialogs/o.cpp|\"tessel/res/strings.h\""
  "tessel/document/p.cpp|\"tessel/view/view_model.h\""
  "tessel/shell/qt/q.cpp|\"tessel/document/tessel_doc.h\""
  "tessel/shell/main.cpp|\"tessel/shell/qt/tessel_app.h\""
  "gleanor/main.cpp|<QApplication>"
  "tessel/cli/r.cpp|\"tessel/dialogs/regions.h\""
  "tests/qt/s.cpp|<QTest>"
  "tests/map/t.cpp|\"tessel/shell/command_router.h\""
)

function(write_tree folder rows)
  file(REMOVE_RECURSE "${folder}")
  foreach(row ${rows})
    string(REPLACE "|" ";" parts "${row}")
    list(GET parts 0 file)
    list(GET parts 1 included)
    file(WRITE "${folder}/${file}" "#pragma once\n#include ${included}\n")
  endforeach()
endfunction()

function(run_check folder result output)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${folder} -P "${CHECK}"
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures)

write_tree("${WORK}/faulty" "${faulty};${sound}")
run_check("${WORK}/faulty" code out)
if(code EQUAL 0)
  list(APPEND failures "a tree with faults passed")
endif()
foreach(row ${faulty})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 file)
  list(GET parts 2 text)
  string(FIND "${out}" "${file}: " at_file)
  string(FIND "${out}" "${text}" at_text)
  if(at_file LESS 0 OR at_text LESS 0)
    list(APPEND failures "not named: ${file}: ${text}")
  endif()
endforeach()
foreach(row ${sound})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 file)
  string(FIND "${out}" "${file}: " at)
  if(at GREATER_EQUAL 0)
    list(APPEND failures "named though sound: ${file}")
  endif()
endforeach()

write_tree("${WORK}/sound" "${sound}")
run_check("${WORK}/sound" code out)
if(NOT code EQUAL 0)
  list(APPEND failures "a sound tree failed:\n${out}")
endif()

if(failures)
  string(REPLACE ";" "\n  " listed "${failures}")
  message(FATAL_ERROR "the layer check is wrong:\n  ${listed}")
endif()
