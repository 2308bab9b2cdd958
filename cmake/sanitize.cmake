# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (-DRM_SANITIZE=ON, gcc or clang, in a build folder of its own:
# scripts/test.sh uses build-asan). Every finding stops the program that made
# it, so a test with one fails. The run-time options and the one suppression
# are in cmake/sanitizers/ and reach every test through its environment.
if(RM_FUZZ)
  message(FATAL_ERROR "RM_SANITIZE and RM_FUZZ are separate builds")
endif()
add_compile_options(
  -fsanitize=address,undefined
  -fno-sanitize-recover=all
  -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

set(RM_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:abort_on_error=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/sanitizers/lsan.supp")
