# The tests of the Windows cross build: the core unit tests and the tests of
# the Windows bindings, as selfdoc_tests.exe, with GoogleTest built from its
# sources by the cross compiler (Debian keeps them in /usr/src/googletest).
# They run under wine from the Linux build (targets/windows/test), which
# drives this build; nothing here runs them.
#
# Left out are the tests of the tool (the Linux build runs them, and they
# call POSIX directly) and the tests that need a Unix program or device
# (shell scripts, /dev/full), which targets/windows/test filters out by
# name.
set(SELFDOC_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for the cross build")
if(NOT EXISTS ${SELFDOC_GTEST_SOURCE}/CMakeLists.txt)
  message(STATUS "Windows unit tests: skipped: no GoogleTest sources in ${SELFDOC_GTEST_SOURCE} (Debian package googletest)")
  return()
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${SELFDOC_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest is not held to this project's warnings.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS -w)

set(windows_test_sources ${test_sources})
list(FILTER windows_test_sources INCLUDE REGEX "/src/(document|console|services|app|print|resident)/|_windows_test\\.cpp$")
set(windows_support_sources
    ${PROJECT_SOURCE_DIR}/tests/support/document_fixture.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/simulated_pc.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/temp_dir.cpp)
add_executable(selfdoc_tests ${windows_test_sources} ${windows_support_sources})
target_include_directories(selfdoc_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(selfdoc_tests PRIVATE selfdoc_tool selfdoc_host gtest gtest_main)
target_link_options(selfdoc_tests PRIVATE -static -static-libgcc -static-libstdc++)
target_compile_definitions(selfdoc_tests PRIVATE
  SELFDOC_BINARY_DIR="${PROJECT_BINARY_DIR}" SELFDOC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Stand-ins for the Unix programs the print tests name in
# SELFDOC_PRINT_COMMAND: tee (its standard input to a file and to standard
# output) and false (exit status 1). targets/windows/test puts their folder
# on wine's PATH.
foreach(program tee false)
  add_executable(test-${program} ${PROJECT_SOURCE_DIR}/targets/windows/testing/${program}_main.cpp)
  set_target_properties(test-${program} PROPERTIES OUTPUT_NAME ${program}
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/test-programs)
  target_link_options(test-${program} PRIVATE -static -static-libgcc -static-libstdc++)
endforeach()
