#!/usr/bin/env bash
# Ending the real Vorn_Estoque.exe under Wine, on the X display Wine was
# started with (scripts/windows-test), as the release zip lays it out, started
# from a working folder that holds a fbclient25.dll of its own (which must
# never be loaded):
#   1. F1 while a branch's server accepts the connection and never answers,
#      20 times: the window is gone within 0.3 s, the process within 1 s,
#      exit code 0;
#   2. F1 after a finished sweep, 20 times: the same bounds;
#   3. taskkill without /F while idle, with the connection error box open and
#      with the standard error report open: exit code 0 within 1 s of it
#      (of its end: starting taskkill itself takes Wine a while);
#   4. a log-off (WM_QUERYENDSESSION, then WM_ENDSESSION, to each of the
#      program's top-level windows), idle and with the connection box open:
#      the log-off is allowed, exit code 0 within 1 s of its start.
# Every bound has Wine's own time to hide a window on Xvfb added (below).
# Times are from the key press or the request's end to the window gone and
# the process ended. VORN_STOP_RUNS changes the 20.
# First, the same F1 to a bare window of the same toolkit (bench/bare_window),
# for what Wine itself takes to close a window and end a Qt program.
#   stop_test.sh <wine64> <Vorn_Estoque.exe> <toolkit Firebird dir> <fixture dir> <build dir>
#                <vorn_stop_helper.exe> <unload marker dll> <bare window exe>
set -euo pipefail
wine64=$1 exe=$2 fbdir=$3 fixture=$4 build=$5 helper=$6 marker=$7 bare=$8
source "$(dirname "$0")/common.sh"
# The programs start from a working folder of their own.
helper=$(realpath "$helper") bare=$(realpath "$bare")
runs=${VORN_STOP_RUNS:-20}
[[ -n ${DISPLAY:-} ]] || { echo "FAIL: no X display for Wine (run through scripts/windows-test)"; exit 1; }
[[ -f $fixture/fixture.env ]] || { echo "FAIL: no Firebird test server ($fixture/fixture.env)"; exit 1; }
# shellcheck disable=SC1091
source "$fixture/fixture.env"
unset FIREBIRD FIREBIRD_LOCK
export LC_ALL=pt_BR.UTF-8

# A Wine session of its own (tests/windows/under_wine.sh says why).
wineserver=$(command -v wineserver || echo "$(dirname "$wine64")/wineserver")
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true

# Window gone after F1 or a request, process ended: the bounds, in ms, each
# with Wine's own part added, per window hidden (the main window, and before
# it any box open over it). On Windows there is no such part. It is what the
# bare window of section 0 takes on this machine now: its largest in ten
# runs. Wine runs without its window-manager mode here (scripts/windows-test):
# with it, on an Xvfb that has no manager, every hide would wait out Wine's
# 2000 ms for an acknowledgement that never comes ("wait_for_withdrawn_state
# ... wait timed out" under WINEDEBUG=+x11drv), whatever the program.
wine_hide_ms=0
set_bounds() {
    window_limit_ms=$((300 + wine_hide_ms))
    end_limit_ms=$((1000 + wine_hide_ms))
}
set_bounds

work=$(mktemp -d)
pid= listener= closed_holder=
cleanup() {
    [[ -n $pid ]] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
    [[ -n $listener ]] && { kill "$listener" 2>/dev/null || true; wait "$listener" 2>/dev/null || true; }
    [[ -n $closed_holder ]] && { kill "$closed_holder" 2>/dev/null || true; wait "$closed_holder" 2>/dev/null || true; }
    rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $((${EPOCHREALTIME/[.,]/} / 1000)); }
fail() { echo "FAIL: $*"; [[ -f $work/out.log ]] && cat "$work/out.log"; exit 1; }

program=$work/program
start_in=$work/atalho
mkdir -p "$program" "$start_in"
cp "$exe" "$fbdir/fbclient.dll" "$fbdir/firebird.msg" "$program/"
cp "$marker" "$start_in/fbclient25.dll"
ini=$program/FILIAIS-01.ini

# The silent server: accepts, never answers, for as long as the test may take.
"$wine64" "$helper" listen "Z:$work/silent.port" 900 >"$work/listener.log" 2>&1 &
listener=$!
for _ in $(seq 300); do [[ -s $work/silent.port ]] && break; sleep 0.1; done
silent_port=$(tr -d '\r\n' <"$work/silent.port" 2>/dev/null || true)
[[ $silent_port =~ ^[0-9]+$ ]] || fail "the silent server did not start"
accepted() { if [[ -f $work/silent.port.log ]]; then wc -l <"$work/silent.port.log"; else echo 0; fi; }

