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
for tool in dbus-daemon dbus-send gdbus /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done

"$src/scripts/demo" --prepare-only "$build"
work=$(mktemp -d)
pid= bus_pid=
DBUS_SESSION_BUS_ADDRESS=
# The processes of this test's session bus: the launcher and whatever the
# buses started for it (accessibility bus, registry, settings service), each
# found by the bus address in its environment, which is this run's own.
own_processes() {
    grep -lzxF -- "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" /proc/[0-9]*/environ \
        2>/dev/null | sed 's|^/proc/\([0-9]*\)/environ$|\1|' || true
}
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    if [[ -n $bus_pid ]]; then
        for own in $(own_processes); do kill "$own" 2>/dev/null || true; done
        kill "$bus_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/address" 4>"$work/pid"
bus_pid=$(cat "$work/pid")
DBUS_SESSION_BUS_ADDRESS=$(cat "$work/address")
export DBUS_SESSION_BUS_ADDRESS
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/launcher.log" 2>&1 &
a11y=
for _ in $(seq 50); do
    a11y=$(dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p') || true
    [[ -n $a11y ]] && break
    sleep 0.1
done
[[ -n $a11y ]] || { echo "FAIL: no accessibility bus"; cat "$work/launcher.log"; exit 1; }
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null

"$build/app/Vorn_Estoque" -demo -123 >"$work/out.txt" 2>&1 &
pid=$!
[[ -n $(main_window) ]] || { echo "FAIL: the window did not appear"; cat "$work/out.txt"; exit 1; }

call() { # <bus name> <object path> <method> [arguments...]
    gdbus call --address "$a11y" --dest "$1" --object-path "$2" --method "$3" "${@:4}"
}
children() { call "$1" "$2" org.a11y.atspi.Accessible.GetChildren | grep -o "'/org/a11y/[^']*'" | tr -d "'"; }
role() { call "$1" "$2" org.a11y.atspi.Accessible.GetRoleName | sed "s/^('\(.*\)',)$/\1/"; }
# "<role>|<name>" of an object, as an assistive tool reads them.
describe() {
    local name
    name=$(call "$1" "$2" org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name |
        sed "s/^(<'\(.*\)'>,)$/\1/")
    echo "$(role "$1" "$2")|$name"
}

# The program among the registered applications, by its name.
app=
for _ in $(seq 50); do
    for candidate in $(call org.a11y.atspi.Registry /org/a11y/atspi/accessible/root \
        org.a11y.atspi.Accessible.GetChildren | grep -o "':[0-9.]*'" | tr -d "'"); do
        [[ $(describe "$candidate" /org/a11y/atspi/accessible/root) == "application|Vorn_Estoque.exe" ]] &&
            app=$candidate
    done
    [[ -n $app ]] && break
    sleep 0.2
done
[[ -n $app ]] || { echo "FAIL: the program is not on the accessibility bus"; exit 1; }

window=$(children "$app" /org/a11y/atspi/accessible/root | sed -n 1p)
[[ $(describe "$app" "$window") == "frame|Estoque nas Filiais" ]] ||
    { echo "FAIL: the window reads as \"$(describe "$app" "$window")\""; exit 1; }
progress= table=
for child in $(children "$app" "$window"); do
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
    headers=$(for cell in $(children "$app" "$table"); do
        [[ $(role "$app" "$cell") == "row header" ]] && describe "$app" "$cell"
    done || true)
    [[ $(grep -c . <<<"$headers") == 4 ]] && break
    sleep 0.2
done
[[ $(grep -c . <<<"$headers") == 4 ]] || { echo "FAIL: not four row headers: $headers"; exit 1; }
if grep -qv '^row header|$' <<<"$headers"; then
    echo "FAIL: a row header reads as text:"; echo "$headers"; exit 1
fi
echo "window: frame \"Estoque nas Filiais\"; $progress; four row headers without text"
