#!/usr/bin/env bash
# The NMEA 0183 instrument emulator on a pseudo-terminal, the station interface reading it through
# its NMEA 0183 library: every value reaches the program's callbacks in the program's units.
set -euo pipefail
bin="$1"
mkdir -p "${NIMBREL_TEST_TMP:-/tmp}"
tmp="$(mktemp -d "${NIMBREL_TEST_TMP:-/tmp}/wxif-probe-XXXXXX")"
export NIMBREL_USER_HIVE="$tmp/user.db" NIMBREL_MACHINE_HIVE="$tmp/machine.db"
trap 'kill "$emulator" 2>/dev/null || true; rm -rf "$tmp"' EXIT

help="$("$bin/wxif-probe" --help)"
grep -q -- "--bus 0183" <<< "$help"

"$bin/nmea0183-emulator" --link "$tmp/wx" --seconds 600 --no-drift --set airTemp=-3.5 \
    --set windAppSpeed=12.5 --set pressure=1013.2 --set waterSpeed=4.5 > "$tmp/emulator.out" &
emulator=$!
# Until the emulator says where it is, as long as it runs; CTest's timeout stands behind it.
until grep -q "^device" "$tmp/emulator.out"; do
    kill -0 "$emulator" 2> /dev/null || break
    sleep 0.1
done
grep -q "^device /dev/pts/[0-9]* com [0-9]*$" "$tmp/emulator.out"

"$bin/wxif-probe" --bus 0183 --device "$tmp/wx" --count 60 --seconds 200 \
    > "$tmp/probe.out" 2> "$tmp/probe.err"
[ "$(wc -l < "$tmp/probe.out")" -eq 60 ]
if grep -v -E '^\{"op": "Notify[A-Za-z]+", "args": \[.*\]\}$' "$tmp/probe.out"; then
    echo "lines that are not one operation each" >&2
    exit 1
fi
expect() {
    grep -q -F -- "$1" "$tmp/probe.out" || { echo "missing: $1" >&2; cat "$tmp/probe.out" >&2; exit 1; }
}
expect '{"op": "NotifyAirTempC", "args": [-3.5]}'
expect '{"op": "NotifyWindSpeedAppKts", "args": [12.5]}'
expect '{"op": "NotifyBarometricPressureBars", "args": [1013.2]}'
expect '{"op": "NotifyBarometricPressureIn", "args": [29.92]}'
expect '{"op": "NotifyWaterSpeedKts", "args": [4.5, 255]}'
grep -q "stream seen, port open" "$tmp/probe.err"

# The COM number the emulator registered works as well.
com="$(sed -n 's/^device .* com \([0-9]*\)$/\1/p' "$tmp/emulator.out")"
"$bin/wxif-probe" --bus 0183 --device "COM$com" --count 5 --seconds 200 > "$tmp/probe2.out"
[ "$(wc -l < "$tmp/probe2.out")" -eq 5 ]

# A device that does not exist: exit status 1; a bad bus: 2.
if "$bin/wxif-probe" --bus 0183 --device 77 --seconds 1 2> /dev/null; then exit 1; fi
set +e
"$bin/wxif-probe" --bus 1999 --device 3 > /dev/null 2>&1
[ $? -eq 2 ] || exit 1
set -e
echo ok
