# Sourced by the shell tests that drive the real executable under the private
# X display. Functions, not subshells: only the shell that started the
# program can wait for it.

# use_display <xvfb fixture dir>: the fixture's display, or a failure.
use_display() {
    [[ -f $1/display ]] || { echo "FAIL: no X display (Xvfb fixture missing)"; exit 1; }
    DISPLAY=$(cat "$1/display")
    export DISPLAY
    # Sanitizer builds: system libraries' leaks are not the program's.
    LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export LSAN_OPTIONS
}

# The stock window's id, once it is shown (up to 30 s); empty when it is not.
main_window() {
    timeout 30 xdotool search --sync --onlyvisible --name '^Estoque nas Filiais$' | head -n1
}

# Waits up to $1 tenths of a second for the program ($pid) to end; sets $code
# to its exit code, or to "running", and clears $pid once it has ended.
await_end() {
    for _ in $(seq "$1"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then code=running; return; fi
    set +e; wait "$pid"; code=$?; set -e
    pid=
}
