#!/usr/bin/env bash
# The real executable on the demo branches under a private X display: the
# window appears, rows are drawn in the grid, F1 closes it with exit code 0.
#   demo_window_test.sh <source dir> <build dir> <xvfb fixture dir>
set -euo pipefail
src=$1 build=$2 xdir=$3
source "$(dirname "$0")/common.sh"
use_display "$xdir"
unset FIREBIRD
export FIREBIRD_LOCK=$build/demo/lock

"$src/scripts/demo" --prepare-only "$build"
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/app/Vorn_Estoque" -demo -123 >"$work/out.txt" 2>&1 &
pid=$!
wid=$(main_window)
[[ -n $wid ]] || { echo "FAIL: the window did not appear"; exit 1; }

# The sweep fills the grid within a moment; wait until the first data row
# has ink in it.
eval "$(xdotool getwindowgeometry --shell "$wid")"
ink=1
for _ in $(seq 50); do
    import -window root "$work/shot.png"
    # first data row: below the header panel, progress bar and title row
    ink=$(convert "$work/shot.png" -crop "600x16+$((X + 20))+$((Y + 82))" -colorspace gray \
          -threshold 50% -format '%[fx:mean]' info:)
    awk -v m="$ink" 'BEGIN { exit !(m < 0.97) }' && break
    sleep 0.2
done
awk -v m="$ink" 'BEGIN { exit !(m < 0.97) }' || { echo "FAIL: no rows drawn (white share $ink)"; exit 1; }
cp "$work/shot.png" "$build/demo-window.png"

# No window manager runs here: give the window the focus directly, then press
# F1 as a user would.
xdotool windowfocus --sync "$wid"
xdotool key F1
# A sanitizer build's exit-time leak scan alone can take seconds on a busy
# machine.
if sanitizer_build "$build/app/Vorn_Estoque"; then await_end 100; else await_end 50; fi
[[ $code != running ]] || { echo "FAIL: F1 did not close the window"; exit 1; }
[[ $code -eq 0 ]] || { echo "FAIL: exit code $code"; cat "$work/out.txt"; exit 1; }
echo "window shown with rows, closed by F1, exit code 0"
