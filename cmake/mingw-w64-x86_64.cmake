# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Programs, tests and zolvek.dll link the compiler's runtime statically, so
# that each one runs from its own folder without the MinGW DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RM_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RM_MINGW_TRIPLE}-windres)

# Libraries and headers only from the MinGW tree, never the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${RM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
