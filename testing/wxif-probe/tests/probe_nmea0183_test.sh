#!/usr/bin/env bash
# The NMEA 0183 instrument emulator on a pseudo-terminal, the station interface reading it through
# its NMEA 0183 library: every value reaches the program's callbacks in the program's units.
source "${BASH_SOURCE[0]%/*}/../../scripttest.sh"
bin="$1"
script_test_begin wxif-probe
export NIMBREL_USER_HIVE="$tmp/user.db" NIMBREL_MACHINE_HIVE="$tmp/machine.db"

step "the probe's help"
help="$("$bin/wxif-probe" --help)"
grep -q -- "--bus 0183" <<< "$help" || fail "the help does not name --bus 0183"

step "the instrument emulator starts"
"$bin/nmea0183-emulator" --link "$tmp/wx" --seconds 600 --no-drift --set airTemp=-3.5 \
    --set windAppSpeed=12.5 --set pressure=1013.2 --set waterSpeed=4.5 > "$tmp/emulator.out" &
emulator=$!
await "$tmp/emulator.out" "$emulator" "^device" || fail "the emulator did not say where it is"
grep -q "^device /dev/pts/[0-9]* com [0-9]*$" "$tmp/emulator.out" || fail "no device line"

step "the instrument's values through the link"
"$bin/wxif-probe" --bus 0183 --device "$tmp/wx" --count 60 --seconds 200 \
    > "$tmp/probe.out" 2> "$tmp/probe.err"
[ "$(wc -l < "$tmp/probe.out")" -eq 60 ] || fail "not 60 operations"
if grep -v -E '^\{"op": "Notify[A-Za-z]+", "args": \[.*\]\}$' "$tmp/probe.out"; then
    fail "lines that are not one operation each"
fi
expect() {
    grep -q -F -- "$1" "$tmp/probe.out" || fail "missing: $1"
}
expect '{"op": "NotifyAirTempC", "args": [-3.5]}'
expect '{"op": "NotifyWindSpeedAppKts", "args": [12.5]}'
expect '{"op": "NotifyBarometricPressureBars", "args": [1013.2]}'
expect '{"op": "NotifyBarometricPressureIn", "args": [29.92]}'
expect '{"op": "NotifyWaterSpeedKts", "args": [4.5, 255]}'
grep -q "stream seen, port open" "$tmp/probe.err" || fail "the stream was not seen"

step "the instrument's COM number"
com="$(sed -n 's/^device .* com \([0-9]*\)$/\1/p' "$tmp/emulator.out")"
"$bin/wxif-probe" --bus 0183 --device "COM$com" --count 5 --seconds 200 > "$tmp/probe2.out" \
    2> "$tmp/probe2.err"
[ "$(wc -l < "$tmp/probe2.out")" -eq 5 ] || fail "not 5 operations from COM$com"

step "a device that does not exist, a bad bus"
status=0
"$bin/wxif-probe" --bus 0183 --device 77 --seconds 1 > "$tmp/none.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "exit status $status for a missing device, expected 1"
status=0
"$bin/wxif-probe" --bus 1999 --device 3 > "$tmp/badbus.out" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "exit status $status for a bad bus, expected 2"
echo ok
