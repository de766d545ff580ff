#!/usr/bin/env bash
# The real executable and its display, each case on an X server of the test's
# own (scripts/xvfb), or none:
#   none      DISPLAY unset, or naming a display nobody serves: one line on
#             standard error saying so, exit code 1, no abort and no core dump;
#             the same exit code when standard error is a pipe nobody reads
#             (the line cannot be written, and no SIGPIPE ends the program);
#   lost      the X server goes away while branch 1 connects to a server that
#             accepts and never answers: the program ends at once (well under a
#             second, so no time is spent waiting for the connect), exit code 1;
#   frozen    the X server stops answering (SIGSTOP, as a till's remote X or
#             VNC session that hangs) and then SIGTERM comes, with the window
#             idle after a sweep and with the connection error box open: the
#             program ends within a second of the signal, exit code 0 as
#             after any handled stop, although closing a window waits on the
#             frozen server without end;
#   fits      on a 1280 x 1024 screen at scale 1 and 2: the window lies within
#             the screen, at its designed size (710 x 281 at scale 1) wherever
#             that fits; at scale 2 (640 x 512) it takes the screen's width.
#             Pictures of both go to <build dir>/screenshots/.
#   comings   the tests' own X server (scripts/xvfb) takes every connection
#             while clients come and go with nobody else connected, as between
#             two programs of a test: four at a time, 200 each, none refused.
#   two       two of those X servers started at the same moment, five times:
#             each start gets a display of its own.
#   display_test.sh <build dir> <silent listener>
set -euo pipefail
build=$1 listener=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
xvfb=$here/../../scripts/xvfb
unset FIREBIRD FIREBIRD_LOCK ISC_USER ISC_PASSWORD QT_QPA_PLATFORM QT_SCALE_FACTOR \
    QT_SCREEN_SCALE_FACTORS WAYLAND_DISPLAY
program_environment

program=$build/app/Vorn_Estoque
suffix=e2e-display
ini=$build/app/FILIAIS-$suffix.ini
work=$(mktemp -d)
pid= silent_pid= frozen_pid= closed_pid=
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true
    [[ -n $silent_pid ]] && kill "$silent_pid" 2>/dev/null || true
    [[ -n $closed_pid ]] && kill "$closed_pid" 2>/dev/null || true
    # A stopped X server only ends once it runs again.
    [[ -n $frozen_pid ]] && kill -CONT "$frozen_pid" 2>/dev/null || true
    for x in x x1 x2; do "$xvfb" stop "$work/$x" >/dev/null 2>&1 || true; done
    rm -f "$ini"
    rm -rf "$work"
}
trap cleanup EXIT
# A sanitizer build reports its findings before it ends, never a core dump.
ulimit -c 0
summary=

