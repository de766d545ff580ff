# Cross build for 64-bit Windows with Debian's mingw-w64 packages
# (g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64): the compilers,
# the target system and where libraries and headers are found, nothing more.
#
#   cmake --preset windows-x64      the whole program (CMakePresets.json)
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVORN_WITHOUT_QT=ON
#
# What the project needs on top (the Windows toolkit of scripts/windows-toolkit,
# the Firebird headers, Wine for the tests) is looked up by CMakeLists.txt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: with GCC 12 only it gives std::thread and std::mutex
# (the win32 model lacks them).
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers come from the MinGW sysroot only, never from the
# Linux system; programs (wine, windres) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
