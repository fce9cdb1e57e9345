#!/usr/bin/env bash
# The two programs together: the emulator on a pseudo-terminal behind a link, the probe reading
# it through the link; every line the probe prints must be one JSON operation.
set -euo pipefail
bin="$1"
mkdir -p "${NIMBREL_TEST_TMP:-/tmp}"
tmp="$(mktemp -d "${NIMBREL_TEST_TMP:-/tmp}/probe-XXXXXX")"
export NIMBREL_USER_HIVE="$tmp/user.db" NIMBREL_MACHINE_HIVE="$tmp/machine.db"
trap 'kill "$emulator" 2>/dev/null || true; rm -rf "$tmp"' EXIT

# (whole texts first: grep -q ending a pipe early would fail it under pipefail)
help="$("$bin/nmea0183-emulator" --help)"
grep -q -- "--link PATH" <<< "$help"
help="$("$bin/nmea0183-probe" --help)"
grep -q -- "--count N" <<< "$help"

# The emulator and the probe end on their own signals (the device line, the count of lines); their
# time limits only keep a broken run from hanging, and CTest's timeout stands behind them.
"$bin/nmea0183-emulator" --link "$tmp/wx" --seconds 240 --no-drift --set airTemp=-3.5 \
    > "$tmp/emulator.out" &
emulator=$!
until grep -q "^device" "$tmp/emulator.out"; do
    kill -0 "$emulator" 2> /dev/null || break
    sleep 0.1
done
grep -q "^device /dev/pts/[0-9]* com [0-9]*$" "$tmp/emulator.out"
[ -L "$tmp/wx" ]

"$bin/nmea0183-probe" "$tmp/wx" --count 40 --seconds 200 --commands proprietary --query \
    > "$tmp/probe.out" 2> "$tmp/probe.err"
[ "$(wc -l < "$tmp/probe.out")" -eq 40 ]
if grep -v -E '^\{"op": "Notify[A-Za-z]+", "args": \[.*\]\}$' "$tmp/probe.out"; then
    echo "lines that are not one operation each" >&2
    exit 1
fi
grep -q '"op": "NotifyInfoModel", "args": \["NMB-WX1"\]' "$tmp/probe.out"
grep -q '"op": "NotifyAirTempC", "args": \[-3.5\]' "$tmp/probe.out"
grep -q "stream seen, data valid, port open" "$tmp/probe.err"

# a COM number that does not exist: exit status 1
if "$bin/nmea0183-probe" 77 --seconds 1 2> /dev/null; then exit 1; fi
echo ok
