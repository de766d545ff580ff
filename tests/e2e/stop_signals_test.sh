#!/usr/bin/env bash
# Stop signals to the real executable, under a private X display, after the
# Firebird client has contacted a branch of the private server (from then on
# the client has handlers of its own for SIGINT and SIGTERM, which only shut
# its connections down). SIGTERM, SIGINT and SIGHUP each end the program
# within a second with exit code 0, whether it is idle after its sweep or has
# a connection error box open in the middle of the sweep; the sweep starts no
# visit after the signal (all of them start when it starts), and no
# connection is shut down under the program. The same with the application's
# standard error report open. Started with SIGINT and SIGHUP ignored (as
# under nohup, or by a shell's `&`), the program keeps them ignored and still
# ends on SIGTERM. Started with no room left for a new thread once its stop
# watcher and deadline exist (an address-space limit), SIGTERM ends it within
# a second all the same.
#   stop_signals_test.sh <build dir> <xvfb fixture dir> <firebird fixture dir>
#                        <silent listener>
set -euo pipefail
build=$1 xdir=$2 fbdir=$3 listener=$4
source "$(dirname "$0")/common.sh"
use_display "$xdir"
# The program must read the system's client configuration, not a server's.
unset FIREBIRD FIREBIRD_LOCK ISC_USER ISC_PASSWORD
use_firebird "$fbdir"

program=$build/app/Vorn_Estoque
suffix=e2e-stop-signals
ini=$build/app/FILIAIS-$suffix.ini
work=$(mktemp -d)
db=$work/stop.fdb
pid= closed_pid=
remove_ini() { if [[ -d $ini ]]; then rmdir "$ini"; else rm -f "$ini"; fi; }
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true
    [[ -n $closed_pid ]] && kill "$closed_pid" 2>/dev/null || true
    remove_ini
    drop_database "$db" "$work"
    rm -rf "$work"
}
trap cleanup EXIT

# Every attachment the program makes is counted.
counting_database "$db" "$work" Produto
# The count once it has stopped moving: an attachment the program asked for
# before it ended may reach the server's trigger a little later, and must be
# counted for the run it belongs to (up to 10 s).
settled_visits() {
    local last now
    last=$(visits)
    for _ in $(seq 20); do
        sleep 0.5
        now=$(visits)
        [[ $now == "$last" ]] && break
        last=$now
    done
    echo "$last"
}

# A loopback port nobody listens on: connecting there fails at once.
hold_closed_port "$listener" "$work/closed.log"

branch() { # <number> <port>
    printf '[VORNBASE%s]\nNOME_LOJA=Filial %s\nDATABASE=%s\nSERVER=127.0.0.1\nPORT=%s\nUSER=%s\nPASSWORD=%s\n' \
        "$1" "$1" "$db" "$2" "$FB_USER" "$FB_PASSWORD"
}

# The signal numbers the process blocks (SigBlk) or handles (SigCgt), from
# one of its /proc status files.
has_bits() { # <status file> <field> <signal numbers...>
    local file=$1 field=$2 hex mask
    shift 2
    hex=$(sed -n "s/^$field:[[:space:]]*//p" "$file" 2>/dev/null) || return 1
    [[ $hex =~ ^[0-9a-f]+$ ]] || return 1
    mask=$((16#$hex))
    for s in "$@"; do (( (mask >> (s - 1)) & 1 )) || return 1; done
}

# Situations: idle, the window after a sweep over one branch; box, a
# connection error box open for branch 2 of ten (1 and 3 to 10 reachable);
# report, the standard error report open over the window (a folder named like
# the configuration file makes reading it fail, so no branch is contacted).
prepare() { # <situation>
    remove_ini
    case $1 in
    idle) branch 1 "$FB_PORT" >"$ini" ;;
    box)
        { branch 1 "$FB_PORT"; branch 2 "$closed_port"
          for n in $(seq 3 10); do branch "$n" "$FB_PORT"; done; } >"$ini" ;;
    report) mkdir "$ini" ;;
    esac
}
# The visits a situation may count, before and after the signal: every
# configured branch is visited at once when the sweep starts, so with the box
# open branch 1 has been, and visits already under way may still arrive, but
# none beyond the nine reachable branches.
visit_bounds() {
    case $1 in
    idle) echo "1 1" ;;
    box) echo "1 9" ;;
    report) echo "0 0" ;;
    esac
}

