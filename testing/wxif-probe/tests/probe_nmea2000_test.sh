#!/usr/bin/env bash
# The gateway emulator with its weather station on a pseudo-terminal; the station interface
# connects through the NMEA 2000 station library and the gateway driver: the station's values
# reach the program's callbacks in the program's units, from the node given every role only.
set -euo pipefail
bin="$1"
mkdir -p "${NIMBREL_TEST_TMP:-/tmp}"
tmp="$(mktemp -d "${NIMBREL_TEST_TMP:-/tmp}/wxif-probe2000-XXXXXX")"
export NIMBREL_USER_HIVE="$tmp/user.db" NIMBREL_MACHINE_HIVE="$tmp/machine.db"
trap 'kill "$emulator" 2>/dev/null || true; rm -rf "$tmp"' EXIT

"$bin/n2k-gateway-emulator" --link "$tmp/gw" --address 35 --steady > "$tmp/emulator.out" 2>&1 &
emulator=$!
# Until the emulator says where it is, as long as it runs; CTest's timeout stands behind it.
until [ -L "$tmp/gw" ] && grep -q "COM" "$tmp/emulator.out"; do
    kill -0 "$emulator" 2> /dev/null || break
    sleep 0.1
done
[ -L "$tmp/gw" ]

"$bin/wxif-probe" --bus 2000 --device "$tmp/gw" --sensor 35 --count 150 --seconds 200 \
    > "$tmp/probe.out" 2> "$tmp/probe.err"
[ "$(wc -l < "$tmp/probe.out")" -eq 150 ]
if grep -v -E '^\{"op": "Notify[A-Za-z]+", "args": \[.*\]\}$' "$tmp/probe.out"; then
    echo "lines that are not one operation each" >&2
    exit 1
fi
expect() {
    grep -q -F -- "$1" "$tmp/probe.out" || { echo "missing: $1" >&2; cat "$tmp/probe.out" >&2; exit 1; }
}
# The emulated station's fixed values: degrees Celsius, millibars, percent, degrees.
expect '{"op": "NotifyAirTempC", "args": [18.5]}'
expect '{"op": "NotifyBarometricPressureBars", "args": [1013]}'
expect '{"op": "NotifyHumidityRel", "args": [72]}'
expect '{"op": "NotifyMagneticVar", "args": [-1.5]}'
expect '{"op": "NotifyHeading", "args": [210, '
expect '{"op": "NotifyWindSpeedAppKts", "args": ['
grep -q "bus 2000, stream seen, port open" "$tmp/probe.err"

# The roles given to another node: nothing of the station reaches the program.
"$bin/wxif-probe" --bus 2000 --device "$tmp/gw" --sensor 36 --seconds 2 \
    > "$tmp/other.out" 2> "$tmp/other.err"
[ ! -s "$tmp/other.out" ] || { echo "values from a node that holds no role:" >&2; head "$tmp/other.out" >&2; exit 1; }
echo ok
