#!/usr/bin/env bash
# The real Vorn_Verifica.exe under Wine, as the release zip lays it out, its
# output redirected to a file as a script that checks many tills would:
#   1. with fbclient.dll and firebird.msg beside it and one branch whose
#      NOME_LOJA has accents, run as "Vorn_Verifica.exe -01 -123" in a
#      Brazilian user's locale: exit code 0, the output valid UTF-8 with
#      Windows line ends, holding the name and the row as the window shows it;
#   2. without the client library: exit code 1 and the outcome that says so,
#      in the JSON report;
#   and never a password in the output.
#   verifica_test.sh <wine64> <Vorn_Verifica.exe> <toolkit Firebird dir> <fixture dir>
set -euo pipefail
wine64=$1 exe=$2 fbdir=$3 fixture=$4
[[ -f $fixture/fixture.env ]] || { echo "FAIL: no Firebird test server ($fixture/fixture.env)"; exit 1; }
# shellcheck disable=SC1091
source "$fixture/fixture.env"
unset FIREBIRD FIREBIRD_LOCK
export LC_ALL=pt_BR.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

name='Padaria São João – Centro'
ini() {
    printf '[VORNBASE1]\r\nNOME_LOJA=%s\r\nSERVER=127.0.0.1\r\nPORT=%s\r\nDATABASE=%s/data/b1.fdb\r\nUSER=%s\r\nPASSWORD=%s\r\n' \
        "$name" "$FB_PORT" "$FB_DIR" "$FB_USER" "$FB_PASSWORD"
}
no_password() {
    if grep -qF -- "$FB_PASSWORD" "$1"; then echo "FAIL: the password in $1"; exit 1; fi
}

# --- 1. With the client library ---------------------------------------------
mkdir -p "$work/with"
cp "$exe" "$fbdir/fbclient.dll" "$fbdir/firebird.msg" "$work/with/"
ini >"$work/with/FILIAIS-01.ini"
set +e
(cd "$work/with" && "$wine64" Vorn_Verifica.exe -01 -123 >"$work/with.txt" 2>"$work/with.err")
code=$?
set -e
[[ $code -eq 0 ]] || { echo "FAIL: exit code $code"; cat "$work/with.txt" "$work/with.err"; exit 1; }
iconv -f UTF-8 -t UTF-8 "$work/with.txt" >/dev/null ||
    { echo "FAIL: the output is not valid UTF-8"; od -c "$work/with.txt" | head -40; exit 1; }
row="$name | 00123 | Café torrado e moído – 500 g | 1.234,567"
for expected in "Filial 1: $name" "$row" "1 de 1 filial OK"; do
    grep -qF -- "$expected" "$work/with.txt" ||
        { echo "FAIL: no \"$expected\" in the output:"; cat "$work/with.txt"; exit 1; }
done
if grep -qv $'\r$' "$work/with.txt"; then echo "FAIL: a line not ended by CR LF"; exit 1; fi
no_password "$work/with.txt"
echo "with the client: exit code 0, UTF-8 output with CR LF, the accented name and the row"

# --- 2. Without the client library ------------------------------------------
mkdir -p "$work/without"
cp "$exe" "$work/without/"
ini >"$work/without/FILIAIS-01.ini"
set +e
(cd "$work/without" && "$wine64" Vorn_Verifica.exe -01 --json >"$work/without.json" 2>"$work/without.err")
code=$?
set -e
[[ $code -eq 1 ]] || { echo "FAIL: exit code $code without the client"; cat "$work/without.json" "$work/without.err"; exit 1; }
grep -qF '"resultado":"biblioteca_cliente"' "$work/without.json" ||
    { echo "FAIL: no missing-library outcome:"; cat "$work/without.json"; exit 1; }
grep -qF 'fbclient.dll' "$work/without.json" ||
    { echo "FAIL: the client's text does not name fbclient.dll:"; cat "$work/without.json"; exit 1; }
no_password "$work/without.json"
echo "without the client: exit code 1, the missing library named"
