# Builds the Firebird 3 client fbclient.dll for 64-bit Windows with mingw-w64
# from Debian's firebird3.0 source package (Debian's patches applied).
# Run by scripts/windows-toolkit with FB_SRC (unpacked source), FB_WORK
# (scratch folder, holds the unpacked libtommath), FB_OUT (result folder) and
# JOBS set.
#
# Firebird's own CMake build in two stages: a native one for the build tools
# (btyacc, gpre_boot, cloop) and the code they generate, then the mingw one
# for the client alone. What Debian's repack removed from the source is put
# back from Debian itself.
set -euo pipefail
: "${FB_SRC:?}" "${FB_WORK:?}" "${FB_OUT:?}" "${JOBS:?}"
# FB_LAUNCHER: optional CMake compiler-launcher settings (ccache).
read -r -a launcher <<<"${FB_LAUNCHER:-}"
# The DLL names no folder of the build machine (__FILE__ in the client's
# messages) and carries no link time.
map="-ffile-prefix-map=$FB_WORK=/build/firebird"
recipes=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$FB_SRC"

# libtommath from its own Debian source package, where Firebird's CMake build
# looks for it.
rm -rf extern/libtommath
mkdir -p extern/libtommath
cp "$FB_WORK"/libtommath/*.c "$FB_WORK"/libtommath/*.h extern/libtommath/

# The configuration header template of the CMake build: autoheader gives the
# list of settings from configure.ac; each becomes a #cmakedefine of the
# variable of the same name that builds/cmake/Configure.cmake sets. The path
# settings are texts, empty when not set; CASE_SENSITIVITY is a value.
autoheader -f configure.ac 2>/dev/null || autoheader -f
sed -E \
    -e 's/^#undef (FB_[A-Z_]*(DIR|PREFIX|NAME|FILENAME)|SHRLIB_EXT)$/#define \1 "@\1@"/' \
    -e 's/^#undef CASE_SENSITIVITY$/#define CASE_SENSITIVITY @CASE_SENSITIVITY@/' \
    -e 's/^#undef ([A-Za-z0-9_]+)$/#cmakedefine \1 @\1@/' \
    builds/make.new/config/config.h.in >src/include/gen/autoconfig.h.in

# The cross stage builds the client with the "boot" output of the embedded
# SQL preprocessor for its two preprocessed files: the "master" output needs
# the message and security databases, made by a running engine of the build,
# and both variants generate the same client code. The utilities (whose
# Windows installers Debian's repack left out) are not needed.
sed -i -E \
    -e '/^add_library +\(yvalve SHARED/ s/yvalve_generated_src_master/yvalve_generated_src_boot/' \
    -e '/^add_dependencies_cc +\(yvalve databases\)/d' \
    -e '/^add_subdirectory\("utilities"\)/d' \
    src/CMakeLists.txt

# Debian's start-up signal to a waiting parent (fbserver-startup.patch) is
# POSIX only; the Windows client has no use for it.
perl -0pi -e 's/(\tchar \*parent_pid;\n\tif \(parent_pid = getenv\("FB_SIGNAL_PROCESS"\)\)\n\t\{\n\t\tkill\(atoi\(parent_pid\), SIGUSR1\);\n\t\})/#ifndef WIN_NT\n$1\n#endif/' \
    src/remote/inet.cpp
grep -B1 -F 'char *parent_pid;' src/remote/inet.cpp | grep -q '#ifndef WIN_NT'

# The portable isinf() of the MSVC branch clashes with mingw-w64's own.
perl -0pi -e 's/\n#ifdef WIN_NT\ninline bool isinf\(double x\)/\n#if defined(__MINGW32__)\n#include <cmath>\nusing std::isinf;\n#elif defined(WIN_NT)\ninline bool isinf(double x)/' \
    src/common/classes/FpeControl.h
grep -q '^#if defined(__MINGW32__)$' src/common/classes/FpeControl.h

# The source names some Windows headers and libraries in mixed case; the
# mingw-w64 tree is lower case and the file system here is case sensitive.
compat=$FB_WORK/mingw-compat
mkdir -p "$compat/include" "$compat/lib"
for h in $(grep -rhoE '#[[:space:]]*include[[:space:]]*<[A-Za-z0-9_]+\.h>' src extern/cloop 2>/dev/null |
           sed -E 's/.*<(.*)>/\1/' | sort -u); do
    lower=${h,,}
    [[ $h != "$lower" && -f /usr/x86_64-w64-mingw32/include/$lower ]] || continue
    printf '#include <%s>\n' "$lower" >"$compat/include/$h"
done
# The alias is a linker script naming the real library, not a link to it:
# the linker orders the DLL's import table by the libraries' file names, so a
# name under the work folder would put WS2_32 first or last depending on
# where the cache lies.
echo 'INPUT(-lws2_32)' >"$compat/lib/libWs2_32.a"
# ICU's headers only (the client loads ICU at run time, when at all), apart
# from the rest of /usr/include, which must not reach the mingw compiler.
mkdir -p "$compat/icu"
cp -r /usr/include/unicode "$compat/icu/"

native=$FB_WORK/native
cross=$FB_WORK/cross

echo "--- Firebird: native stage (build tools)"
# Firebird 3 is C++11 code (dynamic exception specifications); GCC 12
# defaults to C++17. glibc declares gettimeofday's second parameter as void *,
# which the prototype check of Configure.cmake takes for no parameter.
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-std=gnu++11" \
    -DGETTIMEOFDAY_RETURNS_TIMEZONE=1 "${launcher[@]}" \
    >"$FB_WORK/native-configure.log"
cmake --build "$native" -j "$JOBS" --target btyacc gpre_boot cloop parse UpdateCloopInterfaces
cmake --build "$native" -j "$JOBS" --target \
    "$native/src/yvalve/array.epp.boot.cpp" "$native/src/yvalve/blob.epp.boot.cpp"

echo "--- Firebird: mingw stage (client)"
cmake -S . -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$recipes/mingw-w64-x86_64-qt.cmake" \
    -DNATIVE_BUILD_DIR="$native" \
    -DICU_EXTRACT=true -DZLIB_EXTRACT=true \
    -DCMAKE_C_FLAGS="-I$compat/include -I$compat/icu $map" \
    -DCMAKE_CXX_FLAGS="-I$compat/include -I$compat/icu $map" \
    -DCMAKE_SHARED_LINKER_FLAGS="-static -L$compat/lib -Wl,--no-insert-timestamp" \
    "${launcher[@]}" \
    >"$FB_WORK/cross-configure.log"
cmake --build "$cross" -j "$JOBS" --target yvalve

dll=$(find "$cross" -name fbclient.dll | head -n 1)
x86_64-w64-mingw32-strip -o "$FB_OUT/fbclient.dll" "$dll"
