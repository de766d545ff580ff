#!/usr/bin/env bash
# The real Vorn_Estoque.exe under Wine, on the X display Wine was started
# with (scripts/windows-test), as the release zip lays it out:
#   1. with fbclient.dll and firebird.msg beside it and ten branches on the
#      private Linux server: the window appears, the progress bar fills, rows
#      are drawn (a picture of the window is kept as
#      <build>/windows-window.png), F1 ends it with exit code 0;
#   2. without the client library and two configured branches: two error
#      boxes, one per branch, then F1 and exit code 0;
#   3. with a firebird.conf beside fbclient.dll that sets ConnectionTimeout
#      to a few seconds, and branch 2 of three on a server that promises a
#      long reply and sends one byte a second (which no read timeout of the
#      client catches): the connection error box comes at branch 2's turn
#      once that bound has passed, its text (copied with Ctrl+C) naming the
#      server and the bound; after OK the progress bar fills and the grid
#      (copied cell by cell) holds branches 1 and 3; F1, exit code 0.
#   program_test.sh <wine64> <Vorn_Estoque.exe> <toolkit Firebird dir> <fixture dir> <build dir>
#                   <vorn_stop_helper.exe> <trickling_server.exe>
set -euo pipefail
wine64=$1 exe=$2 fbdir=$3 fixture=$4 build=$5 helper=$6 trickling=$7
source "$(dirname "$0")/common.sh"
[[ -n ${DISPLAY:-} ]] || { echo "FAIL: no X display for Wine (run through scripts/windows-test)"; exit 1; }
[[ -f $fixture/fixture.env ]] || { echo "FAIL: no Firebird test server ($fixture/fixture.env)"; exit 1; }
# shellcheck disable=SC1091
source "$fixture/fixture.env"
unset FIREBIRD FIREBIRD_LOCK

# A Wine session of its own, begun in the locale of the runs below
# (tests/windows/under_wine.sh says why).
wineserver=$(command -v wineserver || echo "$(dirname "$wine64")/wineserver")
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true

work=$(mktemp -d)
pid=
trickler=
cleanup() {
    [[ -n $pid ]] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
    [[ -n $trickler ]] && { kill "$trickler" 2>/dev/null || true; wait "$trickler" 2>/dev/null || true; }
    rm -rf "$work"
}
trap cleanup EXIT

# branch <n> <name> <database> [<server> <port>]: on the private server unless
# another is given.
branch() {
    printf '[VORNBASE%s]\nNOME_LOJA=%s\nDATABASE=%s/data/%s.fdb\nSERVER=%s\nPORT=%s\nUSER=%s\nPASSWORD=%s\n\n' \
        "$1" "$2" "$FB_DIR" "$3" "${4:-localhost}" "${5:-$FB_PORT}" "$FB_USER" "$FB_PASSWORD"
}

