# Run by CPack after it made the packages: completes selfdoc-dbgsym, the
# package of debug symbols that CPack splits off the tool. It also gets the
# viewer's symbols (split off in the build, cmake/stubs.cmake, and found by
# the viewer's build ID), an md5sums file that names its files, and the
# documentation folder as a link to selfdoc's, as Debian's dbgsym packages
# have it.
set(ddeb "")
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "-dbgsym_.*\\.ddeb$")
    set(ddeb "${file}")
  endif()
endforeach()
if(NOT ddeb)
  return()
endif()
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(READELF readelf REQUIRED)
set(tree "${CPACK_TOPLEVEL_DIRECTORY}/dbgsym-tree")
file(REMOVE_RECURSE "${tree}")
execute_process(COMMAND ${DPKG_DEB} -R "${ddeb}" "${tree}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb could not unpack ${ddeb}")
endif()
file(READ "${tree}/DEBIAN/control" control)

if(EXISTS "${CPACK_SELFDOC_VIEWER_DEBUG}")
  execute_process(COMMAND ${READELF} -n "${CPACK_SELFDOC_VIEWER_DEBUG}" OUTPUT_VARIABLE notes)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${CPACK_SELFDOC_VIEWER_DEBUG} has no build ID")
  endif()
  set(id_start ${CMAKE_MATCH_1})
  set(id_rest ${CMAKE_MATCH_2})
  file(MAKE_DIRECTORY "${tree}/usr/lib/debug/.build-id/${id_start}")
  file(COPY_FILE "${CPACK_SELFDOC_VIEWER_DEBUG}" "${tree}/usr/lib/debug/.build-id/${id_start}/${id_rest}.debug")
  file(CHMOD "${tree}/usr/lib/debug/.build-id/${id_start}/${id_rest}.debug"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  string(REGEX REPLACE "Build-Ids: ([^\n]*)" "Build-Ids: \\1 ${id_start}${id_rest}" control "${control}")
endif()

file(MAKE_DIRECTORY "${tree}/usr/share/doc")
file(CREATE_LINK selfdoc "${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym" SYMBOLIC)

# md5sums and Installed-Size anew, for what the tree holds now.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/*")
list(SORT files)
set(sums "")
set(bytes 0)
foreach(file IN LISTS files)
  if(NOT IS_SYMLINK "${tree}/${file}")
    file(MD5 "${tree}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
    file(SIZE "${tree}/${file}" size)
    math(EXPR bytes "${bytes} + ${size}")
  endif()
endforeach()
file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
math(EXPR kilobytes "(${bytes} + 1023) / 1024")
string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kilobytes}" control "${control}")
file(WRITE "${tree}/DEBIAN/control" "${control}")

execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build "${tree}" "${ddeb}"
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb could not pack ${ddeb}")
endif()
file(REMOVE_RECURSE "${tree}")
