# Cross-compiles spinwatch for macOS with Zig's clang, which carries macOS's
# C library headers and stubs and builds libc++ for the target itself. The
# preset gives SPINWATCH_ZIG_TARGET (x86_64-macos.11.7 or aarch64-macos.11.7)
# and SPINWATCH_ZIG (the zig binary; tools/zig.sh installs one under build/).
# CMake wants one program per tool, so each is a small script written here:
# zig with its subcommand, the target, and a cache under build/.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20)  # Darwin 20 is macOS 11
if(SPINWATCH_ZIG_TARGET MATCHES "^aarch64-")
  set(CMAKE_SYSTEM_PROCESSOR arm64)
elseif(SPINWATCH_ZIG_TARGET MATCHES "^x86_64-")
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
else()
  message(FATAL_ERROR "SPINWATCH_ZIG_TARGET is '${SPINWATCH_ZIG_TARGET}': give x86_64-macos.11.7 "
                      "or aarch64-macos.11.7 (the macos-cross-* presets do)")
endif()
if(NOT SPINWATCH_ZIG OR NOT EXISTS "${SPINWATCH_ZIG}")
  message(FATAL_ERROR "No zig at '${SPINWATCH_ZIG}': run tools/zig.sh, which installs Zig 0.11 "
                      "under build/zig, or give SPINWATCH_ZIG")
endif()
# The checks' own small projects see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SPINWATCH_ZIG SPINWATCH_ZIG_TARGET
     SPINWATCH_ZIG_CACHE)
if(NOT SPINWATCH_ZIG_CACHE)
  set(SPINWATCH_ZIG_CACHE "${CMAKE_BINARY_DIR}/zig-cache")
endif()

set(_zig_wrappers "${CMAKE_BINARY_DIR}/zig-tools")
foreach(_zig_tool c++ cc ar ranlib)
  string(CONCAT _zig_script "#!/bin/sh\n"
                  "ZIG_GLOBAL_CACHE_DIR='${SPINWATCH_ZIG_CACHE}' ZIG_LOCAL_CACHE_DIR='${SPINWATCH_ZIG_CACHE}'\n"
                  "export ZIG_GLOBAL_CACHE_DIR ZIG_LOCAL_CACHE_DIR\n")
  if(_zig_tool MATCHES "^c")
    # CMake's look at the compiler passes the linker -v, which Zig refuses.
    string(APPEND _zig_script
           "for arg; do shift; [ \"$arg\" = -Wl,-v ] || set -- \"$@\" \"$arg\"; done\n"
           "exec '${SPINWATCH_ZIG}' ${_zig_tool} -target ${SPINWATCH_ZIG_TARGET} \"$@\"\n")
  else()
    string(APPEND _zig_script "exec '${SPINWATCH_ZIG}' ${_zig_tool} \"$@\"\n")
  endif()
  file(WRITE "${_zig_wrappers}/zig-${_zig_tool}" "${_zig_script}")
  file(CHMOD "${_zig_wrappers}/zig-${_zig_tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_C_COMPILER "${_zig_wrappers}/zig-cc")
set(CMAKE_CXX_COMPILER "${_zig_wrappers}/zig-c++")
set(CMAKE_AR "${_zig_wrappers}/zig-ar" CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB "${_zig_wrappers}/zig-ranlib" CACHE FILEPATH "" FORCE)

# Nothing of the host's: headers and libraries come from Zig and the build tree.
set(CMAKE_FIND_ROOT_PATH "${CMAKE_BINARY_DIR}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
