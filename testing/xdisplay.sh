# Sourced by the scripts that need an X display of their own: the script tests (after
# testing/scripttest.sh) and the close soak. `start_x_display FOLDER [NUMBER]` starts Xvfb on the
# display NUMBER, or on the first free one, exports DISPLAY and starts the openbox window manager,
# returning once openbox manages the screen. $x_server and $x_manager name the two processes, which
# the caller ends (scripttest.sh ends a test's background jobs at exit); their output goes to
# FOLDER/xvfb.log and FOLDER/openbox.log. When one of them ends before it is ready, or is not ready
# within x_display_bound seconds, it says so on stderr and returns 1: a machine however loaded has
# a display up in a few seconds, and the bound ends the wait before a test's own time runs out.
x_server=0
x_manager=0
x_display_bound=120

# Waits until `ready` succeeds while the process $1 runs, for the program named $2 writing $3.
x_display_await() {
    local pid="$1" name="$2" log="$3" ready="$4"
    local deadline=$((SECONDS + x_display_bound))
    until eval "$ready"; do
        if ! kill -0 "$pid" 2> /dev/null; then
            eval "$ready" && return 0
            echo "xdisplay: $name ended before it was ready; the end of $log:" >&2
        elif [ "$SECONDS" -ge "$deadline" ]; then
            echo "xdisplay: $name was not ready within ${x_display_bound}s; the end of $log:" >&2
        else
            sleep 0.1
            continue
        fi
        tail -n 20 "$log" >&2
        return 1
    done
}

start_x_display() {
    local folder="$1" number="${2:-}"
    # Written with the display's number once the server takes connections.
    Xvfb ${number:+":$number"} -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
        3> "$folder/display" > "$folder/xvfb.log" 2>&1 &
    x_server=$!
    x_display_await "$x_server" Xvfb "$folder/xvfb.log" 'grep -q "[0-9]" "$folder/display" 2> /dev/null' \
        || return 1
    DISPLAY=":$(head -n 1 "$folder/display")"
    export DISPLAY
    openbox > "$folder/openbox.log" 2>&1 &
    x_manager=$!
    # The window manager manages the screen once it names itself on the root window.
    x_display_await "$x_manager" openbox "$folder/openbox.log" \
        'xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"' && return 0
    kill -0 "$x_server" 2> /dev/null || echo "xdisplay: Xvfb on $DISPLAY has ended as well" >&2
    return 1
}
