# The Debian package: `cpack` in the build folder (or `cpack -G DEB`) turns
# whatever `cmake --install` installs into equitide_<version>-1_<arch>.deb.
# The shared libraries it needs are read from the programs by dpkg-shlibdeps;
# the Qt plugins the programs load at run time are named here, as nothing
# links them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME equitide)
set(CPACK_PACKAGE_VENDOR "The equitide developers")
set(CPACK_PACKAGE_CONTACT "The equitide developers <developers@equitide.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "equilibrium tide of Moon and Sun, drawn and tabulated")
set(CPACK_PACKAGE_DESCRIPTION "\
equitide draws a cross-section of the Earth in the plane of Earth, Moon and
Sun with the ocean surface of the equilibrium tide, its heights exaggerated,
and writes the tidal range into the window's title. Dragging the mouse over
the picture turns the Sun, from neap tide to spring tide. The interface is
German.

equitide-cli is the same model without a window: the tidal range, the
surface profile and the spring-neap sweep as tables, the drawing as a trace
or a PNG picture.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_EQUITIDE_STRIP "${CMAKE_STRIP}")

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The architecture the programs are built for: this machine's, as dpkg names
# it, or a cross build's (arm64). dpkg-shlibdeps then looks the libraries up
# among that architecture's packages, which multiarch installs beside this
# machine's.
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(EQUITIDE_DEBIAN_ARCHITECTURE arm64)
  else()
    message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE EQUITIDE_DEBIAN_ARCHITECTURE
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(EQUITIDE_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${EQUITIDE_DEBIAN_ARCHITECTURE})
endif()
# The X11 platform plugin; Wayland's is recommended, since Qt falls back to X11
# (XWayland) without it. The labels' face is compiled in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The copyright file names the program's terms and those of the code and the
# face compiled into it. It goes with every install, not only the package:
# the face's licence asks that its notice travel with every copy.
# A licence's text as the body of a field: each line indented by one space,
# an empty line written as a lone full stop.
function(equitide_copyright_field text out)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  # Twice, because the matches of one pass cannot overlap: of two empty
  # lines in a row, the first pass changes only the first.
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
file(READ ${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE font_license)
equitide_copyright_field("${font_license}" FONT_LICENSE)
# The MIT licence's terms, from its permission notice on (its title and
# copyright line are the field's own).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE mit_license)
string(FIND "${mit_license}" "Permission is hereby granted" terms)
string(SUBSTRING "${mit_license}" ${terms} -1 mit_license)
equitide_copyright_field("${mit_license}" MIT_LICENSE)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The documents for users beside it: the README, to whose "Reporting a fault"
# the tool's --help points, and whatever else EQUITIDE_USER_DOCUMENTS lists.
foreach(document IN LISTS EQUITIDE_USER_DOCUMENTS)
  install(FILES ${PROJECT_SOURCE_DIR}/${document} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endforeach()

# The package's changelog is kept by hand; its newest entry must be this
# version, so that the package never claims a history it does not have.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
set(deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
if(NOT changelog_top MATCHES "^equitide \\(${deb_version}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${changelog_top}'; "
    "add an entry for ${deb_version} on top")
endif()
# Only the package carries it (and the compressed manual pages and
# documents): see DebianStaging.cmake.
set(CPACK_DEBIAN_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set(CPACK_DEBIAN_DOCDIR share/doc/equitide)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianStaging.cmake)
# The time that the package's members carry: the source's.
set(CPACK_EQUITIDE_SOURCE_DATE_EPOCH ${EQUITIDE_SOURCE_DATE_EPOCH})

include(CPack)
