#!/usr/bin/env bash
# The real executable with a 400 MB configuration file and no branch in it,
# under the private X display, read as a screen reader reads it (AT-SPI on a
# session bus of the test's own). The file is read once, on a thread of its
# own, from the start, and reading it takes seconds:
#   - the window comes as soon as with no file at all (within two seconds
#     more);
#   - F1 during the read closes it at once, with exit code 0;
#   - left to finish (the progress bar full), the program has read the file
#     once: it read fewer than 1.5 times the file's bytes, and its peak memory
#     (VmHWM) stayed below 1.3 times the file's size.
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
    a11y_stop
    rm -f "$ini"
    rm -rf "$work"
}
trap cleanup EXIT
a11y_start "$work"

# A sanitizer build is slower throughout, its exit-time leak scan alone can
# take seconds, and its allocator keeps memory of its own: shadow memory
# beside the file's, and freed memory held back to catch late uses (kept
# small here, so that the peak is mostly the program's).
# The file is comment lines only, which take seconds to read: two-byte ones
# (about 4 s here), or under a sanitizer, where each line costs forty times
# as much, longer ones (about 25 s).
slow=1 end_limit_ms=1000 peak_limit_percent=130 line=';'
if sanitizer_build "$program"; then
    slow=4 end_limit_ms=10000 peak_limit_percent=150 line='; a comment line, no section'
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16
fi

# launch: starts the program, sets $wid and $shown_ms (launch to a visible
# window) and A11Y_APP.
launch() {
    local start
    start=$(now_ms)
    "${default_stops[@]}" "$program" "-$suffix" -123 >"$work/out.txt" 2>&1 &
    pid=$!
    wid=$(main_window)
    [[ -n $wid ]] || { echo "FAIL: the window did not appear"; cat "$work/out.txt"; exit 1; }
    shown_ms=$(($(now_ms) - start))
    a11y_app "$pid"
}
# end_by <key or signal>: the program ends within the bound with exit code 0.
end_by() {
    local sent
    sent=$(now_ms)
    if [[ $1 == F1 ]]; then
        xdotool windowfocus --sync "$wid"
        xdotool key F1
    else
        kill -"$1" "$pid"
    fi
    await_end $((end_limit_ms / 100))
    [[ $code != running ]] || { echo "FAIL: $1 left the program running for $end_limit_ms ms"; exit 1; }
    [[ $code == 0 ]] || { echo "FAIL: $1 ended the program with $code"; cat "$work/out.txt"; exit 1; }
    ended_ms=$(($(now_ms) - sent))
}

rm -f "$ini"
launch
plain_ms=$shown_ms
end_by TERM

# (yes ends by SIGPIPE: not part of a pipeline under pipefail.)
head -c 400M <(yes "$line") >"$ini"
size=$(stat -c %s "$ini")

launch
limit_ms=$((plain_ms + 2000 * slow))
((shown_ms <= limit_ms)) ||
    { echo "FAIL: the window took $shown_ms ms with the large file, $plain_ms ms without"; exit 1; }
a11y_read
[[ $A11Y_PROGRESS == 0 ]] ||
    { echo "FAIL: the file was read before F1 could be pressed (progress $A11Y_PROGRESS): nothing shown"; exit 1; }
end_by F1
f1_ms=$ended_ms

launch
start=$(now_ms)
while a11y_read; [[ $A11Y_PROGRESS != 10 ]]; do
    (($(now_ms) - start < 60000 * slow)) ||
        { echo "FAIL: the file was not read within $((60 * slow)) s"; cat "$work/out.txt"; exit 1; }
    sleep 0.2
done
read_ms=$(($(now_ms) - start + shown_ms))
peak_kb=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$pid/status")
read_bytes=$(sed -n 's/^rchar: //p' "/proc/$pid/io")
end_by TERM
measured="$read_bytes bytes read, peak memory $peak_kb kB for a file of $((size / 1024)) kB"
((peak_kb * 1024 * 100 < size * peak_limit_percent)) ||
    { echo "FAIL: peak memory over $peak_limit_percent % of the file: $measured"; exit 1; }
((read_bytes < size * 3 / 2)) || { echo "FAIL: the file was read more than once: $measured"; exit 1; }
echo "window after $shown_ms ms (without a file: $plain_ms ms); F1 during the read to exit $f1_ms ms;" \
     "read in $read_ms ms: $measured"
