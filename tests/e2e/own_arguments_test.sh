#!/usr/bin/env bash
# The real executable's arguments are its own, under a private X display:
# arguments the toolkit would take as its options (-reverse, -platform,
# -display), in first, second or third place, change nothing. The window
# appears on the display, looks exactly like the window of a plain run (not
# mirrored), and F1 closes it with exit code 0.
#   own_arguments_test.sh <build dir> <xvfb fixture dir>
set -euo pipefail
build=$1 xdir=$2
source "$(dirname "$0")/common.sh"
use_display "$xdir"
unset FIREBIRD
program=$build/app/Vorn_Estoque
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

# Starts the program with the given arguments and waits for its window
# ($wid). No configuration file exists for any suffix used, so every run
# sweeps no branch and shows the same empty grid.
start() {
    local ini=$build/app/FILIAIS-${1:1}.ini
    [[ ! -e $ini ]] || { echo "FAIL: $ini exists: the runs would differ"; exit 1; }
    "$program" "$@" >"$work/out.txt" 2>&1 &
    pid=$!
    wid=$(main_window)
    if [[ -z $wid ]]; then
        await_end 1
        echo "FAIL: $*: no window on the display (program: $code)"; cat "$work/out.txt"; exit 1
    fi
}

shot() { import -window "$wid" "$1"; }
same() { compare -metric AE "$1" "$2" null: >/dev/null 2>&1; }

close_with_f1() {
    xdotool windowfocus --sync "$wid"
    xdotool key F1
    await_end 50
    [[ $code != running ]] || { echo "FAIL: $*: F1 did not close the window"; exit 1; }
    [[ $code == 0 ]] || { echo "FAIL: $*: exit code $code"; cat "$work/out.txt"; exit 1; }
}

# The reference: a plain run, once its window has stopped changing (the
# sweep over no branch done, the progress bar full).
start -e2e-own-arguments -123
shot "$work/reference.png"
settled=0
for _ in $(seq 30); do
    sleep 0.3
    shot "$work/now.png"
    if same "$work/now.png" "$work/reference.png"; then settled=1; break; fi
    cp "$work/now.png" "$work/reference.png"
done
((settled)) || { echo "FAIL: the plain run's window never settled"; exit 1; }
close_with_f1 -e2e-own-arguments -123

cases=(
    "-reverse -123"
    "-platform -123"
    "-display -123"
    "-01 -123 -platform offscreen"
    "-01 -123 -reverse"
    "-reverse -platform"
)
for arguments in "${cases[@]}"; do
    read -ra argv <<<"$arguments"
    start "${argv[@]}"
    alike=0
    for _ in $(seq 30); do
        shot "$work/now.png"
        if same "$work/now.png" "$work/reference.png"; then alike=1; break; fi
        sleep 0.3
    done
    if ((!alike)); then
        cp "$work/now.png" "$build/own-arguments-differs.png"
        cp "$work/reference.png" "$build/own-arguments-reference.png"
        echo "FAIL: $arguments: the window differs from a plain run's" \
             "(see $build/own-arguments-differs.png)"
        exit 1
    fi
    close_with_f1 "${argv[@]}"
done
echo "window as in a plain run and exit code 0 with: $(printf '[%s] ' "${cases[@]}")"
