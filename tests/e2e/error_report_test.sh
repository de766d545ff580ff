#!/usr/bin/env bash
# The application's standard error report in the real executable, under a
# private X display. A folder named like the configuration file makes reading
# it fail inside the sweep; the report then shows, captioned with the
# application title. OK returns to the window (which F1 then closes, exit code
# 0); Abort ends the program at once, also with exit code 0.
#   error_report_test.sh <build dir> <xvfb fixture dir>
set -euo pipefail
build=$1 xdir=$2
source "$(dirname "$0")/common.sh"
use_display "$xdir"
program=$build/app/Vorn_Estoque
suffix=e2e-error-report
trap_dir=$build/app/FILIAIS-$suffix.ini
work=$(mktemp -d)
pid=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    rmdir "$trap_dir" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$trap_dir"

# Starts the program and waits for the report; leaves its window id in $box.
start_until_report() {
    "$program" "-$suffix" -1 >"$work/out.txt" 2>&1 &
    pid=$!
    box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vorn_Estoque\.exe$' | head -n1)
    [[ -n $box ]] || { echo "FAIL: no report captioned Vorn_Estoque.exe"; cat "$work/out.txt"; exit 1; }
    xdotool search --onlyvisible --name '^Estoque nas Filiais$' >/dev/null ||
        { echo "FAIL: the window is not open behind the report"; exit 1; }
    # Nothing activates windows without a window manager: a click does.
    xdotool mousemove --window "$box" 5 5 click 1
    sleep 0.3
}

# OK: the report goes, the window stays and F1 closes it.
start_until_report
xdotool key space # OK has the focus
sleep 0.5
await_end 5
[[ $code == running ]] || { echo "FAIL: OK ended the program ($code)"; exit 1; }
if xdotool search --onlyvisible --name '^Vorn_Estoque\.exe$' >/dev/null; then
    echo "FAIL: the report is still open after OK"; exit 1
fi
wid=$(xdotool search --onlyvisible --name '^Estoque nas Filiais$' | head -n1)
[[ -n $wid ]] || { echo "FAIL: the window closed after OK"; exit 1; }
xdotool mousemove --window "$wid" 20 10 click 1
sleep 0.3
xdotool key F1
await_end 50
[[ $code == 0 ]] || { echo "FAIL: after OK and F1 the program ended with: $code"; exit 1; }
echo "ok: OK returned to the window, F1 closed it with exit code 0"

# Abort: the program ends at once, window still open, exit code 0.
start_until_report
xdotool key Tab   # from OK to Abort
sleep 0.2
xdotool key space
await_end 50
[[ $code == 0 ]] || { echo "FAIL: after Abort the program ended with: $code"; exit 1; }
echo "ok: Abort ended the program with exit code 0"
