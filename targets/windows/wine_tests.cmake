# The Windows programs under wine, from the Linux build: the cross-built unit
# tests (targets/windows/test) and the end-to-end tests in tmux against the
# Linux programs (testing/wine_e2e_test.cpp, selfdoc_wine_e2e). They share
# one wine prefix in this build folder, made first and its wineserver ended
# last (a CTest fixture); each skips, naming the package, where wine or the
# cross build is missing. Label: windows.
set(wine_prefix ${PROJECT_BINARY_DIR}/wine-prefix)
set(windows_dir ${PROJECT_SOURCE_DIR}/targets/windows)
add_test(NAME windows_wine_prefix COMMAND ${windows_dir}/wine-prefix start ${wine_prefix})
set_tests_properties(windows_wine_prefix PROPERTIES FIXTURES_SETUP wine LABELS windows)
add_test(NAME windows_wine_stop COMMAND ${windows_dir}/wine-prefix stop ${wine_prefix})
set_tests_properties(windows_wine_stop PROPERTIES FIXTURES_CLEANUP wine LABELS windows)
add_test(NAME windows_unit_tests_under_wine COMMAND ${windows_dir}/test ${PROJECT_BINARY_DIR}/windows ${wine_prefix})
# wine keeps the printers it finds (CUPS's) in the prefix and drops those
# that are gone whenever a program looks: one test at a time may look.
set_tests_properties(windows_unit_tests_under_wine PROPERTIES SKIP_RETURN_CODE 77 FIXTURES_REQUIRED wine
                     RESOURCE_LOCK wine_printers LABELS windows)

add_executable(selfdoc_wine_e2e ${windows_dir}/testing/wine_e2e_test.cpp ${support_sources})
target_include_directories(selfdoc_wine_e2e PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(selfdoc_wine_e2e PRIVATE selfdoc_host GTest::gtest GTest::gtest_main)
target_compile_definitions(selfdoc_wine_e2e PRIVATE SELFDOC_WINE_PREFIX="${wine_prefix}"
  SELFDOC_BINARY_DIR="${PROJECT_BINARY_DIR}" SELFDOC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(selfdoc_wine_e2e DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS windows FIXTURES_REQUIRED wine RESOURCE_LOCK wine_printers TIMEOUT 300)
