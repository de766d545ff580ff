#!/usr/bin/env bash
# Compiles the Windows resource script with the mingw-w64 resource compiler,
# reads the compiled resources back and checks what the executable will carry:
# the icon MAINICON with its four sizes, the version information and the
# manifest as resource 1 of type RT_MANIFEST.
#   windows_resources_test.sh <source dir>
set -euo pipefail
src=${1:?source dir}
windres=x86_64-w64-mingw32-windres
command -v "$windres" >/dev/null || {
    echo "FAIL: $windres is not installed (package binutils-mingw-w64-x86-64)"
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$src/resources" && "$windres" -O coff -i Vorn_Estoque.rc -o "$work/resources.o")
"$windres" -J coff -i "$work/resources.o" -O rc >"$work/resources.rc"

failed=0
expect() { # description, text that must appear in the decompiled resources
    if grep -qF -- "$2" "$work/resources.rc"; then
        echo "ok: $1"
    else
        echo "FAIL: $1: no line with: $2"
        failed=1
    fi
}
expect "icon group MAINICON" '"MAINICON" 14 /* RT_GROUP_ICON */'
expect "icon of four sizes" 'Has 4 elements.'
expect "16-pixel icon" '"\020\020\000\000", 1, 32'
expect "32-pixel icon" '"\040\040\000\000", 1, 32'
expect "48-pixel icon" '"\060\060\000\000", 1, 32'
expect "256-pixel icon" '"\000\000\000\000", 1, 32'
expect "file version" 'FILEVERSION 2023, 3, 0, 42'
expect "product version" 'PRODUCTVERSION 1077, 0, 0, 0'
expect "32-bit Windows file" 'FILEOS 0x4'
expect "application file" 'FILETYPE 0x1'
expect "description" 'VALUE "FileDescription", "Consultar estoque nas filiais laz"'
expect "internal name" 'VALUE "InternalName", "Vorn_Estoque"'
expect "original file name" 'VALUE "OriginalFilename", "Vorn_Estoque"'
expect "product name" 'VALUE "ProductName", "Vorn_Estoque"'
expect "manifest as resource 1" '1 24 /* RT_MANIFEST */'
expect "common controls 6" 'name=""Microsoft.Windows.Common-Controls"" version=""6.0.0.0""'
expect "no elevation" 'level=""asInvoker""'
expect "system pixel density" '>true</dpiAware>'
expect "no long paths" '>false</longPathAware>'
expect "Windows Vista" '{e2011457-1546-43c5-a5fe-008deee3d3f0}'
expect "Windows 7" '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'
expect "Windows 8" '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}'
expect "Windows 8.1" '{1f676c76-80e1-4239-95bb-83d0f6d0da78}'
expect "Windows 10" '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'
if grep -qF 'PerMonitor' "$work/resources.rc"; then
    echo "FAIL: the manifest asks for per-monitor density awareness"
    failed=1
fi
exit $failed
