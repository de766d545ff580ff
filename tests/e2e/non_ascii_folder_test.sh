#!/usr/bin/env bash
# The real executable in a folder whose name is not ASCII ("Área de Trabalho",
# as a Portuguese desktop is called), with its configuration file beside it,
# under the C locale (LC_ALL=C, then LANG=C alone) on the private X display:
# its branch attaches to the private server as under any other locale, with
# no connection error box, and F1 ends it with exit code 0. The database's
# own path has accents too: under the C locale the client library converts
# it through the locale, which the program gives a character set that can
# hold them.
#
# The branch's database is one of this test's own whose ON CONNECT trigger
# counts the attachments whose client process is Vorn_Estoque: a count of one
# per run proves the attachment reached the server.
#   non_ascii_folder_test.sh <build dir> <xvfb fixture dir> <firebird fixture dir>
set -euo pipefail
build=$1 xdir=$2 fbdir=$3
source "$(dirname "$0")/common.sh"
use_display "$xdir"
# The program must read the system's client configuration, not a server's.
unset FIREBIRD FIREBIRD_LOCK ISC_USER ISC_PASSWORD
use_firebird "$fbdir"

work=$(mktemp -d)
folder="$work/Área de Trabalho/Estoque"
program=$folder/Vorn_Estoque
suffix=e2e-pasta
db="$work/Filial São/pasta.fdb"
pid=
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true
    drop_database "$db" "$work"
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$folder" "$(dirname "$db")"
cp "$build/app/Vorn_Estoque" "$program"
counting_database "$db" "$work" 'Produto da pasta'
printf '[VORNBASE1]\nNOME_LOJA=Filial da pasta\nDATABASE=%s\nSERVER=localhost\nPORT=%s\nUSER=%s\nPASSWORD=%s\n' \
    "$db" "$FB_PORT" "$FB_USER" "$FB_PASSWORD" >"$folder/FILIAIS-$suffix.ini"

# run <description> <env arguments...>: one run under that locale.
run() {
    local description=$1 before seen box
    shift
    before=$(visits)
    env "$@" "$program" "-$suffix" -123 >"$work/out.txt" 2>&1 &
    pid=$!
    wid=$(main_window)
    [[ -n $wid ]] || { echo "FAIL ($description): the window did not appear"; cat "$work/out.txt"; exit 1; }
    seen=$before
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        seen=$(visits)
        ((seen > before)) && break
        sleep 0.05
    done
    # A failed attachment never reaches the server: its box comes instead.
    box=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -n1 || true)
    if ((seen != before + 1)) || [[ -n $box ]]; then
        [[ -n $box ]] && box=", and a connection error box is open"
        echo "FAIL ($description): $((seen - before)) attachments reached the server$box"
        cat "$work/out.txt"
        exit 1
    fi
    xdotool windowfocus --sync "$wid"
    xdotool key F1
    await_end 100
    [[ $code != running ]] || { echo "FAIL ($description): F1 did not end the program"; exit 1; }
    [[ $code -eq 0 ]] || { echo "FAIL ($description): exit code $code"; cat "$work/out.txt"; exit 1; }
    if grep -qF -- "$FB_PASSWORD" "$work/out.txt"; then
        echo "FAIL ($description): the program printed the password"; exit 1
    fi
    echo "$description: attached from $folder, exit code 0"
}

run "LC_ALL=C" LC_ALL=C LANG=C.UTF-8
run "LANG=C" -u LC_ALL -u LC_CTYPE LANG=C
