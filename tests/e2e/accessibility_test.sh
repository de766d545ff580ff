#!/usr/bin/env bash
# The real executable as an assistive tool sees it over AT-SPI, under the
# private X display, on the embedded demo (four rows): a session bus of the
# test's own and at-spi2-core's bus launcher, accessibility switched on as a
# screen reader does. The window is a frame named by its title, the progress
# bar has a name, and every row header reads as nothing: the current row's
# marker is drawn, not text ("►" read out on every move).
#   accessibility_test.sh <source dir> <build dir> <xvfb fixture dir>
set -euo pipefail
src=$1 build=$2 xdir=$3
source "$(dirname "$0")/common.sh"
use_display "$xdir"
unset FIREBIRD
export FIREBIRD_LOCK=$build/demo/lock
"$src/scripts/demo" --prepare-only "$build"
work=$(mktemp -d)
pid=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    a11y_stop
    rm -rf "$work"
}
trap cleanup EXIT
a11y_start "$work"

"$build/app/Vorn_Estoque" -demo -123 >"$work/out.txt" 2>&1 &
pid=$!
[[ -n $(main_window) ]] || { echo "FAIL: the window did not appear"; cat "$work/out.txt"; exit 1; }
a11y_app "$pid"
app=$A11Y_APP

# "<role>|<name>" of an object, as an assistive tool reads them.
describe() { echo "$(a11y_role "$1" "$2")|$(a11y_name "$1" "$2")"; }
[[ $(describe "$app" "$a11y_root") == "application|Vorn_Estoque.exe" ]] ||
    { echo "FAIL: the application reads as \"$(describe "$app" "$a11y_root")\""; exit 1; }

window=$(a11y_children "$app" "$a11y_root" | sed -n 1p)
[[ $(describe "$app" "$window") == "frame|Estoque nas Filiais" ]] ||
    { echo "FAIL: the window reads as \"$(describe "$app" "$window")\""; exit 1; }
progress= table=
for child in $(a11y_children "$app" "$window"); do
    case $(describe "$app" "$child") in
    "progress bar|"*) progress=$(describe "$app" "$child") ;;
    "table|"*) table=$child ;;
    esac
done
[[ $progress == "progress bar|Filiais consultadas" ]] ||
    { echo "FAIL: the progress bar reads as \"$progress\""; exit 1; }
[[ -n $table ]] || { echo "FAIL: no table"; exit 1; }
# Every row header, once the sweep has shown the demo's four rows.
headers=
for _ in $(seq 50); do
    headers=$(for cell in $(a11y_children "$app" "$table"); do
        [[ $(a11y_role "$app" "$cell") == "row header" ]] && describe "$app" "$cell"
    done || true)
    [[ $(grep -c . <<<"$headers") == 4 ]] && break
    sleep 0.2
done
[[ $(grep -c . <<<"$headers") == 4 ]] || { echo "FAIL: not four row headers: $headers"; exit 1; }
if grep -qv '^row header|$' <<<"$headers"; then
    echo "FAIL: a row header reads as text:"; echo "$headers"; exit 1
fi
echo "window: frame \"Estoque nas Filiais\"; $progress; four row headers without text"
