# Sourced by the script tests that need an X display of their own, after testing/scripttest.sh
# (its $tmp, await and fail): `start_x_display` starts Xvfb on a free display, exports DISPLAY and
# starts the openbox window manager, returning once openbox manages the screen. The processes are
# the test's background jobs, which scripttest.sh ends at exit; their output goes to $tmp/xvfb.log
# and $tmp/openbox.log.
start_x_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$tmp/display" > "$tmp/xvfb.log" 2>&1 &
    local xvfb=$!
    await "$tmp/display" "$xvfb" "[0-9]" || fail "Xvfb did not start"
    DISPLAY=":$(head -n 1 "$tmp/display")"
    export DISPLAY
    openbox > "$tmp/openbox.log" 2>&1 &
    local openbox=$!
    until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; do
        kill -0 "$openbox" 2> /dev/null || fail "openbox did not start"
        sleep 0.1
    done
}
