# Cross build for 64-bit Windows with Debian's mingw-w64 packages
# (g++-mingw-w64-x86-64, binutils-mingw-w64-x86-64); tests run under wine64.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVORN_CORE_ONLY=ON
#
# The Qt-free core builds this way; the Qt window needs a Qt for Windows and is
# built on Windows itself (docs/windows.md).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
# The posix thread model: with GCC 12 only it gives std::thread and std::mutex
# (the win32 model lacks them).
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# libgcc, libstdc++ and winpthread linked in: the executables run without any
# MinGW DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test executables run under Wine (ctest, gtest_discover_tests). Debian's
# wine64 package keeps its loader out of PATH.
find_program(VORN_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VORN_WINE64 NAMES wine64 wine)
if(VORN_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VORN_WINE64})
endif()

# Libraries and headers come from the MinGW sysroot only, never from the
# Linux system; programs (wine, windres) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Firebird headers (firebird-dev) are platform neutral, but they live in
# /usr/include beside glibc's, which must never reach the MinGW compiler. A
# copy of just them, staged in the build tree as one more find root, lets
# find_path(firebird/Interface.h) find them there.
get_property(vorn_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT vorn_in_try_compile AND EXISTS /usr/include/firebird/Interface.h)
    set(vorn_fb_root ${CMAKE_BINARY_DIR}/firebird-headers)
    file(COPY /usr/include/firebird /usr/include/ibase.h DESTINATION ${vorn_fb_root}/include
         FILES_MATCHING PATTERN "*.h")
    list(APPEND CMAKE_FIND_ROOT_PATH ${vorn_fb_root})
endif()
