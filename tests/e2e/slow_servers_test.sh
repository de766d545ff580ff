#!/usr/bin/env bash
# The real executable with branch 2 of three on a server that holds its
# visit, read as a screen reader reads it (AT-SPI on a session bus of the
# test's own); branches 1 and 3 are on the private Firebird server. The client
# library reads a firebird.conf of the test's own (FIREBIRD), whose
# ConnectionTimeout bounds reaching each server; the whole visit, once
# attached, is bounded by the larger of it and 180 s.
# quick, under the private X display:
#   after-fetch  a relay that goes silent once the server has answered the
#                fetch: branch 2's commit and detach are never answered. All
#                three rows come within seconds, no box, and F1 ends the
#                program at once with exit code 0.
#   slow query   a relay that holds every answer after the attachment 1.5 s
#                (timeout 3 s): branch 2's row comes after 4.5 s, past the
#                timeout, with no box, for the server answered.
#   trickling    a server that promises a long reply and sends one byte a
#                second, which no read timeout catches (timeout 3 s): the
#                connection error box comes at branch 2's turn (row 1 shown,
#                progress 1) once the timeout has passed, naming the server and
#                the timeout; after OK, branch 3's row comes.
#   silent       a server that accepts and never answers (timeout 3 s): the
#                same; the client's own connect timeout is the same setting,
#                so the box holds the client's text (the connection rejected,
#                or the network request not completed, as the client's
#                timeout meets it) or the program's, whichever gives up first.
#   silent, F1   the same with a minute's timeout: row 1 comes, the window
#                keeps answering while branch 2 waits, and F1 ends the
#                program at once with exit code 0.
# whole-visit, on an X display of its own (three minutes and more):
#   silent once attached  a relay that goes silent after the attachment
#                (timeout 3 s): no box at 3 s; the box comes once the
#                whole-visit limit of 180 s has passed, naming it.
#   slow_servers_test.sh quick|whole-visit <build dir> <xvfb fixture dir>
#                        <firebird fixture dir> <silent listener>
#                        <trickling server> <exchange relay>
set -euo pipefail
cases=$1 build=$2 xdir=$3 fbdir=$4 silent=$5 trickling=$6 relay=$7
source "$(dirname "$0")/common.sh"
xvfb=$(dirname "$0")/../../scripts/xvfb
unset FIREBIRD FIREBIRD_LOCK ISC_USER ISC_PASSWORD
use_firebird "$fbdir"

program=$build/app/Vorn_Estoque
suffix=e2e-slow-servers
ini=$build/app/FILIAIS-$suffix.ini
work=$(mktemp -d)
pid= peer_pid=
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true
    [[ -n $peer_pid ]] && kill "$peer_pid" 2>/dev/null || true
    a11y_stop
    "$xvfb" stop "$work/x" >/dev/null 2>&1 || true
    rm -f "$ini"
    rm -rf "$work"
}
trap cleanup EXIT
case $cases in
quick) use_display "$xdir" ;;
whole-visit)
    "$xvfb" start "$work/x" >/dev/null
    DISPLAY=$(cat "$work/x/display")
    export DISPLAY
    program_environment
    suffix=$suffix-whole ini=$build/app/FILIAIS-$suffix.ini ;;
*) echo "FAIL: no cases named $cases"; exit 1 ;;
esac
a11y_start "$work"

# Bounds. Under a sanitizer every step is slower and the exit-time leak scan
# comes on top.
slow=1 end_limit_ms=1000
if sanitizer_build "$program"; then slow=4 end_limit_ms=10000; fi

# What the grid shows for branches 1 and 3 (fixture databases b1 and b7,
# under the C locale's separators).
row1="Filial Um | 00123 | Café torrado e moído – 500 g | 1234.567"
row2="Filial Dois | 00123 | Chocolate “Noir” 70% – 4,99 € | 2.500"
row3="Filial Três | 00123 | Fósforo longo – caixa | -3.750"

# peer <program> [arguments...]: starts a fake server or relay, sets
# peer_port once it listens.
peer() {
    [[ -n $peer_pid ]] && { kill "$peer_pid" 2>/dev/null || true; wait "$peer_pid" 2>/dev/null || true; }
    # Emptied here, not only by the new peer's redirection, which may come
    # after the first look below: the last peer's port would be read.
    : >"$work/peer.log"
    "$@" >"$work/peer.log" 2>&1 &
    peer_pid=$!
    peer_port=
    for _ in $(seq 50); do
        peer_port=$(sed -n 's/^listening //p' "$work/peer.log")
        [[ -n $peer_port ]] && return
        sleep 0.1
    done
    echo "FAIL: $1 does not listen"; cat "$work/peer.log"; exit 1
}

