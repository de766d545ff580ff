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

# use_firebird <firebird fixture dir>: the private server's port, folder and
# test user as FB_PORT, FB_DIR (its databases are FB_DIR/data/<name>.fdb, see
# tests/support/Fixture.h), FB_USER and FB_PASSWORD, or a failure.
use_firebird() {
    [[ -f $1/fixture.env ]] || { echo "FAIL: no Firebird test server ($1/fixture.env missing)"; exit 1; }
    FB_PORT=$(sed -n 's/^FB_PORT=//p' "$1/fixture.env")
    FB_DIR=$(sed -n 's/^FB_DIR=//p' "$1/fixture.env")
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

# hold_closed_port <silent listener> <log>: a loopback port held without
# listening by a process of the test's own, $closed_pid: connecting there is
# refused at once, and nothing else can take the port meanwhile. Sets
# closed_port, or fails the test.
hold_closed_port() {
    "$1" closed >"$2" 2>&1 &
    closed_pid=$!
    closed_port=
    for _ in $(seq 50); do
        closed_port=$(sed -n 's/^closed //p' "$2")
        [[ -n $closed_port ]] && return
        sleep 0.1
    done
    echo "FAIL: no closed port held"; cat "$2"; exit 1
}

# "${default_stops[@]}" <command...>: runs the command with SIGINT, SIGTERM
# and SIGHUP at their default actions, as a desktop starts a program, whatever
# this shell ignores (a job put in the background by a non-interactive shell
# ignores SIGINT, and bash cannot take that back itself). env execs the
# command, so a background job's $! is the command's own process.
default_stops=(env --default-signal=INT,TERM,HUP)

# Milliseconds of the shell's clock, for measuring bounds.
now_ms() { echo $((${EPOCHREALTIME/[.,]/} / 1000)); }

# signal_and_time <signal> <limit ms>: sends <signal> to the program ($pid)
# and watches it, without reaping it, for up to <limit> ms; sets $ended to
# the milliseconds it took to end, or to nothing when it is still running.
signal_and_time() {
    local sent
    sent=$(now_ms)
    kill -"$1" "$pid"
    ended=
    while (($(now_ms) - sent < $2)); do
        if ! kill -0 "$pid" 2>/dev/null; then ended=$(($(now_ms) - sent)); return; fi
        sleep 0.01
    done
}

# Whether <program> is a sanitizer build, whose exit-time leak scan alone can
# take longer than a normal build's bounds: its dynamic symbols name
# __asan_init, defined by the runtime linked in (clang) or to be found in
# libasan (GCC). Not a pipe into grep -q: under pipefail, nm killed by SIGPIPE
# once grep has its match would make it false.
sanitizer_build() { grep -qw '__asan_init' <<<"$(nm -D "$1")"; }

# --- The program as an assistive tool reads it (AT-SPI) ------------------------

# a11y_start <work folder>: a session bus of the test's own with at-spi2-core's
# bus launcher on it, accessibility switched on as a screen reader does.
# Exports DBUS_SESSION_BUS_ADDRESS, so that a program started afterwards joins
# it, and sets A11Y_BUS, the accessibility bus. a11y_stop, from the test's
# cleanup, ends every process of that session.
a11y_start() {
    local tool
    for tool in dbus-daemon dbus-send gdbus /usr/libexec/at-spi-bus-launcher; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
    done
    dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$1/bus.address" 4>"$1/bus.pid"
    A11Y_SESSION_PID=$(cat "$1/bus.pid")
    DBUS_SESSION_BUS_ADDRESS=$(cat "$1/bus.address")
    export DBUS_SESSION_BUS_ADDRESS
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$1/a11y-launcher.log" 2>&1 &
    A11Y_BUS=
    for _ in $(seq 50); do
        A11Y_BUS=$(dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
            org.a11y.Bus.GetAddress 2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p') || true
        [[ -n $A11Y_BUS ]] && break
        sleep 0.1
    done
    [[ -n $A11Y_BUS ]] || { echo "FAIL: no accessibility bus"; cat "$1/a11y-launcher.log"; exit 1; }
    dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
        variant:boolean:true >/dev/null
}
a11y_stop() {
    [[ -n ${A11Y_SESSION_PID:-} ]] || return 0
    # The launcher and whatever the buses started for it (accessibility bus,
    # registry, settings service), each found by the session's address in its
    # environment, which is this run's own.
    local own
    for own in $(grep -lzxF -- "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" \
        /proc/[0-9]*/environ 2>/dev/null | sed 's|^/proc/\([0-9]*\)/environ$|\1|'); do
        kill "$own" 2>/dev/null || true
    done
    kill "$A11Y_SESSION_PID" 2>/dev/null || true
    A11Y_SESSION_PID=
}

# a11y_call <bus name> <object path> <interface.method> [arguments...]
# Objects come and go as the program runs (a box closing): one that is gone
# reads as nothing.
a11y_call() {
    gdbus call --address "$A11Y_BUS" --dest "$1" --object-path "$2" --method "$3" "${@:4}" \
        2>/dev/null || true
}
# The string of a reply such as ('text',) or (<'text'>,), unescaped.
a11y_string() {
    local text=${1#\(}
    text=${text#<}
    text=${text%,\)}
    text=${text%>}
    text=${text:1:${#text}-2}
    text=${text//\\\'/\'}
    text=${text//\\\"/\"}
    printf '%b' "$text"
}
a11y_children() { a11y_call "$1" "$2" org.a11y.atspi.Accessible.GetChildren | grep -o "'/org/a11y/[^']*'" | tr -d "'"; }
a11y_role() { a11y_string "$(a11y_call "$1" "$2" org.a11y.atspi.Accessible.GetRoleName)"; }
a11y_name() {
    a11y_string "$(a11y_call "$1" "$2" org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name)"
}
a11y_root=/org/a11y/atspi/accessible/root

# a11y_app <pid>: sets A11Y_APP to the bus name of that process's accessible
# application, waiting up to 30 s for it to register; fails the test if it
# does not.
a11y_app() {
    local candidate owner
    A11Y_APP=
    # Up to half a minute: a sanitizer build on a loaded machine is slow to
    # register.
    for _ in $(seq 150); do
        for candidate in $(a11y_call org.a11y.atspi.Registry "$a11y_root" \
            org.a11y.atspi.Accessible.GetChildren | grep -o "':[0-9.]*'" | tr -d "'"); do
            owner=$(gdbus call --address "$A11Y_BUS" --dest org.freedesktop.DBus \
                --object-path /org/freedesktop/DBus \
                --method org.freedesktop.DBus.GetConnectionUnixProcessID "$candidate" 2>/dev/null |
                sed -n 's/^(uint32 \([0-9]*\),)$/\1/p') || true
            [[ $owner == "$1" ]] && { A11Y_APP=$candidate; return; }
        done
        sleep 0.2
    done
    echo "FAIL: the program is not on the accessibility bus"
    exit 1
}

# a11y_read: what the program in A11Y_APP shows now, as a screen reader reads
# it: A11Y_WINDOW (the stock window), A11Y_ROWS (the grid's rows, one a line,
# cells joined by " | "), A11Y_PROGRESS (the progress bar's position), and of
# a box open over the window A11Y_BOX (its object), A11Y_BOX_TITLE and
# A11Y_BOX_TEXT; A11Y_BOX is empty when none is open.
a11y_read() {
    local child role row= cells=0
    A11Y_WINDOW= A11Y_ROWS= A11Y_PROGRESS= A11Y_BOX= A11Y_BOX_TITLE= A11Y_BOX_TEXT=
    for child in $(a11y_children "$A11Y_APP" "$a11y_root"); do
        case $(a11y_role "$A11Y_APP" "$child") in
        frame) A11Y_WINDOW=$child ;;
        "alert message")
            A11Y_BOX=$child
            A11Y_BOX_TITLE=$(a11y_name "$A11Y_APP" "$child")
            for part in $(a11y_children "$A11Y_APP" "$child"); do
                [[ $(a11y_role "$A11Y_APP" "$part") == label ]] &&
                    A11Y_BOX_TEXT=$(a11y_name "$A11Y_APP" "$part")
            done ;;
        esac
    done
    [[ -n $A11Y_WINDOW ]] || return 0
    for child in $(a11y_children "$A11Y_APP" "$A11Y_WINDOW"); do
        case $(a11y_role "$A11Y_APP" "$child") in
        "progress bar")
            A11Y_PROGRESS=$(a11y_call "$A11Y_APP" "$child" org.freedesktop.DBus.Properties.Get \
                org.a11y.atspi.Value CurrentValue | sed -n 's/^(<\([0-9]*\)\(\.[0-9]*\)\{0,1\}>,)$/\1/p') ;;
        table)
            for cell in $(a11y_children "$A11Y_APP" "$child"); do
                role=$(a11y_role "$A11Y_APP" "$cell")
                [[ $role == cell ]] || continue
                row+="${row:+ | }$(a11y_name "$A11Y_APP" "$cell")"
                if ((++cells % 4 == 0)); then
                    A11Y_ROWS+="$row"$'\n'
                    row=
                fi
            done ;;
        esac
    done
}

# a11y_press <object>: presses a button of A11Y_APP as a screen reader does.
a11y_press() { a11y_call "$A11Y_APP" "$1" org.a11y.atspi.Action.DoAction 0 >/dev/null; }
# a11y_button <object> <name>: the button of that name inside <object>.
a11y_button() {
    local child
    for child in $(a11y_children "$A11Y_APP" "$1"); do
        if [[ $(a11y_role "$A11Y_APP" "$child") == "push button" && $(a11y_name "$A11Y_APP" "$child") == "$2" ]]; then
            echo "$child"
            return
        fi
        a11y_button "$child" "$2"
    done
}
