# Instrumentation of a fuzzing build (-DRM_FUZZ=ON, clang only): every
# library the fuzz targets link is compiled with libFuzzer's coverage hooks,
# AddressSanitizer and UndefinedBehaviorSanitizer, and the standard library's
# own bounds checks. Any sanitizer finding ends the run as a crash.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "RM_FUZZ needs clang with libFuzzer: configure with CXX=clang++ "
                      "(tests/fuzz/run.sh does), in a build folder of its own")
endif()
add_compile_options(
  -fsanitize=fuzzer-no-link,address,undefined
  -fno-sanitize-recover=all
  -fno-omit-frame-pointer
  -D_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=address,undefined)