# --- none ---------------------------------------------------------------------
# A display number nobody serves.
missing=
for n in $(seq 170 220); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || { missing=:$n; break; }
done
[[ -n $missing ]] || { echo "FAIL: no free display number"; exit 1; }
for display in unset "$missing"; do
    set +e
    if [[ $display == unset ]]; then
        env -u DISPLAY "$program" "-$suffix" -123 >"$work/out.txt" 2>"$work/err.txt"
    else
        DISPLAY=$display "$program" "-$suffix" -123 >"$work/out.txt" 2>"$work/err.txt"
    fi
    code=$?
    set -e
    [[ $code == 1 ]] || { echo "FAIL: none ($display): exit code $code"; cat "$work/err.txt"; exit 1; }
    lines=$(wc -l <"$work/err.txt")
    [[ $lines == 1 && ! -s $work/out.txt ]] ||
        { echo "FAIL: none ($display): not one line"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
    grep -q '^Vorn_Estoque: no display to show the window on (' "$work/err.txt" ||
        { echo "FAIL: none ($display): unclear line"; cat "$work/err.txt"; exit 1; }
    summary+="none ($display): exit code 1, \"$(cat "$work/err.txt")\"; "
done
# Standard error a pipe whose reader has gone: a pipe with a writer and no
# reader left (the read-write end that made it closed again).
mkfifo "$work/broken"
exec {keep}<>"$work/broken" {broken}>"$work/broken"
exec {keep}<&-
set +e
env -u DISPLAY --default-signal=PIPE "$program" "-$suffix" -123 >"$work/out.txt" 2>&$broken
code=$?
set -e
exec {broken}>&-
[[ $code == 1 ]] || { echo "FAIL: none, standard error broken: exit code $code"; exit 1; }
summary+="none, standard error broken: exit code 1; "

# --- lost ---------------------------------------------------------------------
"$listener" tcp >"$work/silent.log" 2>&1 &
silent_pid=$!
for _ in $(seq 50); do grep -q '^listening' "$work/silent.log" && break; sleep 0.1; done
port=$(sed -n 's/^listening //p' "$work/silent.log")
[[ -n $port ]] || { echo "FAIL: no silent server"; cat "$work/silent.log"; exit 1; }
printf '[VORNBASE1]\nNOME_LOJA=Filial 1\nDATABASE=/srv/loja1.fdb\nSERVER=127.0.0.1\nPORT=%s\nUSER=u\nPASSWORD=Segredo-Do-Display-73\n' \
    "$port" >"$ini"
"$xvfb" start "$work/x" 1280x1024x24 >/dev/null
DISPLAY=$(cat "$work/x/display") "$program" "-$suffix" -123 >"$work/out.txt" 2>&1 &
pid=$!
DISPLAY=$(cat "$work/x/display") main_window >/dev/null ||
    { echo "FAIL: lost: the window did not appear"; cat "$work/out.txt"; exit 1; }
for _ in $(seq 100); do grep -q '^accepted' "$work/silent.log" && break; sleep 0.1; done
grep -q '^accepted' "$work/silent.log" || { echo "FAIL: lost: branch 1 never connected"; exit 1; }
sleep 2
# Killed, so that its connections break at one known moment; the files it
# would have removed are its display's own.
xpid=$(cat "$work/x/xvfb.pid")
xnumber=$(sed 's/^://' "$work/x/display")
kill -KILL "$xpid"
for _ in $(seq 100); do kill -0 "$xpid" 2>/dev/null || break; sleep 0.01; done
gone=$(now_ms)
rm -f "/tmp/.X$xnumber-lock" "/tmp/.X11-unix/X$xnumber"
ended=
while (($(now_ms) - gone < 5000)); do
    if ! kill -0 "$pid" 2>/dev/null; then ended=$(($(now_ms) - gone)); break; fi
    sleep 0.01
done
[[ -n $ended ]] || { echo "FAIL: lost: still running 5 s after the display went"; exit 1; }
await_end 1
[[ $code == 1 ]] || { echo "FAIL: lost: exit code $code"; cat "$work/out.txt"; exit 1; }
((ended < 1000)) || { echo "FAIL: lost: ended only $ended ms after the display went"; exit 1; }
grep -q 'X11 connection broke' "$work/out.txt" ||
    { echo "FAIL: lost: the toolkit's own report is missing"; cat "$work/out.txt"; exit 1; }
if grep -qF 'Segredo-Do-Display-73' "$work/out.txt"; then
    echo "FAIL: the program printed the password"; exit 1
fi
"$xvfb" stop "$work/x" >/dev/null
summary+="lost: exit code 1 after $ended ms; "

# --- frozen -------------------------------------------------------------------
kill "$silent_pid" 2>/dev/null || true
silent_pid=
# A loopback port nobody listens on: connecting there fails at once.
hold_closed_port "$listener" "$work/closed.log"
end_limit_ms=1000
# A sanitizer build is given longer before it is ended, for its exit-time
# leak scan.
if sanitizer_build "$program"; then end_limit_ms=10000; fi
"$xvfb" start "$work/x" 1280x1024x24 >/dev/null
export DISPLAY
DISPLAY=$(cat "$work/x/display")
for situation in idle box; do
    case $situation in
    idle) : >"$ini" ;; # no branch: the sweep is over at once, with no box
    box)
        printf '[VORNBASE1]\nNOME_LOJA=Filial 1\nDATABASE=/srv/loja1.fdb\nSERVER=127.0.0.1\nPORT=%s\nUSER=u\nPASSWORD=Segredo-Do-Display-73\n' \
            "$closed_port" >"$ini" ;;
    esac
    "${default_stops[@]}" "$program" "-$suffix" -123 >"$work/out.txt" 2>&1 &
    pid=$!
    [[ -n $(main_window) ]] || { echo "FAIL: frozen: $situation: the window did not appear"; cat "$work/out.txt"; exit 1; }
    if [[ $situation == box ]]; then
        timeout 30 xdotool search --sync --onlyvisible --name '^Error$' >/dev/null ||
            { echo "FAIL: frozen: no connection error box"; cat "$work/out.txt"; exit 1; }
    fi
    sleep 0.5 # drawn
    # No X client of the test's own may ask the frozen server anything: it
    # would wait as long as the program.
    frozen_pid=$(cat "$work/x/xvfb.pid")
    kill -STOP "$frozen_pid"
    sleep 0.2
    signal_and_time TERM "$end_limit_ms"
    kill -CONT "$frozen_pid"
    frozen_pid=
    [[ -n $ended ]] ||
        { echo "FAIL: frozen: $situation: still running $end_limit_ms ms after SIGTERM"; exit 1; }
    await_end 1
    [[ $code == 0 ]] || { echo "FAIL: frozen: $situation: exit code $code"; cat "$work/out.txt"; exit 1; }
    summary+="frozen: $situation: exit code 0 after $ended ms; "
