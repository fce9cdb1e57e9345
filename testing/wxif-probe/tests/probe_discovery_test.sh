#!/usr/bin/env bash
# The station interface searches the emulated gateway's bus: the weather station answers the
# address request and is found at its address, then tells who it is: product, configuration and
# both PGN lists.
source "${BASH_SOURCE[0]%/*}/../../scripttest.sh"
bin="$1"
script_test_begin wxif-discover
export NIMBREL_USER_HIVE="$tmp/user.db" NIMBREL_MACHINE_HIVE="$tmp/machine.db"
export NIMBREL_RUNTIME_DIR="$tmp/run"

step "the emulated gateway starts"
"$bin/n2k-gateway-emulator" --link "$tmp/gw" --address 35 --steady > "$tmp/emulator.out" 2>&1 &
emulator=$!
await "$tmp/emulator.out" "$emulator" "COM" || fail "the emulator did not say where it is"
[ -L "$tmp/gw" ] || fail "the emulator made no link"

step "the search of the gateway's bus"
"$bin/wxif-probe" --bus 2000 --device "$tmp/gw" --discover > "$tmp/probe.out" 2> "$tmp/probe.err"
[ "$(wc -l < "$tmp/probe.out")" -eq 1 ] || fail "not one sensor found"
grep -q -E '^\{"sensor": 0, "address": 35, "model": "[^"]+", "serial": "[^"]+", "info": 127, "txPgns": [1-9][0-9]*\}$' \
    "$tmp/probe.out" || fail "the sensor found is not the station as it describes itself"
grep -q "1 sensors found" "$tmp/probe.err" || fail "the count of sensors found is missing"

step "a gateway location that does not exist"
status=0
"$bin/wxif-probe" --bus 2000 --device "$tmp/none" --discover > "$tmp/none.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
echo ok
