# The Windows build (MinGW-w64, see mingw-w64-x86_64.cmake), with the host's
# header-only libraries copied into the build tree.
include(${CMAKE_CURRENT_LIST_DIR}/header_only.cmake)
# Windows 7 and later (WSAPoll came with Vista); no min/max macros; asio without
# the parts of windows.h it does not need.
target_compile_definitions(spinwatch_host_headers INTERFACE
  _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
# Its users link the same system libraries.
target_link_libraries(spinwatch_host_headers INTERFACE ws2_32 mswsock shell32)

# One .exe that needs nothing beyond the DLLs that come with Windows. Its main
# thread gets the 8 MiB stack of Linux's and macOS's: a template run may use 3
# MiB of it before deep nesting becomes a RecursionError (lang/heap.h), and
# MinGW's 2 MiB would overflow first.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--stack,8388608)

if(SPINWATCH_BUILD_TESTS)
  # GoogleTest from Debian's sources, built with this compiler (it names its
  # targets GTest::gtest_main and GTest::gmock itself).
  set(SPINWATCH_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  if(NOT EXISTS ${SPINWATCH_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "${SPINWATCH_GOOGLETEST_SOURCE} is missing: run tools/setup.sh")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its own warnings are not ours to fail on.
  set(spinwatch_strict ${CMAKE_COMPILE_WARNING_AS_ERROR})
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  add_subdirectory(${SPINWATCH_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(CMAKE_COMPILE_WARNING_AS_ERROR ${spinwatch_strict})
endif()