# launch <ConnectionTimeout seconds>: the program over branches 1 and 3 on
# the private server and branch 2 on the peer; sets launched (ms).
launch() {
    local conf=$work/firebird-$1 n name db port
    mkdir -p "$conf"
    echo "ConnectionTimeout = $1" >"$conf/firebird.conf"
    ln -sf "$(ls /usr/lib/*/firebird/3.0/firebird.msg | head -n1)" "$conf/firebird.msg"
    : >"$ini"
    for n in 1 2 3; do
        case $n in
        1) name="Filial Um" db=b1 port=$FB_PORT ;;
        2) name="Filial Dois" db=b2 port=$peer_port ;;
        3) name="Filial Três" db=b7 port=$FB_PORT ;;
        esac
        printf '[VORNBASE%s]\nNOME_LOJA=%s\nDATABASE=%s\nSERVER=127.0.0.1\nPORT=%s\nUSER=%s\nPASSWORD=%s\n' \
            "$n" "$name" "$FB_DIR/data/$db.fdb" "$port" "$FB_USER" "$FB_PASSWORD" >>"$ini"
    done
    launched=$(now_ms)
    FIREBIRD=$conf LC_ALL=C.UTF-8 "$program" "-$suffix" -123 >"$work/out.txt" 2>&1 &
    pid=$!
    a11y_app "$pid" || { cat "$work/out.txt"; exit 1; }
}

# await <seconds> <description> <condition...>: reads the window until the
# condition holds; fails the test with what was read if it does not in time.
await() {
    local limit_ms=$(($1 * 1000 * slow)) what=$2 start
    shift 2
    start=$(now_ms)
    while true; do
        a11y_read
        "$@" && return
        if (($(now_ms) - start > limit_ms)); then
            echo "FAIL: $case_name: no $what within $((limit_ms / 1000)) s; the window shows:"
            printf '%s' "$A11Y_ROWS"
            echo "progress ${A11Y_PROGRESS:-none}; box: ${A11Y_BOX_TEXT:-none}"
            cat "$work/out.txt"
            exit 1
        fi
        sleep 0.1
    done
}
# shows <row...>: the grid holds these rows, the progress bar is at
# $progress and no box is open.
shows() { [[ $A11Y_ROWS == "$(printf '%s\n' "$@")"$'\n' && $A11Y_PROGRESS == "$progress" && -z $A11Y_BOX ]]; }
box_open() { [[ -n $A11Y_BOX && -n $A11Y_BOX_TEXT ]]; }
# row1_waits <seconds> <what>: row 1 comes, and the window still shows it
# alone, no box, <seconds> later, while branch 2 waits.
row1_waits() {
    progress=1
    await 10 "row 1" shows "$row1"
    sleep "$1"
    a11y_read
    shows "$row1" ||
        { echo "FAIL: $case_name: the window changed $2:"; printf '%s' "$A11Y_ROWS"; echo "box: ${A11Y_BOX_TEXT:-none}"; exit 1; }
}

# close_with_f1: F1 ends the program within the bound, with exit code 0.
close_with_f1() {
    local wid sent
    wid=$(main_window)
    xdotool windowfocus --sync "$wid"
    sent=$(now_ms)
    xdotool key F1
    await_end $((end_limit_ms / 100))
    [[ $code != running ]] || { echo "FAIL: $case_name: F1 left the program running"; exit 1; }
    [[ $code == 0 ]] || { echo "FAIL: $case_name: F1 ended the program with $code"; cat "$work/out.txt"; exit 1; }
    ended_ms=$(($(now_ms) - sent))
    if grep -qF -- "$FB_PASSWORD" "$work/out.txt"; then
        echo "FAIL: $case_name: the program printed the password"; exit 1
    fi
}

