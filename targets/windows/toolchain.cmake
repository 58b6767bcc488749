# CMake toolchain for the Windows console programs: Debian's mingw-w64 cross
# compiler for 64-bit Windows (g++-mingw-w64-x86-64), the variant with the
# POSIX thread model, which the tool's threads and std::mutex need.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=targets/windows/toolchain.cmake
#
# The main build drives such a configure by itself when the compiler is
# there (cmake/stubs.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(selfdoc_mingw x86_64-w64-mingw32)
find_program(SELFDOC_MINGW_CXX ${selfdoc_mingw}-g++-posix)
if(NOT SELFDOC_MINGW_CXX)
  message(FATAL_ERROR "${selfdoc_mingw}-g++-posix not found (Debian package g++-mingw-w64-x86-64)")
endif()
set(CMAKE_CXX_COMPILER ${SELFDOC_MINGW_CXX})
# GoogleTest's build, for the cross-built tests, also wants C.
string(REGEX REPLACE "g\\+\\+-posix$" "gcc-posix" selfdoc_mingw_cc ${SELFDOC_MINGW_CXX})
set(CMAKE_C_COMPILER ${selfdoc_mingw_cc})
set(CMAKE_RC_COMPILER ${selfdoc_mingw}-windres)

# Headers and libraries of the target only; programs of this host.
set(CMAKE_FIND_ROOT_PATH /usr/${selfdoc_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