# A loopback port held without listening: connecting there fails at once.
"$wine64" "$helper" closed "Z:$work/closed.port" 900 >"$work/closed.log" 2>&1 &
closed_holder=$!
for _ in $(seq 300); do [[ -s $work/closed.port ]] && break; sleep 0.1; done
closed_port=$(tr -d '\r\n' <"$work/closed.port" 2>/dev/null || true)
[[ $closed_port =~ ^[0-9]+$ ]] || fail "the closed port was not held"

# branch <n> <port> <database>
branch() {
    printf '[VORNBASE%s]\nNOME_LOJA=Filial %s\nDATABASE=%s/data/%s.fdb\nSERVER=127.0.0.1\nPORT=%s\nUSER=%s\nPASSWORD=%s\n\n' \
        "$1" "$1" "$FB_DIR" "$3" "$2" "$FB_USER" "$FB_PASSWORD"
}

# Starts the program (or another one with its arguments) from the working
# folder, and waits for its window; sets $pid.
start_program() {
    local command=("$program/Vorn_Estoque.exe" -01 -123)
    [[ $# -eq 0 ]] || command=("$@")
    (cd "$start_in" && exec "$wine64" "${command[@]}") >"$work/out.log" 2>&1 &
    pid=$!
    [[ -n $(shown_window '^Estoque nas Filiais$') ]] || fail "the window did not appear"
}

# The sweep is through once the progress bar is full: its right end, under
# the title panel, is blue. Places are in the window's client area, not its X
# window, which holds the frame Wine draws.
await_full_progress() {
    local X Y WIDTH HEIGHT fill area
    area=$(client_area "$wine64" "$helper" 'Estoque nas Filiais') || fail "no client area"
    eval "$area"
    for _ in $(seq 150); do
        import -window root "$work/shot.png"
        fill=$(progress_grey "$work/shot.png")
        awk -v f="$fill" 'BEGIN { exit !(f > 0.2 && f < 0.9) }' && return 0
        sleep 0.2
    done
    fail "the sweep never finished (progress bar grey $fill)"
}

await_box() { # <title>
    [[ -n $(shown_window "^$1\$") ]] || fail "no box \"$1\""
}

# From $sent on, until the process has ended or 8 s have passed: $closed, the
# ms until the main window was gone, and $ended, until the process ended;
# then $code, its exit code.
measure_end() {
    closed= ended=
    while (($(now_ms) - sent < 8000)); do
        if ! kill -0 "$pid" 2>/dev/null; then ended=$(($(now_ms) - sent)); break; fi
        if [[ -z $closed ]] && ! xdotool search --onlyvisible --name '^Estoque nas Filiais$' >/dev/null 2>&1; then
            closed=$(($(now_ms) - sent))
        fi
        sleep 0.01
    done
    : "${closed:=$ended}"
    [[ -n $ended ]] || fail "$1: the program was still running 8 s later"
    set +e; wait "$pid"; code=$?; set -e
    pid=
    [[ $code -eq 0 ]] || fail "$1: exit code $code"
}

press_f1() {
    [[ -n $(focused_window '^Estoque nas Filiais$') ]] || fail "the window never got the focus"
    sent=$(now_ms)
    xdotool key F1
}

# Checks the bounds; adds the run's figures to the named list.
within_bounds() { # <what> <list variable> <window limit ms> <end limit ms>
    ((closed <= $3)) || fail "$1: the window was still there after $closed ms"
    ((ended <= $4)) || fail "$1: the process ended after $ended ms"
    printf -v "$2" '%s %s/%s' "${!2}" "$closed" "$ended"
}

stats() { # <list of window/end pairs>: the largest and the median of each
    local column figures n
    for column in 1 2; do
        figures=$(tr ' ' '\n' <<<"$1" | awk -F/ -v c=$column 'NF == 2 { print $c }' | sort -n)
        n=$(wc -l <<<"$figures")
        printf '%s max %d ms, median %d ms' "$([[ $column == 1 ]] && echo "window gone" || echo "; process ended")" \
            "$(tail -n 1 <<<"$figures")" "$(sed -n "$(((n + 1) / 2))p" <<<"$figures")"
    done
}

# --- 0. The lower bound: a bare window of the same toolkit ---------------------------
# Its figure is Wine's own part of the bounds below: ten runs give its
# largest.
bare_count=$((runs < 10 ? runs : 10))
bare_runs=
for run in $(seq "$bare_count"); do
    start_program "$bare" --f1
    sleep 0.5
    press_f1
    measure_end "bare window (run $run)"
    within_bounds "bare window (run $run)" bare_runs 8000 8000
done
echo "a bare Qt window under Wine, F1, $bare_count runs: $(stats "$bare_runs")"
bare_max=$(tr ' ' '\n' <<<"$bare_runs" | awk -F/ 'NF == 2 && $1 > m { m = $1 } END { print m + 0 }')
wine_hide_ms=$bare_max
set_bounds
echo "Wine's own part of each bound: $wine_hide_ms ms"

# --- 1. F1 while a branch's server never answers ----------------------------
{ branch 1 "$FB_PORT" b1; branch 2 "$silent_port" b2; } >"$ini"
silent_runs=
for run in $(seq "$runs"); do
    before=$(accepted)
    start_program
    for _ in $(seq 300); do (($(accepted) > before)) && break; sleep 0.05; done
    (($(accepted) > before)) || fail "the silent server never got the connection"
    sleep 0.3 # the client's first packet is on its way, or waiting for an answer
    press_f1
    measure_end "F1 with a silent server (run $run)"
    within_bounds "F1 with a silent server (run $run)" silent_runs "$window_limit_ms" "$end_limit_ms"
done
echo "F1 while a server never answers, $runs of $runs runs: $(stats "$silent_runs")"

# --- 2. F1 after a finished sweep ---------------------------------------------
branch 1 "$FB_PORT" b1 >"$ini"
finished_runs=
for run in $(seq "$runs"); do
    start_program
    await_full_progress
    press_f1
    measure_end "F1 after the sweep (run $run)"
    within_bounds "F1 after the sweep (run $run)" finished_runs "$window_limit_ms" "$end_limit_ms"
done
echo "F1 after a finished sweep, $runs of $runs runs: $(stats "$finished_runs")"

# --- 3. and 4. taskkill without /F, log-off -----------------------------------
prepare() { # <situation>
    rm -rf "$ini"
    case $1 in
    idle) branch 1 "$FB_PORT" b1 >"$ini" ;;
    box) { branch 1 "$closed_port" b1; branch 2 "$FB_PORT" b2; } >"$ini" ;;
    report) mkdir "$ini" ;; # a folder of its name: "Unable to open file"
    esac
}
reach() { # <situation>
    case $1 in
    idle) await_full_progress ;;
    box) await_box Error ;;
    report) await_box 'Vorn_Estoque\.exe' ;;
    esac
}