# Waits up to $1 tenths of a second for the program to end; sets $code.
await_end() {
    for _ in $(seq "$1"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then code=running; return; fi
    set +e; wait "$pid"; code=$?; set -e
    pid=
}

main_window() { shown_window '^Estoque nas Filiais$'; }

# Starts the program in $work/$1 as a till would (-01 -123, Brazilian
# locale), logging to $work/$1.log; sets $pid.
launch() {
    (cd "$work/$1" && LC_ALL=pt_BR.UTF-8 exec "$wine64" Vorn_Estoque.exe -01 -123) >"$work/$1.log" 2>&1 &
    pid=$!
}

# Launches the program in $work/$1 and waits for its window; sets $pid and,
# from the window's client area, X, Y, WIDTH and HEIGHT. Places are in the
# client area, not the window's X window, which holds the frame Wine draws
# (its caption buttons in a font the fresh prefix lacks); the picture is of
# the client area too, as on Linux.
launch_window() {
    launch "$1"
    [[ -n $(main_window) ]] || { echo "FAIL: the window did not appear"; cat "$work/$1.log"; exit 1; }
    local client
    client=$(client_area "$wine64" "$helper" 'Estoque nas Filiais') ||
        { echo "FAIL: no client area for the window"; exit 1; }
    eval "$client"
}

# Presses OK in the error box that has the focus (Wine may have replaced the
# one found first) and waits for it to go.
dismiss_box() {
    local box
    box=$(focused_window '^Error$')
    [[ -n $box ]] || { echo "FAIL: the box never got the focus"; exit 1; }
    xdotool key Return
    for _ in $(seq 100); do
        grep -qx "$box" <<<"$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null)" || break
        sleep 0.1
    done
}

press_f1_and_expect_exit_0() {
    type_into '^Estoque nas Filiais$' F1 || { echo "FAIL: the window never got the focus"; exit 1; }
    await_end 300
    [[ $code != running ]] || { echo "FAIL: F1 did not close the window"; exit 1; }
    [[ $code -eq 0 ]] || { echo "FAIL: exit code $code"; exit 1; }
}

# --- 1. With the client library: rows, picture, F1 ---------------------------
mkdir -p "$work/with"
cp "$exe" "$fbdir/fbclient.dll" "$fbdir/firebird.msg" "$work/with/"
{
    branch 1 'Matriz – São Paulo' b1
    branch 2 'Filial Nº 7 – Avenida Brigadeiro Faria Lima' b2
    branch 3 'Conveniência 24h – Jundiaí' b3
    branch 4 'Depósito Ribeirão Preto' b4
    branch 5 'Loja “Água Branca”' b5
    branch 6 'Filial Jundiaí' b6
    branch 7 'Quiosque € Shopping Iguatemi' b7
    branch 8 'Filial Florianópolis' b8
    branch 9 'Loja São José dos Campos' b9
    branch 10 'Loja Antiga (legado) – Itaú' legacy
} >"$work/with/FILIAIS-01.ini"
launch_window with
# The sweep is through once the progress bar is full: its right end, under
# the title panel, is blue (neither the white of an empty bar nor the black
# of a window not painted yet), and the rows below the first (the current
# one, drawn white on blue) show text on white.
done_yet() {
    fill=$(progress_grey "$work/shot.png")
    ink=$(convert "$work/shot.png" -crop "500x50+$((X + 20))+$((Y + 100))" -colorspace gray \
          -threshold 50% -format '%[fx:mean]' info:)
    awk -v f="$fill" -v i="$ink" 'BEGIN { exit !(f > 0.2 && f < 0.9 && i > 0.5 && i < 0.98) }'
}
for _ in $(seq 150); do
    import -window root "$work/shot.png"
    done_yet && break
    sleep 0.2
done
done_yet || {
    cp "$work/shot.png" "$build/windows-window-failed.png"
    echo "FAIL: no full progress bar and rows (grey $fill, white share $ink; picture in $build/windows-window-failed.png)"
    exit 1
}
sleep 0.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$build/windows-window.png"
if xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1; then
    echo "FAIL: an error box appeared over the ten branches"; exit 1
fi
press_f1_and_expect_exit_0
echo "with the client: window shown, progress bar full, rows drawn, F1 ended it with exit code 0"

# --- 2. Without the client library: one box per configured branch -----------
mkdir -p "$work/without"
cp "$exe" "$work/without/"
{ branch 3 'Filial Três' b1; branch 8 'Filial Oito' b2; } >"$work/without/FILIAIS-01.ini"
launch without
boxes=0
for _ in $(seq 600); do
    box=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -n1 || true)
    if [[ -n $box ]]; then
        boxes=$((boxes + 1))
        [[ $boxes -eq 1 ]] && import -window root "$work/box.png"
        dismiss_box
        sleep 1
        continue
    fi
    # The sweep is over once the window shows and no box follows within 3 s.
    if [[ $boxes -ge 2 ]]; then
        sleep 3
        xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1 || break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[[ $boxes -eq 2 ]] || { echo "FAIL: $boxes error boxes for two branches without the client"; exit 1; }
[[ -n $(main_window) ]] || { echo "FAIL: the window did not stay"; exit 1; }
press_f1_and_expect_exit_0
echo "without the client: two error boxes, one per branch; F1 ended it with exit code 0"

# --- 3. A server too slow ever to finish: the visit's own bound ---------------
# The client reads the firebird.conf beside it: its ConnectionTimeout is the
# bound of every visit. A few seconds, so that Wine's slower start still
# leaves branches 1 and 3 well inside it.
bound=5
mkdir -p "$work/slow"
cp "$exe" "$fbdir/fbclient.dll" "$fbdir/firebird.msg" "$work/slow/"
printf 'ConnectionTimeout = %s\n' "$bound" >"$work/slow/firebird.conf"
"$wine64" "$trickling" >"$work/trickling.log" 2>&1 &
trickler=$!
slow_port=
for _ in $(seq 300); do
    slow_port=$(tr -d '\r' <"$work/trickling.log" | sed -n 's/^listening //p')
    [[ -n $slow_port ]] && break
    sleep 0.1
