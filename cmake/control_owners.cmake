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
# The names below are still looked up by more than one step today; each is
# to leave the list when its step owns it alone. The check fails on a name
# shared by two steps that is not listed, and on a listed name that is no
# longer shared (so that the list only ever shrinks).

cmake_minimum_required(VERSION 3.25)

set(rm_shared_controls
  Combo_CLAMPH Combo_CLAMPL Combo_INPUT_SWAP Combo_odr_p_set Combo_odr_p_shidi Combo_quit_owi_cnt
  # The same names on the main window and on the RTD window, two controls
  # each.
  Command2 Text1 Text2)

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
set(shared 0)
foreach(name IN LISTS names)
  list(LENGTH users_${name} count)
  if(count GREATER 1)
    math(EXPR shared "${shared} + 1")
    if(NOT name IN_LIST rm_shared_controls)
      list(JOIN users_${name} ", " who)
      list(APPEND faults "${name} is looked up by ${who}: one step owns it, the others ask that step")
    endif()
  endif()
endforeach()
foreach(name IN LISTS rm_shared_controls)
  set(count 0)
  if(DEFINED users_${name})
    list(LENGTH users_${name} count)
  endif()
  if(count LESS 2)
    list(APPEND faults "${name} is no longer shared: take it off the list in cmake/control_owners.cmake")
  endif()
endforeach()

if(faults)
  list(SORT faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "control owners:\n  ${text}")
endif()
list(LENGTH names count)
message(STATUS "control owners: ${count} controls looked up by the steps, ${shared} still by more than one")
