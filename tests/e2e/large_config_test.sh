#!/usr/bin/env bash
# The real executable with a 400 MB configuration file and no branch in it:
# start-up begins the visits only when the file is read quickly, so the
# window comes as soon as with no file at all (within two seconds more, where
# reading this file takes several), and F1 closes it at once during the
# window's own read, with exit code 0.
#   large_config_test.sh <build dir> <xvfb fixture dir>
set -euo pipefail
build=$1 xdir=$2
source "$(dirname "$0")/common.sh"
use_display "$xdir"

program=$build/app/Vorn_Estoque
suffix=e2e-large-config
ini=$build/app/FILIAIS-$suffix.ini
work=$(mktemp -d)
pid=
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true
    rm -f "$ini"
    rm -rf "$work"
}
trap cleanup EXIT

# launch: starts the program, sets $wid and $shown_ms (launch to a visible
# window).
launch() {
    local start
    start=$(now_ms)
    "$program" "-$suffix" -123 >"$work/out.txt" 2>&1 &
    pid=$!
    wid=$(main_window)
    [[ -n $wid ]] || { echo "FAIL: the window did not appear"; cat "$work/out.txt"; exit 1; }
    shown_ms=$(($(now_ms) - start))
}

rm -f "$ini"
launch
plain_ms=$shown_ms
kill -TERM "$pid"
await_end 100
[[ $code == 0 ]] || { echo "FAIL: without a file: ended with $code"; exit 1; }

# yes ends by SIGPIPE: not part of a pipeline under pipefail.
head -c 400M <(yes '; a comment line, no section') >"$ini"
launch
limit_ms=$((plain_ms + 2000))
((shown_ms <= limit_ms)) ||
    { echo "FAIL: the window took $shown_ms ms with the large file, $plain_ms ms without"; exit 1; }

xdotool windowfocus --sync "$wid"
f1_at=$(now_ms)
xdotool key F1
end_limit_ms=1000
# A sanitizer build's exit-time leak scan alone can take longer.
if sanitizer_build "$program"; then end_limit_ms=10000; fi
await_end $((end_limit_ms / 100))
[[ $code != running ]] || { echo "FAIL: F1 left the program running for $end_limit_ms ms"; exit 1; }
[[ $code == 0 ]] || { echo "FAIL: F1 ended the program with $code"; cat "$work/out.txt"; exit 1; }
echo "window after $shown_ms ms (without a file: $plain_ms ms); F1 to exit $(($(now_ms) - f1_at)) ms"
