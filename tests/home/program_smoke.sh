#!/usr/bin/env bash
# The program on virtual X servers of its own, driven with XTEST (xdotool): splash, main window, a show
# started from the window and left with Escape, the quit keys during a show, a terminate request, the
# X server ending under the open window and under a show, and no display at all.
# Usage: program_smoke.sh <lumivane-home> <make_pictures>
set -euo pipefail
program=$(realpath "$1")
makePictures=$(realpath "$2")
for tool in Xvfb xdotool xwd; do
    command -v "$tool" >/dev/null || { echo "needs $tool (tools/install-deps)"; exit 1; }
done

work=$(mktemp -d)
pid=
xpid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
unset SDL_VIDEODRIVER
mkdir -p "$HOME"
cd "$work"
"$makePictures" Pictures 20
config=$XDG_CONFIG_HOME/Lumivane.cfg

fail() {
    echo "FAIL: $*"
    echo "windows:"
    local id
    for id in $(xdotool search --name Lumivane 2>/dev/null || true); do
        echo "  $(xdotool getwindowname "$id" 2>/dev/null) $(xdotool getwindowgeometry "$id" 2>/dev/null | grep Geometry)"
    done
    echo "program output:"
    cat "$work/program.log" 2>/dev/null || true
    exit 1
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
wait_for() { wait_for_seconds 30 "$@"; }

# A fresh virtual X server; Xvfb picks a free display number and reports it.
start_server() {
    : >"$work/display"
    Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>/dev/null &
    xpid=$!
    wait_for grep -q . "$work/display" || fail "Xvfb reported no display"
    export DISPLAY=:$(head -n 1 "$work/display")
    local screen
    screen=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ && !seen { print $2; seen = 1 }')
    screenW=${screen%x*}
    screenH=${screen#*x}
}

# Ends the X server with a signal and waits for it to go.
end_server() {
    kill "-$1" "$xpid"
    wait "$xpid" 2>/dev/null || true
    xpid=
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

# Whether the server has the pointer at ($1, $2).
pointer_at() {
    local where
    where=$(xdotool getmouselocation --shell 2>/dev/null) || return 1
    grep -qx "X=$1" <<<"$where" && grep -qx "Y=$2" <<<"$where"
}

# Puts the pointer over (x, y) of window $1 and waits until the server reports it there, so that XTEST
# input without a target window goes to that window. Fails when the window has gone.
point_at() {
    local id=$1 dx=$2 dy=$3 i X Y WIDTH HEIGHT SCREEN WINDOW geometry
    for i in $(seq 20); do
        geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || return 1
        eval "$geometry"
        xdotool mousemove $((X + dx)) $((Y + dy)) 2>/dev/null || true
        if pointer_at $((X + dx)) $((Y + dy)); then return 0; fi
        sleep 0.1
    done
    return 1
}

# Whether the screen changes within a fifth of a second (the show is moving).
screen_moves() {
    local before
    before=$(xwd -root -silent | md5sum)
    sleep 0.2
    [ "$(xwd -root -silent | md5sum)" != "$before" ]
}

# Whether the program has ended.
program_ended() { ! kill -0 "$pid" 2>/dev/null; }

# Starts the program, dismisses the splash and waits for the main window; sets main to its id.
start_to_window() {
    "$program" >>"$work/program.log" 2>&1 &
    pid=$!
    wait_for window_of_size 512 512 || fail "no splash"
    # The splash closes on a click only once the logo has faded in (under a second).
    local i splash
    for i in $(seq 100); do
        if window_of_size 732 319 >/dev/null; then break; fi
        splash=$(window_of_size 512 512) || continue
        point_at "$splash" 20 20 && xdotool click 1 2>/dev/null || true
        wait_for_seconds 1 window_of_size 732 319 || true
    done
    wait_for window_of_size 732 319 || fail "no main window after the splash"
    main=$(window_of_size 732 319)
}

# Presses the start button (canvas (30, 98), button (576, 140) 96 x 48) until the full-screen show is
# up, then waits until it moves.
press_start() {
    local i
    for i in $(seq 20); do
        if point_at "$main" $((30 + 624)) $((98 + 164)); then
            xdotool click 1 2>/dev/null || true
        fi
        if wait_for_seconds 2 window_of_size "$screenW" "$screenH"; then
            wait_for screen_moves || fail "the show does not move"
            return 0
        fi
    done
    fail "no full-screen show"
}

# Sends keys to the show. A virtual X server has no window manager to give the new full-screen
# window the keyboard, so the test does what one would; a show that has already ended is no error.
show_keys() {
    local show
    show=$(window_of_size "$screenW" "$screenH") || return 0
    point_at "$show" $((screenW / 2)) $((screenH / 2)) || return 0
    xdotool windowfocus --sync "$show" 2>/dev/null || true
    xdotool key "$@" 2>/dev/null || true
}

# Waits up to n seconds for the program to end; sets status to its exit status (128 + the signal).
wait_for_end() {
    wait_for_seconds "$1" program_ended || fail "$2"
    status=0
    wait "$pid" || status=$?
    pid=
}

# 0. No display at all: the program says it needs a desktop and ends with status 1.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$program" >"$work/nodisplay.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "without a display the program ended with status $status"
grep -q "needs a graphical desktop" "$work/nodisplay.log" || fail "without a display: $(cat "$work/nodisplay.log")"

start_server

# 1. A show, left with Escape: the window comes back; the choices were stored at the start.
start_to_window
press_start
[ -f "$config" ] || fail "the configuration was not written when the show started"
grep -q "Pictures" "$config" || fail "the configuration lacks the picture folder"
# While the first set loads Escape only cuts the loading short: press until the show ends.
for i in $(seq 20); do
    show_keys Escape
    if wait_for_seconds 1 window_of_size 732 319; then break; fi
done
wait_for window_of_size 732 319 || fail "the main window did not come back after Escape"

# 2. Ctrl+Q during a show ends the program at once, with status 0; the window never returns.
press_start
show_keys ctrl+q
wait_for_end 30 "Ctrl+Q did not end the program"
[ "$status" -eq 0 ] || fail "Ctrl+Q ended with status $status"

# 3. A terminate request while the window is open: the configuration is written, status 0.
rm -f "$config"
start_to_window
kill -TERM "$pid"
wait_for_end 30 "a terminate request did not end the program"
[ "$status" -eq 0 ] || fail "a terminate request ended with status $status"
[ -f "$config" ] || fail "the configuration was not written on the way out"

# 4. The X server ends under the open window: status 1 at once, not a signal.
start_to_window
end_server TERM
wait_for_end 2 "still running 2 s after the display went (window)"
[ "$status" -eq 1 ] || fail "a lost display under the window ended with status $status"

# 5. The X server is killed under a show: the same.
start_server
start_to_window
press_start
end_server KILL
wait_for_end 2 "still running 2 s after the display went (show)"
[ "$status" -eq 1 ] || fail "a lost display under a show ended with status $status"
echo "program smoke test passed"
