#!/usr/bin/env bash
# The program under a virtual X server, driven with XTEST (xdotool): splash, main window, a show
# started from the window and left with Escape, the quit keys during a show, and a terminate request.
# Usage: program_smoke.sh <lumivane-home> <make_pictures>
set -euo pipefail
program=$(realpath "$1")
makePictures=$(realpath "$2")
[ -n "${DISPLAY:-}" ] || { echo "needs a display (run under xvfb-run)"; exit 1; }
command -v xdotool >/dev/null || { echo "needs xdotool (tools/install-deps)"; exit 1; }

work=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
mkdir -p "$HOME"
cd "$work"
"$makePictures" Pictures 20
config=$XDG_CONFIG_HOME/Lumivane.cfg

fail() {
    echo "FAIL: $*"
    echo "windows:"
    local id
    for id in $(xdotool search --name Lumivane 2>/dev/null || true); do
        echo "  $(xdotool getwindowname "$id") $(xdotool getwindowgeometry "$id" | grep Geometry)"
    done
    echo "program output:"
    cat "$work/program.log" 2>/dev/null || true
    exit 1
}

# The visible window of the program that is w x h (its id), or nothing.
window_of_size() {
    local id
    for id in $(xdotool search --onlyvisible --name Lumivane 2>/dev/null || true); do
        if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: $1x$2"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# Polls `$@` every 0.1 s for up to n seconds.
wait_for_seconds() {
    local n=$1 i
    shift
    for i in $(seq $((n * 10))); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}
wait_for() { wait_for_seconds 20 "$@"; }

screen=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ && !seen { print $2; seen = 1 }')
screenW=${screen%x*}
screenH=${screen#*x}

# Starts the program, dismisses the splash and waits for the main window; sets mainX, mainY.
start_to_window() {
    "$program" >>"$work/program.log" 2>&1 &
    pid=$!
    wait_for window_of_size 512 512 || fail "no splash"
    local splash
    splash=$(window_of_size 512 512)
    # The splash closes on a click only once the logo has faded in (under a second).
    local i
    for i in $(seq 100); do
        xdotool mousemove --window "$splash" 20 20 click 1 2>/dev/null || true
        if window_of_size 732 319 >/dev/null; then break; fi
        sleep 0.1
    done
    wait_for window_of_size 732 319 || fail "no main window after the splash"
    local main
    main=$(window_of_size 732 319)
    eval "$(xdotool getwindowgeometry --shell "$main")"
    mainX=$X
    mainY=$Y
}

# Presses the start button: canvas (30, 98), button (576, 140) 96 x 48.
press_start() {
    local i
    for i in $(seq 20); do
        xdotool mousemove $((mainX + 30 + 624)) $((mainY + 98 + 164)) click 1
        if wait_for_seconds 2 window_of_size "$screenW" "$screenH"; then return 0; fi
    done
    fail "no full-screen show"
}

# Sends keys to the show. A virtual X server has no window manager to give the new full-screen
# window the keyboard, so the test does what one would.
show_keys() {
    local show
    show=$(window_of_size "$screenW" "$screenH") || fail "the show is gone"
    xdotool mousemove $((screenW / 2)) $((screenH / 2))
    xdotool windowfocus --sync "$show" 2>/dev/null || xdotool windowfocus "$show"
    xdotool key "$@"
}

# 1. A show, left with Escape: the window comes back; the choices were stored at the start.
start_to_window
press_start
[ -f "$config" ] || fail "the configuration was not written when the show started"
grep -q "Pictures" "$config" || fail "the configuration lacks the picture folder"
# Escape before the sets are made cancels the start, and while the first set loads it only cuts the
# loading short: give the show time to begin, then press until it ends.
sleep 3
for i in $(seq 20); do
    show_keys Escape
    if wait_for_seconds 1 window_of_size 732 319; then break; fi
done
wait_for window_of_size 732 319 || fail "the main window did not come back after Escape"

# 2. Ctrl+Q during a show ends the program at once, with status 0; the window never returns.
press_start
sleep 1
show_keys ctrl+q
status=0
wait_for bash -c "! kill -0 $pid" || fail "Ctrl+Q did not end the program"
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "Ctrl+Q ended with status $status"

# 3. A terminate request while the window is open: the configuration is written, status 0.
rm -f "$config"
start_to_window
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "a terminate request ended with status $status"
[ -f "$config" ] || fail "the configuration was not written on the way out"
pid=
echo "program smoke test passed"
