# The viewer stubs: the programs a document starts with, one for each
# platform a document can be made for. Every stub is installed in
# libexec/selfdoc/ (where `selfdoc build` looks for its viewer) and goes into
# the package. A new platform builds its stub and names it here with
# selfdoc_add_stub(FILE [EXECUTABLE]); EXECUTABLE marks a program of this
# host, the others are data for the tool (mode 0644).
#
# Here: selfdoc-viewer, this host's viewer, and, where their toolchains are
# present, SELFDOC.EXE, the real-mode DOS viewer, selfdoc-viewer.exe, the
# Windows console viewer, and selfdoc-viewer.html, the web viewer's page.

set_property(GLOBAL PROPERTY SELFDOC_STUB_PROGRAMS "")
set_property(GLOBAL PROPERTY SELFDOC_STUB_FILES "")
function(selfdoc_add_stub file)
  if("EXECUTABLE" IN_LIST ARGN)
    set_property(GLOBAL APPEND PROPERTY SELFDOC_STUB_PROGRAMS "${file}")
  else()
    set_property(GLOBAL APPEND PROPERTY SELFDOC_STUB_FILES "${file}")
  endif()
endfunction()

# --- selfdoc-viewer ---------------------------------------------------------
# Every document carries a copy of this binary, so it must be stripped; its
# debug information would make each document several megabytes. The link
# keeps the symbols and the build then splits them off into
# selfdoc-viewer.debug beside it: the stub is stripped and names that file
# in its debug link (and both share the build ID), so gdb finds the symbols
# for the viewer and for any document made from it. The sanitizer build
# links the viewer dynamically and keeps its symbols in it, for the
# sanitizers' reports.
if(TARGET selfdoc-viewer)
  get_target_property(viewer_link_options selfdoc-viewer LINK_OPTIONS)
  if("-static-pie" IN_LIST viewer_link_options)
    add_custom_command(TARGET selfdoc-viewer POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:selfdoc-viewer>
              $<TARGET_FILE:selfdoc-viewer>.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-all --remove-section=.comment
              --add-gnu-debuglink=$<TARGET_FILE:selfdoc-viewer>.debug $<TARGET_FILE:selfdoc-viewer>
      COMMENT "Splitting the viewer's symbols into selfdoc-viewer.debug"
      VERBATIM)
  endif()
  selfdoc_add_stub($<TARGET_FILE:selfdoc-viewer> EXECUTABLE)
endif()

# --- SELFDOC.EXE ------------------------------------------------------------
# Built by the DOS build script with the system g++ in 16-bit mode, which
# needs the 32-bit headers of g++-multilib (x86 only), GNU ld and objcopy,
# and python3 for its check of the start-up code. AUTO builds it where all
# of these work and says why when it does not.
set(SELFDOC_DOS_STUB AUTO CACHE STRING "Build SELFDOC.EXE, the DOS viewer: AUTO, ON or OFF")
set_property(CACHE SELFDOC_DOS_STUB PROPERTY STRINGS AUTO ON OFF)
set(dos_dir ${PROJECT_SOURCE_DIR}/targets/dos)
set(dos_missing "")
if(SELFDOC_DOS_STUB STREQUAL "OFF")
  set(dos_missing "SELFDOC_DOS_STUB is OFF")
elseif(NOT EXISTS ${dos_dir}/build)
  set(dos_missing "no DOS build script in ${dos_dir}")
