#!/usr/bin/env bash
# Closing the real executable in the middle of its sweep, under a private X
# display, over the private Firebird server: F1 pressed while the branches
# are still being connected ends the program at once with exit code 0, without
# waiting for the visits, and nothing it prints shows the password.
#
# All ten branches use one database of this test's own whose ON CONNECT
# trigger counts every attachment the program makes and makes it last about
# a second, so the sweep can be caught halfway.
#   close_mid_sweep_test.sh <build dir> <xvfb fixture dir> <firebird fixture dir>
set -euo pipefail
build=$1 xdir=$2 fbdir=$3
source "$(dirname "$0")/common.sh"
use_display "$xdir"
# The program must read the system's client configuration, not a server's.
unset FIREBIRD FIREBIRD_LOCK ISC_USER ISC_PASSWORD
use_firebird "$fbdir"

program=$build/app/Vorn_Estoque
suffix=e2e-close-mid-sweep
ini=$build/app/FILIAIS-$suffix.ini
work=$(mktemp -d)
db=$work/slow.fdb
pid=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    rm -f "$ini"
    drop_database "$db" "$work"
    rm -rf "$work"
}
trap cleanup EXIT

counting_database "$db" "$work" 'Produto lento' 10000000

{
    for n in $(seq 10); do
        printf '[VORNBASE%s]\nNOME_LOJA=Filial lenta %s\nDATABASE=%s\nSERVER=localhost\nPORT=%s\nUSER=%s\nPASSWORD=%s\n' \
            "$n" "$n" "$db" "$FB_PORT" "$FB_USER" "$FB_PASSWORD"
    done
} >"$ini"

"$program" "-$suffix" -123 >"$work/out.txt" 2>&1 &
pid=$!
wid=$(main_window)
[[ -n $wid ]] || { echo "FAIL: the window did not appear"; cat "$work/out.txt"; exit 1; }

# As soon as the sweep is connecting to its first branch, F1.
seen=0
for _ in $(seq 100); do
    seen=$(visits)
    ((seen >= 1)) && break
    sleep 0.05
done
((seen >= 1)) || { echo "FAIL: the sweep never connected"; exit 1; }
xdotool windowfocus --sync "$wid"
xdotool key F1

f1_at=$(date +%s%N)
await_end 200
[[ $code != running ]] || { echo "FAIL: F1 did not end the program"; exit 1; }
[[ $code -eq 0 ]] || { echo "FAIL: exit code $code"; cat "$work/out.txt"; exit 1; }
# Up to 300 ms for the visits, the rest is the process ending (longer under
# the sanitizers, whose leak check runs at exit).
waited_ms=$((($(date +%s%N) - f1_at) / 1000000))
limit_ms=1500
[[ -n ${ASAN_OPTIONS:-} ]] && limit_ms=8000
((waited_ms <= limit_ms)) || { echo "FAIL: the program took $waited_ms ms to end after F1"; exit 1; }

final=$(visits)
if grep -qF -- "$FB_PASSWORD" "$work/out.txt"; then
    echo "FAIL: the program printed the password"; exit 1
fi
echo "closed by F1 during the connects: exit code 0 after $waited_ms ms, $final of 10 attachments made"