done
[[ -n $slow_port ]] || { echo "FAIL: the trickling server does not listen"; cat "$work/trickling.log"; exit 1; }
{
    branch 1 'Filial Um' b1
    branch 2 'Filial Dois' b2 127.0.0.1 "$slow_port"
    branch 3 'Filial Três' b7
} >"$work/slow/FILIAIS-01.ini"

# copied <title pattern> <key...>: what the window of that title puts on the
# clipboard when the keys, then Ctrl+C, are typed into it, as a user copies
# it to paste elsewhere, with \n line ends. It runs in $(...): its failures
# go to stderr.
copied() {
    local title=$1 text=
    shift
    "$wine64" "$helper" clipboard clear >/dev/null 2>&1 || { echo "FAIL: cannot empty the clipboard" >&2; exit 1; }
    [[ -n $(focused_window "$title") ]] || { echo "FAIL: \"$title\" never got the focus" >&2; exit 1; }
    [[ $# -eq 0 ]] || xdotool key "$@"
    xdotool key ctrl+c
    for _ in $(seq 50); do
        text=$("$wine64" "$helper" clipboard 2>/dev/null | tr -d '\r')
        [[ -n $text ]] && break
        sleep 0.1
    done
    [[ -n $text ]] || { echo "FAIL: Ctrl+C in \"$title\" copied nothing" >&2; exit 1; }
    printf '%s' "$text"
}

launched=$(date +%s%N)
launch_window slow
# Without a bound of its own the visit lasts as long as the server trickles
# (a day for the 1 MiB it promises): the box never comes.
limit=$((bound + 30))
[[ -n $(shown_window '^Error$' $((limit * 10))) ]] ||
    { echo "FAIL: no box within $limit s of the launch while branch 2's server trickled"; exit 1; }
waited_ms=$((($(date +%s%N) - launched) / 1000000))
((waited_ms >= bound * 1000)) ||
    { echo "FAIL: the box came $waited_ms ms after the launch, before the bound of $bound s"; exit 1; }
grep -q '^accepted' "$work/trickling.log" ||
    { echo "FAIL: branch 2 never reached the trickling server"; exit 1; }
# At branch 2's turn: branch 3's visit has long ended, but its row waits,
# so the progress bar is not full.
import -window root "$work/slow-box.png"
fill=$(progress_grey "$work/slow-box.png")
awk -v f="$fill" 'BEGIN { exit !(f > 0.9) }' || {
    cp "$work/slow-box.png" "$build/windows-slow-box-failed.png"
    echo "FAIL: the box came out of turn: the progress bar is not empty at its end (grey $fill; picture in $build/windows-slow-box-failed.png)"
    exit 1
}
text=$(copied '^Error$')
expected="Falha o conectar"$'\n'"No answer from the server \"127.0.0.1/$slow_port\" within $bound seconds (the Firebird client's ConnectionTimeout)."
[[ $text == *$'\nError\n'* && $text == *$'\n'"$expected"$'\n'* ]] ||
    { echo "FAIL: the box reads:"; echo "$text"; echo "instead of:"; echo "$expected"; exit 1; }
dismiss_box
# Branch 3's row comes after OK: the bar fills.
for _ in $(seq 100); do
    import -window root "$work/shot.png"
    fill=$(progress_grey "$work/shot.png")
    awk -v f="$fill" 'BEGIN { exit !(f > 0.2 && f < 0.9) }' && break
    sleep 0.1
done
awk -v f="$fill" 'BEGIN { exit !(f > 0.2 && f < 0.9) }' ||
    { echo "FAIL: the progress bar did not fill after OK (grey $fill)"; exit 1; }
if xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1; then
    echo "FAIL: another box after branch 2's"; exit 1
fi
# The grid, read cell by cell: the first row, the last row's stock and name,
# the row above the last.
first=$(copied '^Estoque nas Filiais$' ctrl+Home)
last_stock=$(copied '^Estoque nas Filiais$' ctrl+End)
last=$(copied '^Estoque nas Filiais$' Home)
above_last=$(copied '^Estoque nas Filiais$' Up)
[[ $first == 'Filial Um' && $last == 'Filial Três' && $last_stock == '-3,750' && $above_last == 'Filial Um' ]] ||
    { echo "FAIL: the grid holds \"$first\" first, \"$last\" (stock \"$last_stock\") last, \"$above_last\" above it, instead of branches 1 and 3"; exit 1; }
press_f1_and_expect_exit_0
echo "a trickling server: the box $waited_ms ms after the launch (bound $bound s) at branch 2's turn, naming the server and the bound; then branch 3's row, the progress bar full; F1 ended it with exit code 0"
