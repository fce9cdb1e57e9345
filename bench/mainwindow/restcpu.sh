#!/usr/bin/env bash
# The program at rest on the emulated NMEA 2000 bus: the main window, fed by the gateway emulator
# (a weather station node, about 80 messages a second), on Qt's offscreen platform or on an X
# display. Prints the process's share of one core over the span, after a warm-up, with the
# settings and hives of its own temporary folder, and its resident memory at both ends of the span.
#
#   bench/mainwindow/restcpu.sh [BIN_DIR] [SECONDS]     defaults: build/default/bin, 60
#   WARM_SECONDS (default 20), CPUS (a taskset list, default: all),
#   XDISPLAY (e.g. :96): show the window on that X display instead; when no X server answers there,
#   one is started for the run (Xvfb, 1280x1024, 24 bits, with the openbox window manager)
set -euo pipefail

bin=$(realpath "${1:-build/default/bin}")
secs=${2:-60}
warm=${WARM_SECONDS:-20}
pin=()
[[ -n "${CPUS:-}" ]] && pin=(taskset -c "$CPUS")

work=$(mktemp -d)
emulator=0
program=0
xserver=0
manager=0
cleanup() {
    for pid in $program $emulator $manager $xserver; do
        if [[ $pid -gt 0 ]]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

if [[ -n "${XDISPLAY:-}" ]]; then
    export QT_QPA_PLATFORM=xcb DISPLAY=$XDISPLAY
    if ! xdpyinfo > /dev/null 2>&1; then
        Xvfb "$XDISPLAY" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.out" 2>&1 &
        xserver=$!
        for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.2; done
        xdpyinfo > /dev/null 2>&1 || { echo "restcpu: no X server on $XDISPLAY" >&2; exit 1; }
        openbox > "$work/openbox.out" 2>&1 &
        manager=$!
        sleep 1
    fi
else
    export QT_QPA_PLATFORM=offscreen
fi
export NIMBREL_USER_HIVE=$work/user.db NIMBREL_MACHINE_HIVE=$work/machine.db
export NIMBREL_SYSFS_ROOT=$work/sys NIMBREL_RUNTIME_DIR=$work/run
mkdir -p "$work/sys" "$work/run" "$work/cwd"

# The emulator runs until its standard input ends.
mkfifo "$work/keep"
"${pin[@]}" "$bin/n2k-gateway-emulator" --link "$work/gw" < "$work/keep" > "$work/emulator.out" 2>&1 &
emulator=$!
exec 3> "$work/keep"
for _ in $(seq 50); do grep -q "COM" "$work/emulator.out" && break; sleep 0.2; done
com=$(sed -n 's/.*, COM\([0-9]*\).*/\1/p' "$work/emulator.out" | head -1)
[[ -n "$com" ]] || { echo "restcpu: the emulator gave no port" >&2; exit 1; }

# The connection as the communications page stores it, with the emulated station in every role.
registry="$bin/nimbrel-registry"
key='SOFTWARE\TOLVEK\Nimbrel\Connections\Connect1'
"$registry" set "$key" WxIFBus number 2
"$registry" set "$key\\NMEA 2000\\Device" Location text "$(printf 'COM%02d' "$com")"
# The gateway as the emulator names itself.
identity=$("$bin/n2k-gateway-emulator" --identity)
device="$key\\NMEA 2000\\Device"
"$registry" set "$device" Model text "$(sed -n 's/^model //p' <<< "$identity")"
"$registry" set "$device" Part text "$(sed -n 's/^part //p' <<< "$identity")"
"$registry" set "$device" SerialNum text "$(sed -n 's/^serial //p' <<< "$identity")"
name1=$(( (1211 << 21) | 0x0A1B2C ))
name2=$(( (180 << 8) | (80 << 16) | (4 << 28) ))
for role in AttitudeSensor CompassSensor GPSSensor WaterDepthSensor WaterSpeedSensor \
    WaterTempSensor WeatherSensor WindSensor; do
    "$registry" set "$key\\NMEA 2000\\$role" BusAddress number 35
    "$registry" set "$key\\NMEA 2000\\$role" BusNamePart1 number $name1
    "$registry" set "$key\\NMEA 2000\\$role" BusNamePart2 number $name2
    "$registry" set "$key\\NMEA 2000\\$role" Model text "NWS-4 Weather"
    "$registry" set "$key\\NMEA 2000\\$role" Part text NWS-4-01
    "$registry" set "$key\\NMEA 2000\\$role" SerialNum text WX0012345
done

# The program reads its pictures from its start folder. Unattended (no box waits for an answer);
# its picture is taken only after the measurement.
ln -s "$bin"/* "$work/cwd/"
(
    cd "$work/cwd"
    export NIMBREL_SCREENSHOT=$work/shot.png NIMBREL_SCREENSHOT_SECONDS=$((warm + secs + 600))
    exec "${pin[@]}" "$bin/nimbrel" > "$work/nimbrel.out" 2>&1
) &
program=$!

cpuTicks() { awk '{ print $14 + $15 }' "/proc/$program/stat"; }
rssKb() { awk '/^VmRSS:/ { print $2 }' "/proc/$program/status"; }
sleep "$warm"
kill -0 "$program" 2>/dev/null || { echo "restcpu: the program ended" >&2; exit 1; }
before=$(cpuTicks)
rssBefore=$(rssKb)
sleep "$secs"
after=$(cpuTicks)
rssAfter=$(rssKb)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$secs" -v where="${XDISPLAY:-offscreen}" \
    -v r0="$rssBefore" -v r1="$rssAfter" 'BEGIN {
    printf "nimbrel at rest on NMEA 2000 (%s): %.0f ms of CPU in %d s = %.2f %% of a core;" \
        " resident %.1f -> %.1f MB\n", where, 1000 * t / hz, s, 100 * t / hz / s, r0 / 1024, r1 / 1024 }'