# Waits until the situation is reached; where a branch is contacted, until the
# client library has connected (its handlers are installed).
reach() { # <situation>
    local ok=0
    if [[ $1 != report ]]; then
        for _ in $(seq 100); do
            if has_bits "/proc/$pid/status" SigCgt 2 15 2>/dev/null; then ok=1; break; fi
            sleep 0.05
        done
        ((ok)) || { echo "FAIL: $1: the client library never connected"; cat "$work/out.txt"; exit 1; }
    fi
    case $1 in
    idle) sleep 0.5 ;; # the rest of the sweep: nine branches without a database
    box)
        timeout 30 xdotool search --sync --onlyvisible --name '^Error$' >/dev/null ||
            { echo "FAIL: box: no connection error box"; exit 1; } ;;
    report)
        timeout 30 xdotool search --sync --onlyvisible --name '^Vorn_Estoque\.exe$' >/dev/null ||
            { echo "FAIL: report: no standard error report"; exit 1; } ;;
    esac
    # Every thread, the client's among them, keeps the signals blocked.
    for status in /proc/"$pid"/task/*/status; do
        has_bits "$status" SigBlk 1 2 15 2>/dev/null || [[ ! -e $status ]] ||
            { echo "FAIL: $1: a thread takes stop signals ($status)"; grep Sig "$status"; exit 1; }
    done
}

# The window closes within a second, and the process ends within a second
# too. Under a sanitizer both take longer: every step of the close is
# instrumented (on a busy machine the window alone has taken over a second),
# and the exit-time leak scan comes on top.
close_limit_ms=1000 end_limit_ms=1000
if sanitizer_build "$program"; then close_limit_ms=5000 end_limit_ms=10000; fi

base=0
summary=
for situation in idle box report ignored; do
    signals="TERM INT HUP"
    [[ $situation == ignored ]] && signals=TERM
    for signal in $signals; do
        base=$(settled_visits)
        if [[ $situation == ignored ]]; then
            prepare idle
            env --default-signal=TERM --ignore-signal=INT,HUP \
                "$program" "-$suffix" -123 >"$work/out.txt" 2>&1 &
            pid=$!
            [[ -n $(main_window) ]] || { echo "FAIL: the window did not appear"; cat "$work/out.txt"; exit 1; }
            reach idle
            # SIGINT and SIGHUP change nothing, now nor later.
            for ignored in INT HUP; do
                kill -"$ignored" "$pid"
                sleep 0.3
                xdotool search --onlyvisible --name '^Estoque nas Filiais$' >/dev/null ||
                    { echo "FAIL: ignored: SIG$ignored, ignored at the start, closed the window"; exit 1; }
            done
            sleep $((end_limit_ms / 1000 + 1))
            kill -0 "$pid" 2>/dev/null ||
                { echo "FAIL: ignored: SIGINT or SIGHUP, ignored at the start, ended the program"; exit 1; }
            situation_visits=idle
        else
            prepare "$situation"
            "${default_stops[@]}" "$program" "-$suffix" -123 >"$work/out.txt" 2>&1 &
            pid=$!
            situation_visits=$situation
            [[ -n $(main_window) ]] || { echo "FAIL: the window did not appear"; cat "$work/out.txt"; exit 1; }
            reach "$situation"
        fi
        seen=$(($(visits) - base))
        sent=$(now_ms)
        kill -"$signal" "$pid"
        # Until the program has ended or the limit has passed: when did the
        # window go, when did the process end.
        closed= ended=
        while (($(now_ms) - sent < end_limit_ms)); do
            if ! kill -0 "$pid" 2>/dev/null; then ended=$(($(now_ms) - sent)); break; fi
            if [[ -z $closed ]] && ! xdotool search --onlyvisible --name '^Estoque nas Filiais$' >/dev/null; then
                closed=$(($(now_ms) - sent))
            fi
            sleep 0.02
        done
        : "${closed:=$ended}"
        [[ -n $closed && $closed -le $close_limit_ms ]] ||
            { echo "FAIL: $situation: SIG$signal left the window open (gone after ${closed:-no} ms, limit $close_limit_ms ms)"; exit 1; }
        [[ -n $ended ]] || { echo "FAIL: $situation: SIG$signal left the program running (limit $end_limit_ms ms)"; exit 1; }
        await_end 1
        [[ $code == 0 ]] || { echo "FAIL: $situation: SIG$signal ended the program with $code"; cat "$work/out.txt"; exit 1; }
        after=$(($(settled_visits) - base))
        read -r least most < <(visit_bounds "$situation_visits")
        ((least <= seen && seen <= after && after <= most)) ||
            { echo "FAIL: $situation: SIG$signal: $seen branches visited before, $after after"; exit 1; }
        if grep -qi 'shutdown' "$work/out.txt"; then
            echo "FAIL: $situation: SIG$signal shut a connection down"; cat "$work/out.txt"; exit 1
        fi
        if grep -qF -- "$FB_PASSWORD" "$work/out.txt"; then
            echo "FAIL: the program printed the password"; exit 1
        fi
        summary+="$situation/SIG$signal: window gone after $closed ms, exit code 0 after $ended ms; "
    done
done
# --- No room for a new thread -------------------------------------------------
# Every new thread reserves its whole stack, set to 4 GiB here: the limit
# leaves room for the two threads a stop needs, made first thing, and no
# third. The room is measured from a run without the limit (its size less
# its threads' stacks). Not under a sanitizer, whose shadow memory alone is
# far beyond any such limit.
stack_kib=4194304
thread_bytes=$(((stack_kib + 4) * 1024)) # the stack and its guard page
status_value() { sed -n "s/^$2:[[:space:]]*\([0-9]*\).*/\1/p" "/proc/$1/status"; }
# The thread stacks <pid> has mapped: the mappings of a stack's size. Counted
# from the mappings, not the threads: a thread that has ended keeps its stack
# mapped until the C library reclaims it at the next thread's start.
thread_stacks() {
    local range count=0
    while read -r range _; do
        (($((16#${range#*-})) - $((16#${range%-*})) >= stack_kib * 1024)) && count=$((count + 1))
    done <"/proc/$1/maps"
    echo "$count"
}
if sanitizer_build "$program"; then
    summary+="no room for a thread: not under a sanitizer"
else
    prepare idle
    (ulimit -s "$stack_kib"; MALLOC_ARENA_MAX=1 exec "${default_stops[@]}" "$program" "-$suffix" -123) \
        >"$work/out.txt" 2>&1 &
    pid=$!
    [[ -n $(main_window) ]] || { echo "FAIL: no room: the window did not appear"; cat "$work/out.txt"; exit 1; }
    reach idle
    size_kib=$(status_value "$pid" VmSize) stacks=$(thread_stacks "$pid")
    kill -KILL "$pid"; wait "$pid" 2>/dev/null || true; pid=
    base_bytes=$((size_kib * 1024 - stacks * thread_bytes))
    limit_kib=$(((base_bytes + 2 * thread_bytes + 1024 * 1024 * 1024) / 1024))
    (ulimit -s "$stack_kib"; ulimit -v "$limit_kib"
     MALLOC_ARENA_MAX=1 exec "${default_stops[@]}" "$program" "-$suffix" -123) >"$work/out.txt" 2>&1 &
    pid=$!
    # Until start-up has made what it could.
    last=
    for _ in $(seq 30); do
        sleep 0.2
        now=$(status_value "$pid" Threads)
        [[ -n $now && $now == "$last" ]] && break
        last=$now
    done
    kill -0 "$pid" 2>/dev/null || { echo "FAIL: no room: the program ended by itself"; cat "$work/out.txt"; exit 1; }
    [[ $last == 3 ]] || { echo "FAIL: no room: the limit left $last threads, not the 3 a stop needs"; exit 1; }
    signal_and_time TERM 1000
    [[ -n $ended ]] || { echo "FAIL: no room: still running 1000 ms after SIGTERM"; cat "$work/out.txt"; exit 1; }
    await_end 1
    [[ $code == 0 ]] || { echo "FAIL: no room: SIGTERM ended the program with $code"; cat "$work/out.txt"; exit 1; }
    summary+="no room for a thread: exit code 0 after $ended ms"
fi
echo "$summary"
