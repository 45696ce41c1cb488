# Reads the #include lines of the source tree below ROOT and fails when a
# file uses a layer it must not use, or Qt outside a qt/ folder:
#   cmake -DROOT=<source tree> -P check_layers.cmake
#
# The layers, from the bottom up, each with the layers it is built on (as the
# architecture's layer table gives them; a layer may use what those use in
# turn, and every layer of the editor may use tessel/res, its leaf). ABOVE
# stands for every layer listed before it, PLAIN for the editor's libraries
# without the shell. A file in a layer's qt/ folder belongs to the layer.
cmake_minimum_required(VERSION 3.25)

set(layers
  "common|"
  "mapdata|common"
  "imaging|common mapdata"
  "gleanor|common mapdata imaging"
  "tessel/res|"
  "tessel/settings|common mapdata"
  "tessel/map|imaging mapdata common"
  "tessel/georef|tessel/map"
  "tessel/export|tessel/map"
  "tessel/tracklog|tessel/map"
  "tessel/view|tessel/map tessel/tracklog tessel/settings"
  "tessel/dialogs|tessel/map tessel/settings tessel/export"
  "tessel/document|ABOVE"
  "tessel/shell|ABOVE"
  "tessel/cli|PLAIN"
)
# Files outside a qt/ folder that may still use Qt: the programs' main files
# start the window program when it is built.
set(qt_main_files gleanor/main.cpp tessel/shell/main.cpp)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layers.cmake")
endif()

# The layer table as variables: uses_<n> holds the layers layer n may use.
set(names)
set(index 0)
foreach(row ${layers})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 name)
  list(LENGTH parts count)
  set(direct)
  if(count GREATER 1)
    list(GET parts 1 direct)
    separate_arguments(direct)
  endif()
  if(direct STREQUAL "ABOVE")
    set(direct ${names})
  elseif(direct STREQUAL "PLAIN")
    set(direct)
    foreach(other ${names})
      if(NOT other STREQUAL "tessel/shell")
        list(APPEND direct ${other})
      endif()
    endforeach()
  endif()
  # What the layers it is built on may use, it may use too.
  set(uses ${direct})
  foreach(d ${direct})
    list(FIND names ${d} found)
    if(found LESS 0)
      message(FATAL_ERROR "layer table: ${name} is built on ${d}, which is not listed before it")
    endif()
    list(APPEND uses ${uses_${found}})
  endforeach()
  if(name MATCHES "^tessel/" AND NOT name STREQUAL "tessel/res")
    list(APPEND uses tessel/res)
  endif()
  list(REMOVE_DUPLICATES uses)
  set(uses_${index} ${uses})
  list(APPEND names ${name})
  math(EXPR index "${index} + 1")
endforeach()

# The layer of a path relative to ROOT: the longest layer folder it lies in,
# or -1.
function(layer_of path out)
  set(best -1)
  set(best_length 0)
  set(i 0)
  foreach(name ${names})
    string(FIND "${path}" "${name}/" at)
    string(LENGTH "${name}" length)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best ${i})
      set(best_length ${length})
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" LIST_DIRECTORIES false
  "${ROOT}/*.h" "${ROOT}/*.hpp" "${ROOT}/*.c" "${ROOT}/*.cc" "${ROOT}/*.cpp")
set(faults)
foreach(file ${sources})
  # Build folders and the version control's own files are no sources.
  if(file MATCHES "^(build[^/]*|\\.git)/")
    continue()
  endif()
  set(in_qt FALSE)
  if(file MATCHES "(^|/)qt/")
    set(in_qt TRUE)
  endif()
  list(FIND qt_main_files "${file}" main_index)
  set(qt_allowed ${in_qt})
  if(main_index GREATER_EQUAL 0)
    set(qt_allowed TRUE)
  endif()
  layer_of("${file}" own)

  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    if(line MATCHES "include[ \t]*<(Q[A-Za-z0-9_/]*)")
      if(NOT qt_allowed)
        list(APPEND faults "${file}: includes <${CMAKE_MATCH_1}> outside a qt/ folder")
      endif()
      continue()
    endif()
    if(NOT line MATCHES "include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    if(NOT qt_allowed AND included MATCHES "(^|/)qt/")
      list(APPEND faults "${file}: includes \"${included}\", a Qt file, outside a qt/ folder")
    endif()
    if(own LESS 0)
      continue()
    endif()
    layer_of("${included}" theirs)
    if(theirs LESS 0 OR theirs EQUAL own)
      continue()
    endif()
    list(GET names ${own} own_name)
    list(GET names ${theirs} theirs_name)
    list(FIND uses_${own} "${theirs_name}" allowed)
    if(allowed LESS 0)
      list(APPEND faults "${file}: ${own_name} includes \"${included}\" of ${theirs_name}, which it must not use")
    endif()
  endforeach()
endforeach()

list(LENGTH sources count)
if(faults)
  list(LENGTH faults fault_count)
  string(REPLACE ";" "\n  " listed "${faults}")
  message(FATAL_ERROR "${fault_count} include(s) break the layers:\n  ${listed}")
endif()
message(STATUS "the includes of ${count} files keep to the layers")