else()
  find_program(SELFDOC_DOS_GXX g++)
  find_program(SELFDOC_DOS_LD ld)
  find_program(SELFDOC_OBJCOPY objcopy)
  find_program(SELFDOC_PYTHON3 python3)
  if(NOT SELFDOC_DOS_GXX OR NOT SELFDOC_DOS_LD OR NOT SELFDOC_OBJCOPY)
    set(dos_missing "g++, ld or objcopy not found (Debian packages g++ and binutils)")
  elseif(NOT SELFDOC_PYTHON3)
    set(dos_missing "python3 not found (Debian package python3)")
  else()
    file(WRITE ${PROJECT_BINARY_DIR}/CMakeFiles/dos_probe.cpp "#include <string>\n#include <cstdint>\n")
    execute_process(
      COMMAND ${SELFDOC_DOS_GXX} -m16 -march=i386 -std=c++20 -ffreestanding -fsyntax-only
              ${PROJECT_BINARY_DIR}/CMakeFiles/dos_probe.cpp
      RESULT_VARIABLE dos_probe OUTPUT_QUIET ERROR_QUIET)
    if(NOT dos_probe EQUAL 0)
      set(dos_missing "g++ cannot compile for 16-bit mode (Debian package g++-multilib, x86 only)")
    endif()
  endif()
endif()

