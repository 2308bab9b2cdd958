# Tests of the Windows cross build under Wine, included by tests/ after
# GoogleTest's own module. Each test program is one test: starting Wine once
# per test case would cost more than the tests themselves, and the program's
# own output names a failing case.
#   gtest_discover_tests(<target> [TEST_PREFIX p] [PROPERTIES k v ...])
#
# Every one of them needs the Wine server that wine.ServerStart leaves
# running and wine.ServerStop ends, also after a failure (cmake/wine-run.sh
# says why); ctest adds both to any selection of these tests.
if(RM_WINE_RUN)
  add_test(NAME wine.ServerStart COMMAND "${RM_WINE_RUN}" "${RM_WINE_PREFIX}" --start-server)
  add_test(NAME wine.ServerStop COMMAND "${RM_WINE_RUN}" "${RM_WINE_PREFIX}" --stop-server)
  # Making a new prefix takes Wine tens of seconds.
  set_tests_properties(wine.ServerStart PROPERTIES FIXTURES_SETUP wine_server TIMEOUT 600)
  set_tests_properties(wine.ServerStop PROPERTIES FIXTURES_CLEANUP wine_server)
endif()

function(gtest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX" "PROPERTIES")
  set(name "${arg_TEST_PREFIX}${target}")
  add_test(NAME "${name}" COMMAND ${target})
  if(arg_PROPERTIES)
    set_tests_properties("${name}" PROPERTIES ${arg_PROPERTIES})
  endif()
  if(RM_WINE_RUN)
    set_property(TEST "${name}" APPEND PROPERTY FIXTURES_REQUIRED wine_server)
  endif()
endfunction()