# box_at_turn <least ms> <text pattern...>: the box is branch 2's connection
# error box, open at its turn, and came once <least ms> had passed since the
# launch; OK then lets branch 3's row come.
box_at_turn() {
    local waited=$(($(now_ms) - launched)) least=$1 text
    shift
    progress=1
    [[ $A11Y_ROWS == "$row1"$'\n' && $A11Y_PROGRESS == 1 ]] || { echo "FAIL: $case_name: the box came out of turn:"; printf '%s' "$A11Y_ROWS"; echo "progress $A11Y_PROGRESS"; exit 1; }
    [[ $A11Y_BOX_TITLE == Error ]] || { echo "FAIL: $case_name: a box titled \"$A11Y_BOX_TITLE\""; exit 1; }
    for text in "$@"; do
        # shellcheck disable=SC2053
        [[ $A11Y_BOX_TEXT == $text ]] && break
        text=
    done
    [[ -n $text ]] || { echo "FAIL: $case_name: the box reads \"$A11Y_BOX_TEXT\""; exit 1; }
    ((waited >= least)) || { echo "FAIL: $case_name: the box came $waited ms after the launch, before the bound"; exit 1; }
    a11y_press "$(a11y_button "$A11Y_BOX" OK)"
    progress=10
    await 5 "row 3 after the box" shows "$row1" "$row3"
    box_ms=$waited
}

no_answer="Falha o conectar"$'\r\n'"No answer from the server \"127.0.0.1/%s\" within 3 seconds (the Firebird client's ConnectionTimeout)."
summary=

if [[ $cases == whole-visit ]]; then
    case_name="silent once attached"
    peer "$relay" "$FB_PORT" silent-after 4
    launch 3
    # Past the connect timeout, attached: no box.
    row1_waits 5 "at the connect timeout"
    grep -q '^silent after 4 exchanges$' "$work/peer.log" ||
        { echo "FAIL: $case_name: the relay withheld nothing after the attachment"; cat "$work/peer.log"; exit 1; }
    await 200 "box" box_open
    box_at_turn 180000 "Falha o conectar"$'\r\n'"The server \"127.0.0.1/$peer_port\" did not finish the visit within 180 seconds (the limit on a whole visit: the larger of the Firebird client's ConnectionTimeout and 180 seconds)."
    close_with_f1
    echo "$case_name: box at its turn $box_ms ms after the launch, F1 to exit $ended_ms ms"
    exit 0
fi

case_name=after-fetch
peer "$relay" "$FB_PORT" silent-after 7
launch 180
progress=10
await 5 "three rows" shows "$row1" "$row2" "$row3"
rows_ms=$(($(now_ms) - launched))
grep -q '^silent after 7 exchanges$' "$work/peer.log" ||
    { echo "FAIL: $case_name: the relay withheld nothing after the fetch"; cat "$work/peer.log"; exit 1; }
close_with_f1
summary+="$case_name: three rows $rows_ms ms after the launch, F1 to exit $ended_ms ms; "

case_name="slow query"
peer "$relay" "$FB_PORT" slow-after 4 1500
launch 3
progress=10
await 15 "three rows" shows "$row1" "$row2" "$row3"
rows_ms=$(($(now_ms) - launched))
((rows_ms >= 4500)) || { echo "FAIL: $case_name: the rows came $rows_ms ms after the launch: the relay held nothing"; exit 1; }
close_with_f1
summary+="$case_name: three rows $rows_ms ms after the launch, no box, F1 to exit $ended_ms ms; "

case_name=trickling
peer "$trickling"
launch 3
await 10 "box" box_open
# shellcheck disable=SC2059
box_at_turn 3000 "$(printf "$no_answer" "$peer_port")"
close_with_f1
summary+="$case_name: box at its turn $box_ms ms after the launch, F1 to exit $ended_ms ms; "

case_name=silent
peer "$silent" tcp
launch 3
await 10 "box" box_open
# shellcheck disable=SC2059
box_at_turn 3000 "$(printf "$no_answer" "$peer_port")" \
    "Falha o conectar"$'\r\n'"SQL Error: connection rejected by remote interface. Error Code: -923. *" \
    "Falha o conectar"$'\r\n'"SQL Error: Unable to complete network request to host \"127.0.0.1\". *"
close_with_f1
summary+="$case_name: box at its turn $box_ms ms after the launch, F1 to exit $ended_ms ms; "

case_name="silent, F1"
launch 60
row1_waits 1 "while branch 2 waited"
close_with_f1
summary+="$case_name: F1 to exit $ended_ms ms while branch 2 waited"
echo "$summary"
