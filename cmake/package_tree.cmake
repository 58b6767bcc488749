# Run by CPack on the staged tree of the Debian package, before it is
# packed: Debian wants man pages and the changelog compressed with gzip -9n,
# and the lintian overrides at their place. A plain `cmake --install` keeps
# them uncompressed (man -l and less read them as they are).
if(NOT CPACK_SELFDOC_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "This build is configured for ${CPACK_SELFDOC_INSTALL_PREFIX}, and its man pages "
                      "name that folder; package a build configured with -DCMAKE_INSTALL_PREFIX=/usr "
                      "(make package does)")
endif()
file(STRINGS "${CPACK_SELFDOC_SOURCE_DIR}/packaging/changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^selfdoc \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${top}\", not version ${CPACK_PACKAGE_VERSION}: "
                      "add an entry for this version at its top")
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${root}/bin/selfdoc")
  # CPack's DEB generator stages under the package's own folder.
  file(GLOB_RECURSE found "${CPACK_TEMPORARY_DIRECTORY}/*/bin/selfdoc")
  list(GET found 0 tool)
  get_filename_component(root "${tool}" DIRECTORY)
  get_filename_component(root "${root}" DIRECTORY)
endif()
# The compiler's version note: Debian's packages drop it when they strip.
find_program(OBJCOPY objcopy REQUIRED)
execute_process(COMMAND ${OBJCOPY} --remove-section=.comment "${root}/bin/selfdoc" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objcopy failed on ${root}/bin/selfdoc")
endif()
find_program(GZIP gzip REQUIRED)
file(GLOB man_pages "${root}/share/man/man*/*.[0-9]")
foreach(file IN LISTS man_pages ITEMS "${root}/share/doc/selfdoc/changelog")
  execute_process(COMMAND ${GZIP} -9nf "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()
# (file(INSTALL) would put it below DESTDIR, which CPack still has set.)
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_SELFDOC_SOURCE_DIR}/packaging/lintian-overrides"
     "${root}/share/lintian/overrides/selfdoc")
