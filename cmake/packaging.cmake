# Packages made by CPack from the install rules (tools/package.sh runs it): a
# Debian package and a tar.gz from a Linux build. The Windows zip is laid out
# by tools/package.sh itself, flat, for people who unpack it and double-click.
set(CPACK_PACKAGE_NAME spinwatch)
set(CPACK_PACKAGE_VENDOR "spinwatch developers")
set(CPACK_PACKAGE_CONTACT "spinwatch developers <spinwatch@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "shows which song a DJ is playing, standing in for a streaming server")
set(CPACK_PACKAGE_DESCRIPTION
  "spinwatch listens on TCP port 8000 for the one SOURCE request of DJ\n\
software that broadcasts its live mix, reads every Vorbis comment header\n\
in the Ogg stream and reports each track on the console and by rewriting\n\
an output file for streaming overlays.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_FILE_NAME spinwatch-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
# The tar.gz holds bin/, share/, lib/ and include/ at its top, to be unpacked
# into a prefix.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The shared libraries that the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

include(CPack)
