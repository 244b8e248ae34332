# The Debian package: `cpack -G DEB` in the build folder makes
# abissol-book_<version>-<release>_<arch>.deb from the install tree.
# Its Depends line is computed by dpkg-shlibdeps from the libraries the
# program links, so it names only Debian's Qt 6 runtime packages, the C and
# C++ runtimes and what those pull in.

set(CPACK_PACKAGE_NAME abissol-book)
set(CPACK_PACKAGE_VENDOR "Abissol Book")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ABISSOL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "logbook of recreational scuba dives")
set(CPACK_PACKAGE_DESCRIPTION
  "Abissol Book is a personal dive logbook with an Italian user interface.\n\
It records each dive with its date, place, sea state, visibility, water\n\
temperature, tank pressures, maximum depth, safety stop and comments,\n\
together with a depth profile of thirty readings; it shows each profile as\n\
a depth-time chart, prints a one-page dive sheet and analyses the time\n\
spent in each depth band over all recorded dives.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY abissol-book)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Every ELF file of the package is stripped as Debian strips its own, by
# strip-staged.cmake once the files are staged (the build's own flags harden
# them; see the top CMakeLists).
set(CPACK_ABISSOL_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip-staged.cmake)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_PACKAGE_NAME abissol-book)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program prints in "arial", which fontconfig resolves to Liberation Sans.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Installed into /usr, as Debian's own packages are. The install step sees
# /usr as its prefix (and the staging folder as DESTDIR), so the desktop
# entry names the launcher by its path on the diver's machine.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)

include(CPack)
