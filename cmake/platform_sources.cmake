# Which files of src/ a build takes. They are found by name, so that a new
# file needs no edit here: the top-level CMakeLists.txt and fuzz/ use this,
# and targets/dos/build makes the same choice for DOS.
#
# A platform's variant of a core file is a sibling file whose suffix names
# the platform interface it binds to, and each build takes the suffixes of
# its platform:
#   linux    _posix (files, processes, sockets), _ncurses (the terminal
#            through terminfo), _flat (memory in one address space), _icu
#            (the tool's Unicode library)
#   dos      _dos (DOS calls and memory blocks), _pc (the text display),
#            _bios (the keyboard); built by targets/dos/build
#   windows  _windows (the Console API, Win32 files, the spooler, the
#            system's Unicode library), _flat; cross-built with
#            targets/windows/toolchain.cmake
#   web      _web (the browser page), _flat; built with emscripten's
#            toolchain (targets/web/viewer.cmake)
# A file without a suffix is the portable core and includes no platform
# header. A unit test (*_test.cpp) sits beside its code and is built where
# that code is; the tests of the DOS bindings check their portable parts
# only and are built everywhere. How each program is put together (its
# *_main.cpp, the bindings it picks, the decorators only it needs) is the
# platform's wiring, src/platforms/<platform>/.
set(selfdoc_suffixes_linux posix ncurses flat icu)
set(selfdoc_suffixes_dos dos pc bios)
set(selfdoc_suffixes_windows windows flat)
set(selfdoc_suffixes_web web flat)
set(selfdoc_all_suffixes posix ncurses flat icu dos pc bios windows web)

# selfdoc_find_sources(ROOT PLATFORM) sets, in the caller's scope:
#   selfdoc_core_sources     the portable core, with the platform's _flat files
#   selfdoc_binding_sources  the platform's other suffixed files
#   selfdoc_tool_sources     the selfdoc command as a library (src/tool)
#   selfdoc_wiring_sources   src/platforms/PLATFORM but its entry points
#   selfdoc_test_sources     the unit tests
function(selfdoc_find_sources root platform)
  set(own ${selfdoc_suffixes_${platform}})
  set(core)
  set(bindings)
  set(tool)
  set(tests)
  foreach(dir document console services app print resident tool)
    file(GLOB found CONFIGURE_DEPENDS ${root}/src/${dir}/*.cpp)
    foreach(f IN LISTS found)
      get_filename_component(name ${f} NAME_WE)
      set(test FALSE)
      if(name MATCHES "_test$")
        set(test TRUE)
        string(REGEX REPLACE "_test$" "" name ${name})
      endif()
      set(suffix "")
      if(name MATCHES "_([a-z]+)$" AND CMAKE_MATCH_1 IN_LIST selfdoc_all_suffixes)
        set(suffix ${CMAKE_MATCH_1})
      endif()
      if(test)
        if(suffix STREQUAL "" OR suffix IN_LIST own OR suffix IN_LIST selfdoc_suffixes_dos)
          list(APPEND tests ${f})
        endif()
      elseif(name MATCHES "_main$")
      elseif(dir STREQUAL "tool")
        if(suffix STREQUAL "" OR suffix IN_LIST own)
          list(APPEND tool ${f})
        endif()
      elseif(suffix STREQUAL "" OR (suffix STREQUAL "flat" AND suffix IN_LIST own))
        list(APPEND core ${f})
      elseif(suffix IN_LIST own)
        list(APPEND bindings ${f})
      endif()
    endforeach()
  endforeach()
  file(GLOB wiring CONFIGURE_DEPENDS ${root}/src/platforms/${platform}/*.cpp)
  list(FILTER wiring EXCLUDE REGEX "_(main|test)\\.cpp$")
  set(selfdoc_core_sources ${core} PARENT_SCOPE)
  set(selfdoc_binding_sources ${bindings} PARENT_SCOPE)
  set(selfdoc_tool_sources ${tool} PARENT_SCOPE)
  set(selfdoc_wiring_sources ${wiring} PARENT_SCOPE)
  set(selfdoc_test_sources ${tests} PARENT_SCOPE)
endfunction()