done
"$xvfb" stop "$work/x" >/dev/null

# --- fits ---------------------------------------------------------------------
rm -f "$ini"
mkdir -p "$build/screenshots"
"$xvfb" start "$work/x" 1280x1024x24 >/dev/null
DISPLAY=$(cat "$work/x/display")
for scale in 1 2; do
    QT_SCALE_FACTOR=$scale "$program" "-$suffix" -123 >"$work/out.txt" 2>&1 &
    pid=$!
    window=$(main_window)
    [[ -n $window ]] || { echo "FAIL: fits: no window at scale $scale"; cat "$work/out.txt"; exit 1; }
    sleep 0.5 # drawn
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root "$build/screenshots/window-scale$scale.png"
    kill -TERM "$pid"
    await_end 50
    [[ $code == 0 ]] || { echo "FAIL: fits: scale $scale: exit code $code"; exit 1; }
    ((X >= 0 && Y >= 0 && X + WIDTH <= 1280 && Y + HEIGHT <= 1024)) ||
        { echo "FAIL: fits: scale $scale: window at $X,$Y, $WIDTH x $HEIGHT"; exit 1; }
    case $scale in
    1) [[ $WIDTH == 710 && $HEIGHT == 281 && $X == 285 && $Y == 371 ]] ||
        { echo "FAIL: fits: scale 1: window at $X,$Y, $WIDTH x $HEIGHT"; exit 1; } ;;
    2) [[ $WIDTH == 1280 && $HEIGHT == 562 && $X == 0 ]] ||
        { echo "FAIL: fits: scale 2: window at $X,$Y, $WIDTH x $HEIGHT"; exit 1; } ;;
    esac
    summary+="fits: scale $scale at $X,$Y, $WIDTH x $HEIGHT; "
done
# --- comings -------------------------------------------------------------------
"$xvfb" start "$work/x" 640x480x24 >/dev/null
display=$(cat "$work/x/display") comers=
for k in 1 2 3 4; do
    (refused=0
     for _ in $(seq 200); do
         DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 || refused=$((refused + 1))
     done
     echo "$refused" >"$work/refused.$k") &
    comers+=" $!"
done
# shellcheck disable=SC2086
wait $comers
"$xvfb" stop "$work/x" >/dev/null
refused=$(cat "$work"/refused.* | awk '{ n += $1 } END { print n + 0 }')
[[ $refused == 0 ]] || { echo "FAIL: comings: $refused of 800 connections refused"; exit 1; }
summary+="comings: 800 connections, none refused; "

# --- two -----------------------------------------------------------------------
for round in 1 2 3 4 5; do
    "$xvfb" start "$work/x1" 640x480x24 >/dev/null & first=$!
    "$xvfb" start "$work/x2" 640x480x24 >/dev/null & second=$!
    wait "$first" && wait "$second" || { echo "FAIL: two: round $round: a start failed"; exit 1; }
    one=$(cat "$work/x1/display") other=$(cat "$work/x2/display")
    [[ $one != "$other" ]] || { echo "FAIL: two: round $round: both starts got $one"; exit 1; }
    "$xvfb" stop "$work/x1" >/dev/null
    "$xvfb" stop "$work/x2" >/dev/null
done
summary+="two: five rounds, a display each; "
echo "$summary"
