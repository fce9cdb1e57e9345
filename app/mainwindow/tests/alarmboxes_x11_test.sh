#!/usr/bin/env bash
# The alarm boxes while the setup sheet is open, on a real X display (Xvfb with the openbox window
# manager) against the NMEA 0183 instrument emulator, as a person meets them: what a window
# manager and Qt's window system do with windows that a modal window blocks cannot be seen on the
# offscreen platform.
#
# The apparent and the true wind speed alarms and the barometer's are set to go off at once. The
# person closes the barometer's box with the window manager's close (Alt+F4): it goes. Then opens the
# setup sheet and closes it with its Close button, so that the sheet's Close has the keyboard when
# the sheet opens again; then, with the sheet open again:
#   - clicks the true wind's box and presses Return: the box takes the key (it is answered and
#     goes) and the sheet stays open;
#   - asks the sheet to restore the factory defaults: its question "CONFIRM RESET" shows, no box
#     covers it, a click on the apparent wind box's Acknowledge answers that box, and the question
#     stays until the person declines it.
#
#   alarmboxes_x11_test.sh BIN    BIN holds nimbrel, nmea0183-emulator, nimbrel-registry and the
#                                 pictures
# Skipped (status 77) without Xvfb, openbox, xdotool and xwininfo (scripts/setup installs them).
bin="$(cd "$1" && pwd)"
for tool in Xvfb openbox xdotool xwininfo xprop; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is missing (scripts/setup installs it)"
        exit 77
    fi
done
source "${BASH_SOURCE[0]%/*}/../../../testing/scripttest.sh"
source "${BASH_SOURCE[0]%/*}/../../../testing/xdisplay.sh"
script_test_begin alarmboxes
export NIMBREL_USER_HIVE="$tmp/user.db" NIMBREL_MACHINE_HIVE="$tmp/machine.db"
export NIMBREL_RUNTIME_DIR="$tmp/run" NIMBREL_DEBUG_OUTPUT=1 QT_QPA_PLATFORM=xcb
# On X, Qt's keyboard set-up has libxkbcommon-x11 copy the keymap's names with strndup and their
# exact length, names that the server's reply does not end with a NUL: legal, but AddressSanitizer's
# strict string checks then read one byte past the reply whenever a name ends it. The program's own
# code calls no strndup; its other checks stay.
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"

# Bound of a person's wait for what a press does; the machine may be busy.
patience=60

step "a display of its own"
start_x_display "$tmp" || fail "no X display"

step "the instrument starts"
"$bin/nmea0183-emulator" --link "$tmp/wx" --no-drift > "$tmp/emulator.out" 2>&1 &
emulator=$!
await "$tmp/emulator.out" "$emulator" "^device " || fail "the emulator did not start"
com="$(sed -n 's/^device .* com \([0-9]*\)$/\1/p' "$tmp/emulator.out")"

step "the settings of an earlier run, with the wind speed alarms over 0 knots"
reg() { "$bin/nimbrel-registry" "$@"; }
key='SOFTWARE\TOLVEK\Nimbrel\Connections\Connect1'
reg set "$key" WxIFBus number 1
reg set "$key\\NMEA 0183" WxPort number "$com"
reg set "$key\\NMEA 0183" WxBaud number 4800
reg set "$key\\NMEA 0183" WxIFDetect number 2
for alarm in WindAppSpeedAlarm WindTrueSpeedAlarm; do
    reg set "$key\\$alarm\\High" Value text 0
    reg set "$key\\$alarm\\High" Enabled number 1
    reg set "$key\\$alarm\\High" Unit number 1
done
reg set "$key\\BarometerAlarm\\Low" Value text 5000
reg set "$key\\BarometerAlarm\\Low" Enabled number 1
reg set "$key\\BarometerAlarm\\Low" Unit number 1

