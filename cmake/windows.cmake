# The Windows build (MinGW-w64, see mingw-w64-x86_64.cmake). Debian packages
# the header-only libraries for the host only, and its include directory cannot
# be put in front of a cross compiler as it is (the C library's headers are
# there too): the headers themselves are copied into the build tree.
set(SPINWATCH_HOST_INCLUDE /usr/include CACHE PATH "Where the host's header-only libraries are")
set(spinwatch_headers ${PROJECT_BINARY_DIR}/host-headers)
foreach(entry asio asio.hpp CLI fmt)
  if(NOT EXISTS ${SPINWATCH_HOST_INCLUDE}/${entry})
    message(FATAL_ERROR "${SPINWATCH_HOST_INCLUDE}/${entry} is missing: run tools/setup.sh")
  endif()
  file(COPY ${SPINWATCH_HOST_INCLUDE}/${entry} DESTINATION ${spinwatch_headers})
endforeach()

add_library(spinwatch_host_headers INTERFACE)
target_include_directories(spinwatch_host_headers SYSTEM INTERFACE
  $<BUILD_INTERFACE:${spinwatch_headers}>)
# Windows 7 and later (WSAPoll came with Vista); no min/max macros; asio without
# the parts of windows.h it does not need.
target_compile_definitions(spinwatch_host_headers INTERFACE
  _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE FMT_HEADER_ONLY)
target_link_libraries(spinwatch_host_headers INTERFACE ws2_32 mswsock shell32)
# Exported with the library: its users link the same system libraries.
install(TARGETS spinwatch_host_headers EXPORT spinwatchTargets)
add_library(CLI11::CLI11 ALIAS spinwatch_host_headers)
add_library(fmt::fmt ALIAS spinwatch_host_headers)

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
