#!/usr/bin/env bash
# A stop request (SIGTERM) to the real executable, under a private X display,
# while the event loop that takes stop requests is held up or not running:
#   bus   a session bus that accepts the connection and never answers (the
#         toolkit's accessibility set-up waits on it, before any window);
#   fifo  a named pipe as the configuration file (it never gets a writer);
#         the program reports it as a file it cannot open and stays live.
# Either way the program ends within a second, with exit code 0 as after any
# handled stop.
#   stop_blocked_test.sh <build dir> <xvfb fixture dir> <silent listener>
set -euo pipefail
build=$1 xdir=$2 listener=$3
source "$(dirname "$0")/common.sh"
use_display "$xdir"

program=$build/app/Vorn_Estoque
suffix=e2e-stop-blocked
ini=$build/app/FILIAIS-$suffix.ini
work=$(mktemp -d)
pid= bus_pid=
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true
    [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null || true
    rm -f "$ini"
    rm -rf "$work"
}
trap cleanup EXIT

# The session bus that never answers.
"$listener" unix "$work/bus" >"$work/bus.log" 2>&1 &
bus_pid=$!
for _ in $(seq 50); do grep -q '^listening' "$work/bus.log" && break; sleep 0.1; done
grep -q '^listening' "$work/bus.log" || { echo "FAIL: no silent bus"; cat "$work/bus.log"; exit 1; }

end_limit_ms=1000
# A sanitizer build's exit-time leak scan alone can take longer than that
# where the loop closes the window itself.
if sanitizer_build "$program"; then end_limit_ms=10000; fi

summary=
for situation in bus fifo; do
    rm -f "$ini"
    case $situation in
    bus)
        DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus "${default_stops[@]}" "$program" "-$suffix" -123 \
            >"$work/out.txt" 2>&1 &
        pid=$!
        # Until the program is connected to the bus and waiting on it.
        for _ in $(seq 100); do grep -q '^accepted' "$work/bus.log" && break; sleep 0.1; done
        grep -q '^accepted' "$work/bus.log" ||
            { echo "FAIL: bus: the program never connected to the session bus"; exit 1; }
        sleep 1
        kill -0 "$pid" 2>/dev/null || { echo "FAIL: bus: the program ended by itself"; cat "$work/out.txt"; exit 1; }
        ;;
    fifo)
        mkfifo "$ini"
        "${default_stops[@]}" "$program" "-$suffix" -123 >"$work/out.txt" 2>&1 &
        pid=$!
        [[ -n $(main_window) ]] || { echo "FAIL: fifo: the window did not appear"; cat "$work/out.txt"; exit 1; }
        # The named pipe is no file to read: the standard error report says
        # so, with the reason, and the window stays live.
        timeout 10 xdotool search --sync --onlyvisible --name '^Vorn_Estoque\.exe$' >/dev/null ||
            { echo "FAIL: fifo: no standard error report"; exit 1; }
        ;;
    esac
    signal_and_time TERM "$end_limit_ms"
    [[ -n $ended ]] || { echo "FAIL: $situation: SIGTERM left the program running"; exit 1; }
    await_end 1
    [[ $code == 0 ]] || { echo "FAIL: $situation: SIGTERM ended the program with $code"; cat "$work/out.txt"; exit 1; }
    summary+="$situation: exit code 0 after $ended ms; "
done
echo "$summary"