step "the program starts"
mkdir "$tmp/work"
ln -s "$bin"/* "$tmp/work/"
(cd "$tmp/work" && exec "$bin/nimbrel") > "$tmp/nimbrel.out" 2> "$tmp/nimbrel.log" &
nimbrel=$!

# The program's shown windows whose titles match the pattern; the first of them.
windows() { xdotool search --all --onlyvisible --pid "$nimbrel" --name "$1" 2> /dev/null || true; }
window() { windows "$1" | head -n 1; }
# Waits until such a window shows and prints it.
awaitWindow() {
    local w=""
    until w="$(window "$1")" && [ -n "$w" ]; do
        kill -0 "$nimbrel" 2> /dev/null || return 1
        sleep 0.1
    done
    echo "$w"
}
# The inside of a window on the screen: x, y, width and height.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y, w, h }'
}
# A click at a point of a window's inside, as a person's mouse clicks it.
clickAt() {
    local x y
    read -r x y _ < <(geometry "$1")
    xdotool mousemove $((x + $2)) $((y + $3)) click 1
}
# How often the program's log has the line so far.
logged() { grep -c -- "$1" "$tmp/nimbrel.log" || true; }
# Waits until a condition holds, at most a person's patience.
within() {
    local end=$((SECONDS + patience))
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        kill -0 "$nimbrel" 2> /dev/null || return 1
        sleep 0.1
    done
}

step "the start-up warning is answered"
warning="$(awaitWindow '^WARNING$')" || fail "no start-up warning"
xdotool windowactivate --sync "$warning" key Return

step "the main window and the alarm boxes show"
main="$(awaitWindow '^TOLVEK')" || fail "no main window"
awaitWindow '^True Wind Speed Alarm$' > /dev/null || fail "the true wind alarm did not go off"
awaitWindow '^Apparent Wind Speed Alarm$' > /dev/null || fail "the apparent wind alarm did not go off"
barometer="$(awaitWindow '^Barometric Pressure Alarm$')" || fail "the barometer alarm did not go off"

step "the window manager's close of the barometer's box"
xdotool windowactivate --sync "$barometer" key alt+F4
barometerGone() { [ -z "$(window '^Barometric Pressure Alarm$')" ]; }
within barometerGone || fail "the barometer's box is still up after its window manager's close"
[ "$(logged "close of 'Barometric Pressure Alarm' is ignored")" -eq 0 ] \
    || fail "the window manager's close of the barometer's box was ignored"

# Clicks SETUP until the sheet opens (the button waits a few seconds after start-up and after each
# sheet) and until the sheet has asked the sensor for its identity.
openings=0
openedAgain() { [ "$(logged "OnInitDialog: leaving")" -gt "$openings" ]; }
openSheet() {
    openings="$(logged "OnInitDialog: leaving")"
    local end=$((SECONDS + patience))
    until [ -n "$(window '^Advanced Setup$')" ]; do
        [ "$SECONDS" -lt "$end" ] || return 1
        clickAt "$main" 878 22
        sleep 1
    done
    within openedAgain
}
sheetGone() { [ -z "$(window '^Advanced Setup$')" ]; }

step "the sheet is opened and closed with its Close button"
openSheet || fail "the sheet did not open"
clickAt "$(window '^Advanced Setup$')" 607 517
within sheetGone || fail "the sheet's Close did not close it"

step "the sheet opens again, its Close having the keyboard"
openSheet || fail "the sheet did not open again"
sheet="$(window '^Advanced Setup$')"

step "Return on the true wind's box"
trueWind="$(window '^True Wind Speed Alarm$')"
[ -n "$trueWind" ] || fail "the true wind's box is gone"
clickAt "$trueWind" 150 40
xdotool key Return
trueWindGone() { [ -z "$(window '^True Wind Speed Alarm$')" ]; }
answeredOrClosed() { trueWindGone || sheetGone; }
within answeredOrClosed || fail "the true wind's box took no key: it is still up with the sheet"
! sheetGone || fail "the sheet closed: the Return on the true wind's box pressed its Close"
trueWindGone || fail "the true wind's box took no key"

step "the sheet asks whether to restore the factory defaults"
clickAt "$sheet" 519 427
question="$(awaitWindow '^CONFIRM RESET$')" || fail "the question did not show"
# The boxes make way as the question shows.
overlaps() { # x y w h of two windows
    [ "$1" -lt $(($5 + $7)) ] && [ "$5" -lt $(($1 + $3)) ] && [ "$2" -lt $(($6 + $8)) ] \
        && [ "$6" -lt $(($2 + $4)) ]
}
questionClear() {
    local w
    for w in $(windows ' Alarm$'); do
        # shellcheck disable=SC2046 # the two geometries are four numbers each
        overlaps $(geometry "$w") $(geometry "$question") && return 1
    done
    return 0
}
within questionClear || fail "an alarm box covers the sheet's question"

step "Acknowledge on the apparent wind's box while the question is open"
apparent="$(window '^Apparent Wind Speed Alarm$')"
[ -n "$apparent" ] || fail "the apparent wind's box is gone"
clickAt "$apparent" 80 160
apparentGone() { [ -z "$(window '^Apparent Wind Speed Alarm$')" ]; }
within apparentGone || fail "the apparent wind's box took no click while the question was open"
[ -n "$(window '^CONFIRM RESET$')" ] || fail "the question went with the box's answer"

step "the question is declined"
xdotool windowactivate --sync "$question" key Escape
questionGone() { [ -z "$(window '^CONFIRM RESET$')" ]; }
within questionGone || fail "the question did not go"
[ -n "$(window '^Advanced Setup$')" ] || fail "the sheet closed with the question"
echo "passed"
