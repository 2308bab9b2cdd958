# The serial adapter's platform file: each platform builds its own, and a
# missing one stops the configure step with a message.
#   cmake -DQTSERIAL=<src/link/qtserial> -DWORK=<scratch folder> -P device_wait_source_test.cmake
include("${QTSERIAL}/platform_sources.cmake")

rm_device_wait_source(TRUE posix)
rm_device_wait_source(FALSE other)
if(NOT posix STREQUAL "device_wait_posix.cpp")
  message(FATAL_ERROR "POSIX platforms build ${posix}")
endif()
if(NOT other STREQUAL "device_wait_other.cpp")
  message(FATAL_ERROR "other platforms build ${other}")
endif()
foreach(file IN ITEMS ${posix} ${other})
  if(NOT EXISTS "${QTSERIAL}/${file}")
    message(FATAL_ERROR "${file} is named but not in ${QTSERIAL}")
  endif()
endforeach()

# A copy of the selection beside a missing platform file fails loudly.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${QTSERIAL}/platform_sources.cmake" "${QTSERIAL}/device_wait_posix.cpp" DESTINATION "${WORK}")
file(WRITE "${WORK}/probe.cmake" "include(\"${WORK}/platform_sources.cmake\")\nrm_device_wait_source(FALSE f)\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -P "${WORK}/probe.cmake" RESULT_VARIABLE code OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(code EQUAL 0)
  message(FATAL_ERROR "a missing platform file went unnoticed")
endif()
string(FIND "${err}" "device_wait_other.cpp" named)
if(named EQUAL -1)
  message(FATAL_ERROR "the failure does not name the missing file:\n${err}")
endif()
