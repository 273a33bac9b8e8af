# Installing, and the packages: on Windows an installer and a zip, elsewhere
# a Debian package with its -dbgsym twin.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(QAV_MAINTAINER "qav developers <qav-devel@qav.example>"
    CACHE STRING "Maintainer of the packages, where bugs are reported: name <address>")
set(QAV_HOMEPAGE "https://qav.example/"
    CACHE STRING "The project's home, named in the man page and the packages")

# The player's text, in the words of the package it ships in: how to start
# qav from there, how to remove it, and where the licence is.
function(player_text start remove licence)
  set(QAV_PLAYER_START "${start}")
  set(QAV_PLAYER_REMOVE "${remove}")
  set(QAV_PLAYER_LICENCE "${licence}")
  set(filled ${CMAKE_BINARY_DIR}/doc/player-filled.txt)
  configure_file(${PROJECT_SOURCE_DIR}/doc/player.txt.in ${filled} @ONLY)
  # Then the line ends asked for (ARGN), on every line: the filled-in ones
  # too, which a single pass would leave as they are.
  configure_file(${filled} ${CMAKE_BINARY_DIR}/doc/player.txt @ONLY
                 ${ARGN})
endfunction()
set(player ${CMAKE_BINARY_DIR}/doc/player.txt)

# The man page names the maintainer and the home set here.
set(man_page ${CMAKE_BINARY_DIR}/doc/qav.1)
configure_file(${PROJECT_SOURCE_DIR}/doc/qav.1.in ${man_page} @ONLY)

set(CPACK_PACKAGE_NAME qav)
set(CPACK_PACKAGE_VENDOR "qav developers")
set(summary "ten-question multiple-choice quiz on beginner programming")

# Read by cpack when it runs: the time stamps, and the cross dependencies.
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake.in
               ${CMAKE_BINARY_DIR}/cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_options.cmake)

if(WIN32)
  # The installer and the zip: the program, its PDB (which the error report
  # reads for names and lines), the player's text and the licence side by
  # side. The text gets Windows line ends, for any editor there.
  player_text(
    "Installed: start qav from the Start menu. From the zip: open a console
window in the unpacked folder and type qav.exe (in PowerShell: .\\qav.exe),
then Enter."
    "- Installed: Settings > Apps > qav > Uninstall (or run Uninstall.exe in
  qav's folder).
- From the zip: delete the folder you unpacked."
    "see the LICENSE file beside this one"
    NEWLINE_STYLE CRLF)
  install(TARGETS qav RUNTIME DESTINATION .)
  install(FILES $<TARGET_FILE_DIR:qav>/qav.pdb LICENSE DESTINATION .)
  install(FILES ${player} DESTINATION . RENAME README.txt)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${summary})
  set(CPACK_GENERATOR NSIS64 ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY qav)
  set(CPACK_NSIS_PACKAGE_NAME qav)
  set(CPACK_NSIS_DISPLAY_NAME qav)
  set(CPACK_NSIS_URL_INFO_ABOUT ${QAV_HOMEPAGE})
  # The project's own installer script (cmake/NSIS.template.in), its files
  # named in order; the zip packed again, the same on any machine.
  set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/installer_files.cmake)
  set(CPACK_POST_BUILD_SCRIPTS
      ${PROJECT_SOURCE_DIR}/cmake/reproducible_archive.cmake)
  include(CPack)
  return()
endif()

if(QAV_SANITIZE OR QAV_FUZZ)
  return()  # nothing to ship from these builds
