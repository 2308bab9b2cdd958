# Which file of the steps and of the production line looks up which control:
# a control belongs to the one step that looks it up by name; another step
# asks that step (or the board's state) instead of reading the control.
#
#   cmake -DSRC=<src folder> -P cmake/control_owners.cmake
#
# A lookup is a call such as get<TextBox>("Text_PADC"), button("Command_XUJS")
# or array<TextBox>("Text_temp_0") in a file under chip, calibration,
# coefficients, records, rtd or line; a file and its header count as one.
# The window's own folders (shell) bind controls to the steps and are not
# counted.
#
# The files under rtd are the RTD window's: a name looked up there is that
# window's control (the two windows both have a Command2, a Text1 and a
# Text2), and shares nothing with a main-window control of the same name.
# The check fails on any control looked up by two steps.

cmake_minimum_required(VERSION 3.25)

if(NOT SRC OR NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "control owners: -DSRC=<src folder> is required")
endif()
file(REAL_PATH "${SRC}" src)

set(rm_lookup_regex
    "(button|label|text|list|get|array|frame|combo|box|option|timer|check|grid)(<[A-Za-z:]+>)?\\([ \t]*\"(Command|Text|Combo|Label|Option|List|Check|Timer|Frame|HScroll|VScroll|ProgressBar|MSFlexGrid|Shape|Picture)[A-Za-z0-9_]*\"")

set(names "")
foreach(folder chip calibration coefficients records rtd line)
  file(GLOB_RECURSE sources RELATIVE "${src}" "${src}/${folder}/*.h" "${src}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    string(REGEX REPLACE "\\.(h|cpp)$" "" owner "${source}")
    file(STRINGS "${src}/${source}" lines REGEX "${rm_lookup_regex}")
    foreach(line IN LISTS lines)
      string(REGEX MATCHALL "${rm_lookup_regex}" calls "${line}")
      foreach(call IN LISTS calls)
        string(REGEX REPLACE ".*\"([A-Za-z0-9_]+)\"$" "\\1" name "${call}")
        if(folder STREQUAL "rtd")
          set(name "PT100/${name}")
        endif()
        if(NOT DEFINED users_${name})
          set(users_${name} "")
          list(APPEND names "${name}")
        endif()
        list(APPEND users_${name} "${owner}")
        list(REMOVE_DUPLICATES users_${name})
      endforeach()
    endforeach()
  endforeach()
endforeach()

set(faults "")
foreach(name IN LISTS names)
  list(LENGTH users_${name} count)
  if(count GREATER 1)
    list(JOIN users_${name} ", " who)
    list(APPEND faults "${name} is looked up by ${who}: one step owns it, the others ask that step")
  endif()
endforeach()

if(faults)
  list(SORT faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "control owners:\n  ${text}")
endif()
list(LENGTH names count)
message(STATUS "control owners: ${count} controls looked up by the steps, each by one")
