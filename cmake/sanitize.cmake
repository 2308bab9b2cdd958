# The whole suite under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer: -DRM_SANITIZE=ON, in a build folder of its own
# (scripts/test.sh uses build-asan). Every finding ends the program that made
# it, so the test it ran in fails.
if(RM_FUZZ)
  message(FATAL_ERROR "RM_SANITIZE and RM_FUZZ are separate builds")
endif()
add_compile_options(
  -fsanitize=address,undefined
  -fno-sanitize-recover=all
  -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # gcc 12's flow analysis is confused by the sanitizers' instrumentation and
  # reports "may be used uninitialized" inside the standard library where the
  # plain build finds nothing (std::variant's string in the SQLCipher store,
  # std::function in <regex> wherever a test uses it). The plain build keeps
  # the warning; reading an uninitialized value is this build's to catch at
  # run time.
  add_compile_options(-Wno-maybe-uninitialized)
endif()
