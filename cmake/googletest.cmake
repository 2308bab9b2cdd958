# GoogleTest built from its sources (Debian: package googletest, in
# /usr/src/googletest), for builds whose target has no packaged copy. It
# defines GTest::gtest and GTest::gtest_main as the packaged one does; it
# is added before the project's warning flags, which are not its own.
if(NOT EXISTS "${RM_GTEST_SOURCE_DIR}/googletest/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found in ${RM_GTEST_SOURCE_DIR} "
                      "(scripts/install-deps.sh installs package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${RM_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
