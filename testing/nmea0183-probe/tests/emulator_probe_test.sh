#!/usr/bin/env bash
# The two programs together: the emulator on a pseudo-terminal behind a link, the probe reading
# it through the link; every line the probe prints must be one JSON operation.
source "${BASH_SOURCE[0]%/*}/../../scripttest.sh"
bin="$1"
script_test_begin probe
export NIMBREL_USER_HIVE="$tmp/user.db" NIMBREL_MACHINE_HIVE="$tmp/machine.db"

# (whole texts first: grep -q ending a pipe early would fail it under pipefail)
step "the programs' help"
help="$("$bin/nmea0183-emulator" --help)"
grep -q -- "--link PATH" <<< "$help" || fail "the emulator's help does not name --link"
help="$("$bin/nmea0183-probe" --help)"
grep -q -- "--count N" <<< "$help" || fail "the probe's help does not name --count"

# The emulator and the probe end on their own signals (the device line, the count of lines); their
# time limits only keep a broken run from hanging, and CTest's timeout stands behind them.
step "the emulator starts"
"$bin/nmea0183-emulator" --link "$tmp/wx" --seconds 240 --no-drift --set airTemp=-3.5 \
    > "$tmp/emulator.out" &
emulator=$!
await "$tmp/emulator.out" "$emulator" "^device" || fail "the emulator did not say where it is"
grep -q "^device /dev/pts/[0-9]* com [0-9]*$" "$tmp/emulator.out" || fail "no device line"
[ -L "$tmp/wx" ] || fail "the emulator made no link"

step "the probe reads the emulator"
"$bin/nmea0183-probe" "$tmp/wx" --count 40 --seconds 200 --commands proprietary --query \
    > "$tmp/probe.out" 2> "$tmp/probe.err"
[ "$(wc -l < "$tmp/probe.out")" -eq 40 ] || fail "not 40 operations"
if grep -v -E '^\{"op": "Notify[A-Za-z]+", "args": \[.*\]\}$' "$tmp/probe.out"; then
    fail "lines that are not one operation each"
fi
grep -q '"op": "NotifyInfoModel", "args": \["NMB-WX1"\]' "$tmp/probe.out" \
    || fail "the instrument's model is missing"
grep -q '"op": "NotifyAirTempC", "args": \[-3.5\]' "$tmp/probe.out" \
    || fail "the air temperature is missing"
grep -q "stream seen, data valid, port open" "$tmp/probe.err" || fail "the stream was not seen"

step "a COM number that does not exist"
status=0
"$bin/nmea0183-probe" 77 --seconds 1 > "$tmp/none.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
echo ok