endif()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # macOS and the BSDs: the program, its page and the player's text as they
  # are; the stripped program and its debug file are the Debian packages'.
  install(TARGETS qav RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  player_text("Start qav in a terminal: type qav and press Enter."
    "- Installed with cmake --install: in the source folder, run
  xargs rm < build/portable/install_manifest.txt (or your build folder's)."
    "see the LICENSE file in its source")
  install(FILES ${player} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README)
  return()
endif()

# A learning program: section education, in /usr/bin, its page in section 1.
set(dist ${CMAKE_BINARY_DIR}/dist)
add_custom_command(
  OUTPUT ${dist}/qav ${dist}/qav.1.gz ${dist}/changelog.gz
  COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/dist.sh ${CMAKE_OBJCOPY} ${CMAKE_NM}
          ${CMAKE_READELF} $<TARGET_FILE:qav> ${PROJECT_SOURCE_DIR} ${dist}
          ${man_page}
  DEPENDS qav ${PROJECT_SOURCE_DIR}/cmake/dist.sh ${man_page}
          ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Stripping qav for the package, its debug information apart"
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${dist}/qav)

if(QAV_STATIC)
  # The release archive, for any Linux of this processor: one folder to
  # unpack anywhere, with the program, its page (man -l qav.1), the player's
  # text and the licence.
  install(PROGRAMS ${dist}/qav DESTINATION .)
  player_text("Open a terminal in the unpacked folder and type ./qav, then Enter
(from anywhere else, give its whole path)."
    "- Delete the folder you unpacked."
    "see the LICENSE file beside this one")
  install(FILES ${man_page} ${player} LICENSE DESTINATION .)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME
      qav-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_POST_BUILD_SCRIPTS
      ${PROJECT_SOURCE_DIR}/cmake/reproducible_archive.cmake)
  include(CPack)
  return()
endif()

install(PROGRAMS ${dist}/qav DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT qav)
install(FILES ${dist}/qav.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT qav)
install(FILES ${dist}/changelog.gz packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT qav)
# The player's text; the developer pages stay with the source.
player_text("Start qav in a terminal: type qav and press Enter."
  "- The Debian or Ubuntu package: sudo apt remove qav (and qav-dbgsym, if
  you installed it too).
- Installed from the source with cmake --install: in the source folder, run
  xargs rm < build/default/install_manifest.txt"
  "see the copyright file beside this one")
install(FILES ${player} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME README COMPONENT qav)
# Only where the system looks for it (/usr/lib/debug), so only in the
# package, not in a plain `cmake --install`.
install(DIRECTORY ${dist}/debug/ DESTINATION lib/debug COMPONENT dbgsym
        EXCLUDE_FROM_ALL)
install(DIRECTORY ${dist}/doc/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc
        COMPONENT dbgsym EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL qav dbgsym)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QAV_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QAV_HOMEPAGE})
# Each package's first description line is its own summary.
set(CPACK_DEBIAN_QAV_PACKAGE_NAME qav)
set(CPACK_DEBIAN_QAV_PACKAGE_SECTION education)
set(CPACK_DEBIAN_QAV_DESCRIPTION
    "${summary}
A quiz for the text console: ten fixed questions on beginner programming,
each with four options lettered A to D. Each question allows three
attempts, scored 3, 2 and 1 points, and the score is shown out of 30.
Answers may also come from a pipe or a file, one to a line.")
set(CPACK_DEBIAN_DBGSYM_PACKAGE_NAME qav-dbgsym)
set(CPACK_DEBIAN_DBGSYM_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DBGSYM_PACKAGE_DEPENDS "qav (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DBGSYM_DESCRIPTION "debug symbols for qav")
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps knows only this machine's libraries: the dependency on
  # the C library is read from the program's symbol versions instead, when
  # cpack runs (cpack_options.cmake).
  set(debian_architectures aarch64=arm64 x86_64=amd64)
  foreach(pair IN LISTS debian_architectures)
    if(pair MATCHES "^${CMAKE_SYSTEM_PROCESSOR}=(.*)")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(CPACK_DEBIAN_QAV_PACKAGE_SHLIBDEPS OFF)
else()
  # The dependencies are what the binary really links: dpkg-shlibdeps reads it.
  set(CPACK_DEBIAN_QAV_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
