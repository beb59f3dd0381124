# The cross builds (Windows, macOS) use the header-only libraries that Debian
# installs for the host: Asio, CLI11 and fmt (header-only with FMT_HEADER_ONLY).
# The host's include directory cannot be put in front of a cross compiler as it
# is (the host's C library headers are there too): the headers themselves are
# copied into the build tree. CLI11::CLI11 and fmt::fmt name the copy.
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
target_compile_definitions(spinwatch_host_headers INTERFACE FMT_HEADER_ONLY)
# Exported with the library: its users get the same definitions.
install(TARGETS spinwatch_host_headers EXPORT spinwatchTargets)
add_library(CLI11::CLI11 ALIAS spinwatch_host_headers)
add_library(fmt::fmt ALIAS spinwatch_host_headers)
