# Cross build for 64-bit Windows with Debian's mingw-w64 packages
# (g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64): the compilers,
# the target system and where libraries, headers and packages are found,
# nothing more.
#
#   cmake --preset windows-x64      the release (CMakePresets.json; the other
#                                   Windows presets: docs/windows.md)
#
# The Windows toolkit (the static Qt, fbclient.dll and the Firebird client's
# headers) is one prefix, CMAKE_PREFIX_PATH. The presets pass it from the
# environment variable VORN_WINDOWS_PREFIX; when that is empty, it is the
# link scripts/windows-toolkit keeps in its cache to the prefix it assembled
# last.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: with GCC 12 only it gives std::thread and std::mutex
# (the win32 model lacks them).
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT CMAKE_PREFIX_PATH)
    if(NOT "$ENV{VORN_WINDOWS_TOOLKIT_CACHE}" STREQUAL "")
        set(CMAKE_PREFIX_PATH "$ENV{VORN_WINDOWS_TOOLKIT_CACHE}/prefix-win64")
    elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(CMAKE_PREFIX_PATH "$ENV{XDG_CACHE_HOME}/vorn-windows-toolkit/prefix-win64")
    else()
        set(CMAKE_PREFIX_PATH "$ENV{HOME}/.cache/vorn-windows-toolkit/prefix-win64")
    endif()
endif()

# Libraries, headers and packages come from the MinGW sysroot and the
# toolkit's prefix only, never from the Linux system (glibc's headers beside
# Firebird's in /usr/include must not reach the MinGW compiler); programs
# (wine, windres) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
