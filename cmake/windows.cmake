# The cross build for Windows (cmake/mingw-w64-x86_64.cmake): its test
# programs run under Wine, in a Wine prefix of the build folder.
find_program(RM_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RM_WINE)
  set(RM_WINE_RUN "${CMAKE_SOURCE_DIR}/cmake/wine-run.sh")
  set(RM_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${RM_WINE_RUN};${RM_WINE_PREFIX}")
  message(STATUS "Windows tests run under ${RM_WINE}")
else()
  message(STATUS "No Wine: the Windows tests are built, not run")
endif()
