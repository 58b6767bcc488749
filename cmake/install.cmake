# What `cmake --install` puts where (GNU layout, under any prefix):
#   bin/selfdoc                                   the tool
#   libexec/selfdoc/                              the viewer stubs (cmake/stubs.cmake)
#   share/doc/selfdoc/guide, guide.txt            the user guide as a document, and its text
#   share/doc/selfdoc/*.md, README.md, copyright, changelog
#   share/man/man1/selfdoc.1, selfdoc-viewer.1    made from doc/man/*.scd by scdoc
#   share/bash-completion/completions/selfdoc, share/zsh/vendor-completions/_selfdoc,
#   share/fish/vendor_completions.d/selfdoc.fish
# The tool finds its viewer at ../libexec/selfdoc/ from its own folder, so an
# installed tree works wherever it is put.

include(GNUInstallDirs)

# --- The user guide, a document made by this build's tool -------------------
if(TARGET selfdoc AND TARGET selfdoc-viewer)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/guide
    COMMAND selfdoc build ${PROJECT_SOURCE_DIR}/doc/guide.txt -o ${PROJECT_BINARY_DIR}/guide
            --stub $<TARGET_FILE:selfdoc-viewer>
            --title "selfdoc User Guide" --background "SELFDOC" --lines-per-page 60
    DEPENDS selfdoc selfdoc-viewer ${PROJECT_SOURCE_DIR}/doc/guide.txt
    COMMENT "Making the user guide document"
    VERBATIM)
  add_custom_target(selfdoc-guide ALL DEPENDS ${PROJECT_BINARY_DIR}/guide)
endif()

# --- Man pages --------------------------------------------------------------
set(man_pages selfdoc selfdoc-viewer)
find_program(SELFDOC_SCDOC scdoc)
set(man_outputs)
if(SELFDOC_SCDOC)
  foreach(page IN LISTS man_pages)
    set(source ${PROJECT_SOURCE_DIR}/doc/man/${page}.1.scd)
    set(output ${PROJECT_BINARY_DIR}/man/${page}.1)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DSCDOC=${SELFDOC_SCDOC} -DIN=${source} -DOUT=${output}
              -DVERSION=${PROJECT_VERSION} -DLIBEXECDIR=${CMAKE_INSTALL_FULL_LIBEXECDIR}
              -DDOCDIR=${CMAKE_INSTALL_FULL_DOCDIR} -P ${PROJECT_SOURCE_DIR}/cmake/scdoc.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/scdoc.cmake
      COMMENT "Making the man page ${page}(1)"
      VERBATIM)
    list(APPEND man_outputs ${output})
  endforeach()
  add_custom_target(selfdoc-man-pages ALL DEPENDS ${man_outputs})
  message(STATUS "Man pages: made with ${SELFDOC_SCDOC}")
else()
  message(STATUS "Man pages: skipped: scdoc not found (Debian package scdoc)")
endif()

# --- Install rules ----------------------------------------------------------
set(SELFDOC_STUB_DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/selfdoc)
if(TARGET selfdoc)
  install(TARGETS selfdoc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
get_property(stub_programs GLOBAL PROPERTY SELFDOC_STUB_PROGRAMS)
get_property(stub_files GLOBAL PROPERTY SELFDOC_STUB_FILES)
if(stub_programs)
  install(PROGRAMS ${stub_programs} DESTINATION ${SELFDOC_STUB_DESTINATION})
endif()
if(stub_files)
  install(FILES ${stub_files} DESTINATION ${SELFDOC_STUB_DESTINATION})
endif()

if(TARGET selfdoc-guide)
  install(PROGRAMS ${PROJECT_BINARY_DIR}/guide DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
file(GLOB doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/doc/guide.txt ${doc_pages} ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/packaging/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(man_outputs)
  install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/completions/selfdoc.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME selfdoc)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_selfdoc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${PROJECT_SOURCE_DIR}/completions/selfdoc.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# --- Tests of the install ---------------------------------------------------
# The install of this build into a temporary prefix, used as a user would
# (tests/install/check_tree). The same checks run on a fresh build from a
# clean checkout, with the Debian package, in tests/install/run.
if(BUILD_TESTING AND TARGET selfdoc)
  add_test(NAME install_tree
           COMMAND ${PROJECT_SOURCE_DIR}/tests/install/check_tree --install ${PROJECT_BINARY_DIR})
  set_tests_properties(install_tree PROPERTIES SKIP_RETURN_CODE 77 LABELS install TIMEOUT 300)
endif()
