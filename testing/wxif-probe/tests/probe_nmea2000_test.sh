#!/usr/bin/env bash
# The gateway emulator with its weather station on a pseudo-terminal; the station interface
# connects through the NMEA 2000 station library and the gateway driver: the station's values
# reach the program's callbacks in the program's units, from the node given every role only.
source "${BASH_SOURCE[0]%/*}/../../scripttest.sh"
bin="$1"
script_test_begin wxif-probe2000
export NIMBREL_USER_HIVE="$tmp/user.db" NIMBREL_MACHINE_HIVE="$tmp/machine.db"

step "the emulated gateway starts"
"$bin/n2k-gateway-emulator" --link "$tmp/gw" --address 35 --steady > "$tmp/emulator.out" 2>&1 &
emulator=$!
await "$tmp/emulator.out" "$emulator" "COM" || fail "the emulator did not say where it is"
[ -L "$tmp/gw" ] || fail "the emulator made no link"

step "the station's values through the gateway"
"$bin/wxif-probe" --bus 2000 --device "$tmp/gw" --sensor 35 --count 150 --seconds 200 \
    > "$tmp/probe.out" 2> "$tmp/probe.err"
[ "$(wc -l < "$tmp/probe.out")" -eq 150 ] || fail "not 150 operations"
if grep -v -E '^\{"op": "Notify[A-Za-z]+", "args": \[.*\]\}$' "$tmp/probe.out"; then
    fail "lines that are not one operation each"
fi
expect() {
    grep -q -F -- "$1" "$tmp/probe.out" || fail "missing: $1"
}
# The emulated station's fixed values: degrees Celsius, millibars, percent, degrees.
expect '{"op": "NotifyAirTempC", "args": [18.5]}'
expect '{"op": "NotifyBarometricPressureBars", "args": [1013]}'
expect '{"op": "NotifyHumidityRel", "args": [72]}'
expect '{"op": "NotifyMagneticVar", "args": [-1.5]}'
expect '{"op": "NotifyHeading", "args": [210, '
expect '{"op": "NotifyWindSpeedAppKts", "args": ['
grep -q "bus 2000, stream seen, port open" "$tmp/probe.err" || fail "the stream was not seen"

step "the roles given to another node"
"$bin/wxif-probe" --bus 2000 --device "$tmp/gw" --sensor 36 --seconds 2 \
    > "$tmp/other.out" 2> "$tmp/other.err"
[ ! -s "$tmp/other.out" ] || fail "values from a node that holds no role"
echo ok
