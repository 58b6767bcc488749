# The Debian package: `cpack -G DEB` in a build folder (or `make package`)
# makes selfdoc_VERSION_ARCH.deb from the install rules (cmake/install.cmake),
# so it holds exactly what `cmake --install` installs: no test or benchmark
# programs. Its dependencies are those of the shared libraries the tool
# loads, found by dpkg-shlibdeps; the viewer stub is static and needs only
# the terminfo database. The tool's symbols go to selfdoc-dbgsym_VERSION_ARCH.ddeb.
#
# The package installs under /usr, and the man pages name the folders of the
# configured prefix, so configure the build that is packaged with
# -DCMAKE_INSTALL_PREFIX=/usr (`make package` does).

set(CPACK_PACKAGE_NAME selfdoc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The selfdoc Authors")
set(SELFDOC_PACKAGE_CONTACT "The selfdoc Authors <selfdoc@packages.invalid>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${SELFDOC_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-displaying text documents for the terminal")
file(READ ${PROJECT_SOURCE_DIR}/packaging/description CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The viewer draws with terminfo (ncurses-base has the common terminals,
# ncurses-term the rest); printing hands pages to lp; the resident mode
# lives in tmux; DOS documents run in DOSBox.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ncurses-term")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client, tmux, dosbox")
# Packaging strips the tool and keeps its symbols apart; the stubs come
# stripped already (cmake/stubs.cmake).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# What only the package needs: compressed man pages and changelog, the
# lintian overrides.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_tree.cmake)
# The viewer's symbols join the tool's in the dbgsym package.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_debug_symbols.cmake)
if(TARGET selfdoc-viewer)
  set(CPACK_SELFDOC_VIEWER_DEBUG ${PROJECT_BINARY_DIR}/selfdoc-viewer.debug)
endif()
set(CPACK_SELFDOC_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_SELFDOC_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Package: the man pages name ${CMAKE_INSTALL_PREFIX}; "
                 "configure with -DCMAKE_INSTALL_PREFIX=/usr to package this build")
endif()
if(NOT SELFDOC_SCDOC)
  message(WARNING "Package: without scdoc the package has no man pages (Debian package scdoc)")
endif()

include(CPack)
