# Sourced by the shell tests that drive Windows programs under Wine on the
# private Xvfb (scripts/windows-test). Wine runs there without its
# window-manager mode: it shows, hides and focuses windows itself, drawing
# their frames inside the X windows.

# shown_window <title pattern> [tenths of a second, default 900]: the id of a
# shown window of that title, or empty. Wine makes and destroys windows all
# the while, and xdotool gives up on one that goes while it looks: it looks
# again.
shown_window() {
    local found
    for _ in $(seq "${2:-900}"); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
        [[ -n $found ]] && { echo "$found"; return; }
        sleep 0.1
    done
}

# focused_window <title pattern>: the id of the shown window of that title
# once it has the X input focus (up to 30 s), or empty. Wine hands the focus
# to a window it has activated a moment after showing it, and may replace the
# window it first showed; a key typed before then is lost, or reaches the
# window that had the focus.
focused_window() {
    local focus
    for _ in $(seq 300); do
        focus=$(xdotool getwindowfocus 2>/dev/null || true)
        if [[ -n $focus ]] &&
            grep -qx "$focus" <<<"$(xdotool search --onlyvisible --name "$1" 2>/dev/null || true)"; then
            echo "$focus"
            return
        fi
        sleep 0.1
    done
}

# type_into <title pattern> <key>: the key, typed as a user would, once the
# window of that title has the focus; false when it never gets it.
type_into() {
    [[ -n $(focused_window "$1") ]] || return 1
    xdotool key "$2"
}

# client_area <wine64> <vorn_stop_helper.exe> <title>: shell assignments X=,
# Y=, WIDTH=, HEIGHT= of the shown window's client area in screen
# coordinates; its X window also holds the frame Wine draws.
client_area() { "$1" "$2" client "$3" | tr -d '\r'; }

# progress_grey <picture>: the grey level of the stock window's progress bar
# at its right end, under the title panel, in the client area that X, Y and
# WIDTH give: blue (between 0.2 and 0.9) once the bar is full, white while it
# is not, black before the window is painted.
progress_grey() {
    convert "$1" -crop "20x8+$((X + WIDTH - 30))+$((Y + 40))" -colorspace gray -format '%[fx:mean]' info:
}
