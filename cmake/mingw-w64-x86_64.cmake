# Cross build for 64-bit Windows with Debian's mingw-w64 packages
# (g++-mingw-w64-x86-64, binutils-mingw-w64-x86-64); tests run under wine64.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVORN_CORE_ONLY=ON
#   cmake --preset windows-x64      the whole program (CMakePresets.json)
#
# The Qt-free core needs nothing more. The whole program needs the static Qt
# for Windows and fbclient.dll that scripts/windows-toolkit builds from
# Debian's sources into its cache; they are looked up there (VORN_WINDOWS_QT
# and VORN_WINDOWS_FIREBIRD name other folders).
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

# The whole program: the Windows Qt and Firebird client of the toolkit cache.
# The host's Qt tools (moc, rcc, uic) of the same version generate the code.
if(NOT vorn_in_try_compile AND NOT VORN_CORE_ONLY)
    if(NOT VORN_WINDOWS_QT OR NOT VORN_WINDOWS_FIREBIRD)
        execute_process(
            COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-toolkit --print
            OUTPUT_VARIABLE vorn_toolkit RESULT_VARIABLE vorn_toolkit_missing)
        if(vorn_toolkit_missing)
            message(FATAL_ERROR "The Windows toolkit (static Qt and fbclient.dll for mingw-w64) "
                "is not built yet: run scripts/windows-toolkit (about 40 minutes, once), or "
                "configure with -DVORN_CORE_ONLY=ON for the Qt-free layers alone.")
        endif()
        string(REGEX MATCH "QT=([^\n]*)" vorn_match "${vorn_toolkit}")
        set(VORN_WINDOWS_QT ${CMAKE_MATCH_1} CACHE PATH "Static Qt 6 for mingw-w64 x86_64")
        string(REGEX MATCH "FIREBIRD=([^\n]*)" vorn_match "${vorn_toolkit}")
        set(VORN_WINDOWS_FIREBIRD ${CMAKE_MATCH_1} CACHE PATH
            "Folder of fbclient.dll and firebird.msg for 64-bit Windows")
    endif()
    list(APPEND CMAKE_FIND_ROOT_PATH ${VORN_WINDOWS_QT})
    set(QT_HOST_PATH /usr)
    file(GLOB vorn_host_qt_info /usr/lib/*/cmake/Qt6HostInfo)
    list(GET vorn_host_qt_info 0 vorn_host_qt_info)
    get_filename_component(QT_HOST_PATH_CMAKE_DIR ${vorn_host_qt_info} DIRECTORY)
endif()