if(dos_missing STREQUAL "")
  set(dos_out ${PROJECT_BINARY_DIR}/dos-stub)
  # The script compiles the portable core and the DOS bindings itself and
  # reads the version from this project's CMakeLists.txt.
  file(GLOB_RECURSE dos_inputs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h ${dos_dir}/*)
  add_custom_command(OUTPUT ${dos_out}/SELFDOC.EXE
    COMMAND ${dos_dir}/build ${dos_out}
    DEPENDS ${dos_inputs} ${PROJECT_SOURCE_DIR}/CMakeLists.txt
    COMMENT "Building the DOS viewer SELFDOC.EXE"
    VERBATIM)
  add_custom_target(selfdoc-dos-stub ALL DEPENDS ${dos_out}/SELFDOC.EXE)
  selfdoc_add_stub(${dos_out}/SELFDOC.EXE)
  message(STATUS "DOS viewer SELFDOC.EXE: built in ${dos_out}")
elseif(SELFDOC_DOS_STUB STREQUAL "ON")
  message(FATAL_ERROR "DOS viewer SELFDOC.EXE cannot be built: ${dos_missing}")
else()
  message(STATUS "DOS viewer SELFDOC.EXE: skipped: ${dos_missing}")
endif()

# --- selfdoc-viewer.exe -----------------------------------------------------
# The Windows console programs, the viewer stub and selfdoc.exe, are a
# second configure of this project with the mingw-w64 toolchain
# (targets/windows/toolchain.cmake) in windows/ of this build folder, built
# with this build. With the tests on it also cross-builds the core unit
# tests (selfdoc_tests.exe), which the wine tests run. AUTO builds it where
# the cross compiler is installed and says why when it is not.
set(SELFDOC_WINDOWS_STUB AUTO CACHE STRING "Build selfdoc-viewer.exe and selfdoc.exe, the Windows console programs: AUTO, ON or OFF")
set_property(CACHE SELFDOC_WINDOWS_STUB PROPERTY STRINGS AUTO ON OFF)
set(windows_missing "")
if(SELFDOC_WINDOWS_STUB STREQUAL "OFF")
  set(windows_missing "SELFDOC_WINDOWS_STUB is OFF")
else()
  find_program(SELFDOC_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  if(NOT SELFDOC_MINGW_CXX)
    set(windows_missing "x86_64-w64-mingw32-g++-posix not found (Debian package g++-mingw-w64-x86-64)")
  endif()
endif()

if(windows_missing STREQUAL "")
  include(ExternalProject)
  set(windows_out ${PROJECT_BINARY_DIR}/windows)
  set(windows_build_type ${CMAKE_BUILD_TYPE})
  ExternalProject_Add(selfdoc-windows
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${windows_out}
    PREFIX ${PROJECT_BINARY_DIR}/CMakeFiles/selfdoc-windows
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/targets/windows/toolchain.cmake
               -DSELFDOC_MINGW_CXX=${SELFDOC_MINGW_CXX}
               -DCMAKE_BUILD_TYPE=${windows_build_type}
               -DBUILD_TESTING=${BUILD_TESTING}
               -DSELFDOC_WERROR=${SELFDOC_WERROR}
               -DSELFDOC_BENCHMARKS=OFF
    # The inner build knows its own dependencies; it runs every time and
    # does nothing when nothing changed.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${windows_out}/selfdoc-viewer.exe ${windows_out}/selfdoc.exe)
  selfdoc_add_stub(${windows_out}/selfdoc-viewer.exe)
  message(STATUS "Windows viewer selfdoc-viewer.exe: built in ${windows_out}")
elseif(SELFDOC_WINDOWS_STUB STREQUAL "ON")
  message(FATAL_ERROR "Windows viewer selfdoc-viewer.exe cannot be built: ${windows_missing}")
else()
  message(STATUS "Windows viewer selfdoc-viewer.exe: skipped: ${windows_missing}")
endif()

# --- selfdoc-viewer.html ------------------------------------------------------
# The web viewer's page, from a second build of this tree with emscripten's
# toolchain (targets/web/viewer.cmake), run as part of this one. Debian's
# emscripten runs its tools on the node found on PATH, which must find
# Debian's node modules (acorn): NODE_PATH says where they are. AUTO builds
# the page where em++ is present and says why when it is not.
set(SELFDOC_WEB_STUB AUTO CACHE STRING "Build selfdoc-viewer.html, the web viewer: AUTO, ON or OFF")
set_property(CACHE SELFDOC_WEB_STUB PROPERTY STRINGS AUTO ON OFF)
set(web_missing "")
if(NOT SELFDOC_PLATFORM STREQUAL "linux")
  set(web_missing "the web viewer is built by the linux build")
elseif(SELFDOC_WEB_STUB STREQUAL "OFF")
  set(web_missing "SELFDOC_WEB_STUB is OFF")
else()
  find_program(SELFDOC_EMXX em++)
  find_program(SELFDOC_EMCMAKE emcmake)
  find_program(SELFDOC_NODE NAMES node nodejs)
  find_program(SELFDOC_PYTHON3 python3)
  if(NOT SELFDOC_EMXX OR NOT SELFDOC_EMCMAKE)
    set(web_missing "em++ not found (Debian package emscripten)")
  elseif(NOT SELFDOC_NODE)
    set(web_missing "node not found (Debian package nodejs)")
  elseif(NOT SELFDOC_PYTHON3)
    set(web_missing "python3 not found (Debian package python3)")
  endif()
endif()

if(web_missing STREQUAL "")
  include(ExternalProject)
  set(web_out ${PROJECT_BINARY_DIR}/web)
  set(web_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs:$ENV{NODE_PATH})
  ExternalProject_Add(selfdoc-web-stub
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${web_out}
    CONFIGURE_COMMAND ${web_env} ${SELFDOC_EMCMAKE} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${web_out}
                      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSELFDOC_BENCHMARKS=OFF
                      -DSELFDOC_WERROR=${SELFDOC_WERROR}
    BUILD_COMMAND ${web_env} ${CMAKE_COMMAND} --build ${web_out} --target selfdoc-viewer-html
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_out}/selfdoc-viewer.html
                    ${PROJECT_BINARY_DIR}/selfdoc-viewer.html
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${PROJECT_BINARY_DIR}/selfdoc-viewer.html
    USES_TERMINAL_BUILD OFF)
  selfdoc_add_stub(${PROJECT_BINARY_DIR}/selfdoc-viewer.html)
  message(STATUS "Web viewer selfdoc-viewer.html: built in ${web_out}")
elseif(SELFDOC_WEB_STUB STREQUAL "ON")
  message(FATAL_ERROR "Web viewer selfdoc-viewer.html cannot be built: ${web_missing}")
elseif(SELFDOC_PLATFORM STREQUAL "linux")
  message(STATUS "Web viewer selfdoc-viewer.html: skipped: ${web_missing}")
endif()