# With a box open, Wine hides two windows.
limit_for() { # <situation>
    if [[ $1 == idle ]]; then echo "$end_limit_ms"; else echo $((end_limit_ms + wine_hide_ms)); fi
}

summary=
for situation in idle box report; do
    prepare "$situation"
    start_program
    reach "$situation"
    asked=$(now_ms)
    "$wine64" taskkill /IM Vorn_Estoque.exe >"$work/taskkill.log" 2>&1 ||
        fail "taskkill ($situation): $(cat "$work/taskkill.log")"
    sent=$(now_ms)
    measure_end "taskkill ($situation)"
    ((ended <= $(limit_for "$situation"))) || fail "taskkill ($situation): the process ended after $ended ms"
    summary+="taskkill $situation: taskkill itself $((sent - asked)) ms, then window gone after $closed ms, exit code 0 after $ended ms; "
done
for situation in idle box; do
    prepare "$situation"
    start_program
    reach "$situation"
    # The helper's start: it returns only once the program has handled
    # WM_ENDSESSION, which is when the system may end the session.
    sent=$(now_ms)
    "$wine64" "$helper" logoff 'Estoque nas Filiais' >"$work/logoff.log" 2>&1 ||
        fail "log-off ($situation): $(cat "$work/logoff.log")"
    answered=$(now_ms)
    grep -q 'log-off allowed' "$work/logoff.log" || fail "log-off ($situation): $(cat "$work/logoff.log")"
    measure_end "log-off ($situation)"
    ((ended <= $(limit_for "$situation"))) || fail "log-off ($situation): the process ended after $ended ms"
    summary+="log-off $situation: $(tr -d '\r\n' <"$work/logoff.log"), the helper done after $((answered - sent)) ms, exit code 0 after $ended ms; "
done
echo "$summary"

# Never loaded from the working folder, in any of those runs.
[[ ! -e $start_in/fbclient25.dll.loaded ]] ||
    fail "fbclient25.dll was loaded from the working folder"
[[ -e $program/fbclient.dll ]] || fail "fbclient.dll beside the program went away"
echo "fbclient25.dll in the working folder: never loaded"
