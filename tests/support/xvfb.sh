#!/usr/bin/env bash
# Starts or stops the virtual X server that the window tests draw on.
#   xvfb.sh start STATE_DIR [HZ]  starts it and writes its display name (":N") to STATE_DIR/display
#   xvfb.sh stop STATE_DIR        stops the server that "start" left in STATE_DIR
# HZ (optional, needs xrandr) gives the screen a mode with that refresh rate, as a real display has;
# without it the screen reports none, and JUCE then flushes each window's repaints at 100 Hz.
# Several engineers and build trees share one machine, so the server picks a free display number
# itself (-displayfd) and is stopped by the pid it recorded, never by name.
set -euo pipefail
command=${1:?start or stop}
state=${2:?state folder}
refresh=${3:-}
if ! [[ $refresh =~ ^[0-9]*$ ]]; then
    echo "refresh rate must be a whole number of Hz: $refresh" >&2
    exit 2
fi

# JUCE looks these window-manager atoms up only if they already exist; without a window manager
# to create them, its first window fails with BadAtom.
atoms=(WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE
    _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN
    _NET_WM_STATE_FULLSCREEN _MOTIF_WM_HINTS _NET_FRAME_EXTENTS _NET_WORKAREA)

stop_server() {
    [ -f "$state/pid" ] || return 0
    local pid
    pid=$(cat "$state/pid")
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$state/pid" "$state/display" "$state/displayfd"
}

# Xvfb's own mode has no timings (a 0 Hz refresh). A 2560x1600 mode with the standard blanking of
# that size, its pixel clock chosen for the rate, replaces it. JUCE reads a screen's rate through
# RandR only when the root window names its work area (_NET_WORKAREA, normally a window manager's).
set_refresh_rate() {
    local display=$1 hz=$2 name clock
    if ! command -v xrandr >/dev/null; then
        echo "xrandr is missing (x11-xserver-utils): the screen reports no refresh rate" >&2
        return 0
    fi
    name="2560x1600_$hz"
    clock=$(awk -v hz="$hz" 'BEGIN { printf "%.3f", 3504 * 1658 * hz / 1e6 }')
    DISPLAY=$display xrandr --newmode "$name" "$clock" 2560 2760 3032 3504 1600 1603 1609 1658 -hsync +vsync
    DISPLAY=$display xrandr --addmode screen "$name"
    DISPLAY=$display xrandr --output screen --mode "$name"
    DISPLAY=$display xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,0,2560,1600
}

case "$command" in
start)
    mkdir -p "$state"
    stop_server # what an interrupted run left behind
    # Display numbers from 90 up: JUCE falls back to ":0" when DISPLAY is unset, and other test
    # runs must not find this server there. A number another server holds makes Xvfb exit at once.
    started=
    for number in $(seq 90 189); do
        [ -e "/tmp/.X$number-lock" ] && continue
        : >"$state/displayfd"
        # Its own session, every stream redirected: ctest must not wait on it. The time limit ends a
        # server whose stop step never ran.
        setsid bash -c 'echo $$ >"$1/pid"; exec timeout 3600 Xvfb ":$2" -displayfd 3 -screen 0 2560x1600x24 -noreset -nolisten tcp 3>"$1/displayfd"' \
            _ "$state" "$number" </dev/null >"$state/xvfb.log" 2>&1 &
        launcher=$!
        for _ in $(seq 1 400); do
            [ -s "$state/displayfd" ] && break
            kill -0 "$launcher" 2>/dev/null || break
            sleep 0.05
        done
        if [ -s "$state/displayfd" ]; then
            started=yes
            break
        fi
        stop_server
    done
    if [ -z "$started" ]; then
        echo "Xvfb did not start:" >&2
        cat "$state/xvfb.log" >&2
        exit 1
    fi
    display=":$(head -n 1 "$state/displayfd" | tr -d '[:space:]')"
    for atom in "${atoms[@]}"; do
        DISPLAY=$display xprop -root -f "X_$atom" 32a -set "X_$atom" "$atom"
    done
    if [ -n "$refresh" ] && [ "$refresh" != 0 ]; then
        set_refresh_rate "$display" "$refresh"
    fi
    echo "$display" >"$state/display"
    echo "Xvfb on $display"
    ;;
stop)
    stop_server
    ;;
*)
    echo "usage: $0 start STATE_DIR [HZ] | stop STATE_DIR" >&2
    exit 2
    ;;
esac
