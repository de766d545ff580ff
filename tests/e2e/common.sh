# Sourced by the shell tests that drive the real executable under the private
# X display. Functions, not subshells: only the shell that started the
# program can wait for it.

# program_environment: what every run of the real executable here gets.
program_environment() {
    # Sanitizer builds: system libraries' leaks are not the program's.
    LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export LSAN_OPTIONS
    # With no session bus named, the toolkit's accessibility set-up has the
    # D-Bus library fork to start dbus-launch, while the visits already run
    # in other threads. Under AddressSanitizer (GCC 12) the child can inherit
    # the allocator's lock held by one of them and wait forever, and so does
    # the window. A bus that is not there fails at once instead.
    export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/vorn-no-bus}
}

# use_display <xvfb fixture dir>: the fixture's display, or a failure; and
# program_environment.
use_display() {
    [[ -f $1/display ]] || { echo "FAIL: no X display (Xvfb fixture missing)"; exit 1; }
    DISPLAY=$(cat "$1/display")
    export DISPLAY
    program_environment
}

# use_firebird <firebird fixture dir>: the private server's port and test user
# as FB_PORT, FB_USER and FB_PASSWORD, or a failure.
use_firebird() {
    [[ -f $1/fixture.env ]] || { echo "FAIL: no Firebird test server ($1/fixture.env missing)"; exit 1; }
    FB_PORT=$(sed -n 's/^FB_PORT=//p' "$1/fixture.env")
    FB_USER=$(sed -n 's/^FB_USER=//p' "$1/fixture.env")
    FB_PASSWORD=$(sed -n 's/^FB_PASSWORD=//p' "$1/fixture.env")
}

# Runs an isql-fb script, stopping at its first error.
isql() { isql-fb -q -bail -i "$1" </dev/null; }

# drop_database <database> <work folder>: drops a database the test made on
# the private server; nothing when it was never made.
drop_database() {
    [[ -f $1 ]] || return 0
    printf "connect 'localhost/%s:%s' user '%s' password '%s';\ndrop database;\n" \
        "$FB_PORT" "$1" "$FB_USER" "$FB_PASSWORD" >"$2/drop.sql"
    isql-fb -q -i "$2/drop.sql" >/dev/null 2>&1 || true
}

# counting_database <database> <work folder> <product name> [busy loop]:
# creates a branch database on the private server, with product 123, whose
# ON CONNECT trigger counts every attachment the program makes; with a loop
# count, each of them also spends that long in the trigger (about a second
# for ten million). `visits` then prints the count.
counting_database() {
    local db=$1 work=$2 name=$3 spin=${4:-0}
    cat >"$work/create.sql" <<SQL
create database 'localhost/$FB_PORT:$db' user '$FB_USER' password '$FB_PASSWORD'
    default character set WIN1252;
create table ACADPROD (CODIGO integer not null, NOME varchar(100), SALDO_ATU numeric(15,3));
insert into ACADPROD values (123, '$name', 1);
create sequence VISITS;
set term ^;
create trigger COUNT_VISIT on connect as
    declare i integer = 0;
begin
    if (rdb\$get_context('SYSTEM', 'CLIENT_PROCESS') containing 'Vorn_Estoque') then
    begin
        i = gen_id(VISITS, 1);
        i = 0;
        while (i < $spin) do i = i + 1;
    end
end^
set term ;^
commit;
SQL
    isql "$work/create.sql" >/dev/null || { echo "FAIL: cannot create the test database"; exit 1; }
    cat >"$work/count.sql" <<SQL
connect 'localhost/$FB_PORT:$db' user '$FB_USER' password '$FB_PASSWORD';
set heading off;
select gen_id(VISITS, 0) from rdb\$database;
SQL
    VISITS_SQL=$work/count.sql
}
visits() { isql "$VISITS_SQL" | tr -d ' \n'; }

# The stock window's id, once it is shown (up to 30 s); empty when it is not.
main_window() {
    # Not a failed pipeline when none comes: the caller says what is missing.
    { timeout 30 xdotool search --sync --onlyvisible --name '^Estoque nas Filiais$' || true; } | head -n1
}

# Waits up to $1 tenths of a second for the program ($pid) to end; sets $code
# to its exit code, or to "running", and clears $pid once it has ended.
await_end() {
    for _ in $(seq "$1"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then code=running; return; fi
    set +e; wait "$pid"; code=$?; set -e
    pid=
}

# Milliseconds of the shell's clock, for measuring bounds.
now_ms() { echo $((${EPOCHREALTIME/[.,]/} / 1000)); }

# Whether <program> is a sanitizer build, whose exit-time leak scan alone can
# take longer than a normal build's bounds. Not a pipe into grep -q: under
# pipefail, ldd killed by SIGPIPE once grep has its match would make it false.
sanitizer_build() { grep -q 'libasan' <<<"$(ldd "$1")"; }
