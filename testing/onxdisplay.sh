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
source "${BASH_SOURCE[0]%/*}/xdisplay.sh"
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
start_x_display "$tmp" || fail "no X display"

step "$*"
"$@"
