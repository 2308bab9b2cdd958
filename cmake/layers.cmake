# The program's layers, as the folders of src/ may include each other:
#
#   board  →  services, ui  →  link  →  workflow  →  steps  →  shell
#
# A folder includes its own headers and those of the folders listed for it
# below, nothing else: a lower layer never includes a higher one. The steps
# (chip, calibration, coefficients, records, rtd) include each other only as
# listed. board (the board's facts, standard library only) includes
# nothing and every folder of the program may include it. sim (the
# simulated rig) and solver (zolvek) are peers that include nothing of the
# program; services reaches the solver only through its C
# header, which it names as a file.
#
#   cmake -DSRC=<src folder> -P cmake/layers.cmake
#
# Fails, naming each file and include that breaks the table, and names a
# folder of src/ that the table does not know.

cmake_minimum_required(VERSION 3.25)

set(rm_base board services ui link workflow)

set(layer_board "")
set(layer_services       board solver/zolvek.h)
set(layer_ui             board services)
set(layer_link           board services)
set(layer_link/qtserial  board services link)
set(layer_workflow       board services ui link)
set(layer_chip           ${rm_base})
set(layer_calibration    ${rm_base} chip)
set(layer_coefficients   ${rm_base})
set(layer_records/store board records/history.h records/people.h)
set(layer_records/sqlcipher board records/store records/history.h records/people.h)
set(layer_records/sodium board records/history.h records/people.h)
set(layer_records        ${rm_base} chip coefficients records/store)
set(layer_rtd            ${rm_base} chip calibration)
set(layer_shell/forms    board services ui)
set(layer_shell          ${rm_base} chip calibration coefficients records records/store records/sqlcipher rtd
                         shell/forms)
set(layer_shell/qt       ${rm_base} link/qtserial records records/store records/sodium shell shell/forms)
# The production line: recipes and bench control, and the runner that
# composes the program once per station and drives it through its session:
# no control model, no step of its own reach (the settle rule apart).
set(layer_line           board services link workflow records records/store records/sqlcipher shell shell/qt
                         link/qtserial calibration/settle_rule.h)
set(layer_sim "")
set(layer_solver "")

if(NOT SRC OR NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "layers: -DSRC=<src folder> is required")
endif()
file(REAL_PATH "${SRC}" src)

file(GLOB_RECURSE sources RELATIVE "${src}" "${src}/*.h" "${src}/*.cpp")
list(SORT sources)
set(faults "")
foreach(source IN LISTS sources)
  get_filename_component(folder "${source}" DIRECTORY)
  if(NOT DEFINED layer_${folder})
    list(APPEND faults "${source}: folder ${folder} has no place in cmake/layers.cmake")
    continue()
  endif()
  file(STRINGS "${src}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    # A name without a folder is beside the including file.
    if(EXISTS "${src}/${folder}/${header}")
      file(REAL_PATH "${src}/${folder}/${header}" target)
    else()
      file(REAL_PATH "${src}/${header}" target)
    endif()
    if(NOT EXISTS "${target}")
      continue()  # not a header of the program (a test's, a system's)
    endif()
    file(RELATIVE_PATH target "${src}" "${target}")
    if(target MATCHES "^\\.\\./")
      list(APPEND faults "${source}: includes ${header}, outside src/")
      continue()
    endif()
    get_filename_component(target_folder "${target}" DIRECTORY)
    if(target_folder STREQUAL folder)
      continue()
    endif()
    if(target_folder IN_LIST layer_${folder} OR target IN_LIST layer_${folder})
      continue()
    endif()
    list(JOIN layer_${folder} ", " allowed)
    if(allowed STREQUAL "")
      set(allowed "nothing of the program")
    endif()
    list(APPEND faults "${source}: includes ${target} (${folder} may include ${allowed})")
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "layers: includes against the layering:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "layers: ${count} files, every include within its layer")
