# Which file waits on an open serial device: POSIX platforms look at the
# descriptor themselves, the others leave the wait to Qt. The chosen file
# must be there: a missing one stops the configure step, so that no platform
# silently builds another platform's file.
#   rm_device_wait_source(<is POSIX> <result variable>)
set(RM_QTSERIAL_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(rm_device_wait_source posix result)
  if(posix)
    set(file device_wait_posix.cpp)
  else()
    set(file device_wait_other.cpp)
  endif()
  if(NOT EXISTS "${RM_QTSERIAL_DIR}/${file}")
    message(FATAL_ERROR "serial adapter: ${file} is missing from ${RM_QTSERIAL_DIR}")
  endif()
  set(${result} ${file} PARENT_SCOPE)
endfunction()
