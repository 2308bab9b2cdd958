# Tests of the Windows cross build under Wine, included by tests/ after
# GoogleTest's own module. Each test program is one test: starting Wine once
# per test case would cost more than the tests themselves, and the program's
# own output names a failing case.
#   gtest_discover_tests(<target> [TEST_PREFIX p] [PROPERTIES k v ...])
function(gtest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX" "PROPERTIES")
  add_test(NAME "${arg_TEST_PREFIX}${target}" COMMAND ${target})
  if(arg_PROPERTIES)
    set_tests_properties("${arg_TEST_PREFIX}${target}" PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
