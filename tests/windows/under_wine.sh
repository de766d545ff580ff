#!/usr/bin/env bash
# Runs a Windows test executable under Wine with the given Windows user
# locale, on the X display Wine was started with (scripts/windows-test).
#   under_wine.sh <wine64> <pt_BR|en_US> <test.exe> [arguments]
set -euo pipefail
wine64=$1 locale=$2 exe=$3
shift 3
if [[ ${VORN_NEEDS_DISPLAY:-} == 1 && -z ${DISPLAY:-} ]]; then
    echo "FAIL: no X display for Wine (run through scripts/windows-test)"
    exit 1
fi
[[ -n ${VORN_FB_FIXTURE:-} ]] || { echo "FAIL: VORN_FB_FIXTURE is not set"; exit 1; }
# Wine takes the Windows user locale from the Unix one, per process.
export LC_ALL=$locale.UTF-8 VORN_WINDOWS_LOCALE=$locale
# The fixture's folder as a Windows path (drive Z: is the Unix root).
export VORN_FB_FIXTURE="Z:$VORN_FB_FIXTURE"
unset FIREBIRD FIREBIRD_LOCK
# A Wine session of its own: Wine keeps the user locale's settings in the
# prefix's registry and rewrites them whenever a process of another locale
# starts, and the helper processes a session starts on demand (services,
# devices) carry the locale of the session's first process. A session
# begun in another locale can thus switch the settings back under the test.
wineserver=$(command -v wineserver || echo "$(dirname "$wine64")/wineserver")
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
exec "$wine64" "$exe" "$@"
