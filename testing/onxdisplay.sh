#!/usr/bin/env bash
# Runs a test program on an X display of its own (Xvfb with the openbox window manager), for what
# the offscreen platform cannot show: what a window manager does to the program's windows.
#
#   testing/onxdisplay.sh PROGRAM [ARGUMENTS...]
# With NIMBREL_TEST_DISPLAY set (":65", say), the program runs on that display instead, which is
# to have a window manager already.
# Skipped (status 77) without Xvfb, openbox, xdotool and xprop (scripts/setup installs them).
for tool in Xvfb openbox xdotool xprop; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is missing (scripts/setup installs it)"
        exit 77
    fi
done
source "${BASH_SOURCE[0]%/*}/scripttest.sh"
script_test_begin onxdisplay
export QT_QPA_PLATFORM=xcb
# Qt's keyboard set-up on X trips AddressSanitizer's strict string checks (see alarmboxes_x11_test).
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"

if [ -n "${NIMBREL_TEST_DISPLAY:-}" ]; then
    export DISPLAY="$NIMBREL_TEST_DISPLAY"
    step "$*"
    "$@"
    exit
fi

step "a display of its own"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$tmp/display" > "$tmp/xvfb.log" 2>&1 &
xvfb=$!
await "$tmp/display" "$xvfb" "[0-9]" || fail "Xvfb did not start"
DISPLAY=":$(head -n 1 "$tmp/display")"
export DISPLAY
openbox > "$tmp/openbox.log" 2>&1 &
openbox=$!
until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; do
    kill -0 "$openbox" 2> /dev/null || fail "openbox did not start"
    sleep 0.1
done

step "$*"
"$@"
