# Fails unless CalibrateP is the only symbol that LIBRARY exports.
# Usage: cmake -DNM=<nm> -DLIBRARY=<path> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  # Version nodes (type A) are not symbols of the library's own.
  if(NOT line MATCHES " A ")
    list(APPEND exported "${name}")
  endif()
endforeach()
if(NOT exported STREQUAL "CalibrateP")
  message(FATAL_ERROR "exported symbols: ${exported}")
endif()
message(STATUS "exports: ${exported}")
