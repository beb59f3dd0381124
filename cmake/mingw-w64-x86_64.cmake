# Cross-compiles a 64-bit Windows program with Debian's MinGW-w64 (the POSIX
# threads variant, which std::thread needs). Libraries come only from the
# MinGW sysroot; the header-only ones are copied from the host (see
# cmake/windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and the program run under Wine here; its binary is off the PATH.
find_program(SPINWATCH_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(SPINWATCH_WINE NAMES wine wine64)
if(SPINWATCH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SPINWATCH_WINE})
endif()
