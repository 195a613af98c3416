# Checks that game classes call each other through typed references: no file in the game folders FOLDERS
# (under SOURCE_DIR, separated by "|") reaches another class by name through the component registry.
# The registry's by-name fields and operations are for data: scene files, UI bindings, timelines and play
# scripts, which the engine and the runner read outside these folders. A component's own registration
# (`reflect`) and its delayed calls of its own operations (`invoke("Op", seconds)` without a receiver)
# are not calls into another class and pass.
#   cmake -DSOURCE_DIR=<dir> -DFOLDERS="bomb|level|..." -P CheckTypedCalls.cmake
# Prints one line per call by name and fails when there is any. Comments are not read.

cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" folders "${FOLDERS}")
list(REMOVE_ITEM folders "")
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# What a by-name call looks like, and what the line is told.
set(patterns
  "callOperation\\(" "calls an operation by name (callOperation)"
  "componentOfClass\\(" "finds a component by class name (componentOfClass)"
  "componentClass\\(\\)" "reads a component's registry description (componentClass)"
  "FieldInfo|OperationInfo" "reads or writes a field or operation by name (FieldInfo, OperationInfo)"
  "Registry::global\\(" "looks a class up in the registry"
  "(\\.|->)invoke\\(" "schedules another component's operation by name (invoke)"
  "addComponent\\(\"" "adds a component by class name"
  "fl::Value([^A-Za-z0-9_]|$)" "passes a registry value (fl::Value)")
# Files that serve a data-driven path and may use the registry by name, as "path|pattern". None today.
set(allowed "")

set(problems "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  list(SORT files)
  foreach(file IN LISTS files)
    # One list entry per line: the code's semicolons and brackets would split or join entries, so they
    # become characters no pattern looks for.
    file(READ "${SOURCE_DIR}/${file}" text)
    string(ASCII 1 stand_in)
    string(REGEX REPLACE "[][;]" "${stand_in}" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REGEX REPLACE "//.*$" "" code "${line}")
      list(LENGTH patterns count)
      math(EXPR last "${count} - 1")
      foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET patterns ${i} pattern)
        list(GET patterns ${j} what)
        if(code MATCHES "${pattern}" AND NOT "${file}|${pattern}" IN_LIST allowed)
          list(APPEND problems "${file}:${number}: ${what}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(problems)
  foreach(problem IN LISTS problems)
    message(NOTICE "${problem}")
  endforeach()
  list(LENGTH problems count)
  message(FATAL_ERROR "${count} calls by name between game classes: call a typed reference, or an interface "
                      "declared on the lower floor, instead.")
endif()
list(LENGTH folders count)
message(STATUS "game calls are typed: no registry lookups by name in ${count} game folders")
