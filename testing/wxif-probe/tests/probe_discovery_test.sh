#!/usr/bin/env bash
# The station interface searches the emulated gateway's bus: the weather station answers the
# address request and is found at its address, then tells who it is: product, configuration and
# both PGN lists.
set -euo pipefail
bin="$1"
mkdir -p "${NIMBREL_TEST_TMP:-/tmp}"
tmp="$(mktemp -d "${NIMBREL_TEST_TMP:-/tmp}/wxif-discover-XXXXXX")"
export NIMBREL_USER_HIVE="$tmp/user.db" NIMBREL_MACHINE_HIVE="$tmp/machine.db"
export NIMBREL_RUNTIME_DIR="$tmp/run"
trap 'kill "$emulator" 2>/dev/null || true; rm -rf "$tmp"' EXIT

"$bin/n2k-gateway-emulator" --link "$tmp/gw" --address 35 --steady > "$tmp/emulator.out" 2>&1 &
emulator=$!
# Until the emulator says where it is, as long as it runs; CTest's timeout stands behind it.
until [ -L "$tmp/gw" ] && grep -q "COM" "$tmp/emulator.out"; do
    kill -0 "$emulator" 2> /dev/null || break
    sleep 0.1
done
[ -L "$tmp/gw" ]

"$bin/wxif-probe" --bus 2000 --device "$tmp/gw" --discover > "$tmp/probe.out" 2> "$tmp/probe.err"
[ "$(wc -l < "$tmp/probe.out")" -eq 1 ] || { cat "$tmp/probe.out" "$tmp/probe.err" >&2; exit 1; }
grep -q -E '^\{"sensor": 0, "address": 35, "model": "[^"]+", "serial": "[^"]+", "info": 127, "txPgns": [1-9][0-9]*\}$' \
    "$tmp/probe.out" || { cat "$tmp/probe.out" >&2; exit 1; }
grep -q "1 sensors found" "$tmp/probe.err"

# A gateway location that does not exist.
status=0
"$bin/wxif-probe" --bus 2000 --device "$tmp/none" --discover > /dev/null 2>&1 || status=$?
[ "$status" -eq 1 ]
echo ok
