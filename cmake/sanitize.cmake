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
