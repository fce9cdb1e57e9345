#!/usr/bin/env bash
# Two copies of the program, each on its own connection and its own NMEA 0183 instrument: each
# runs on the settings a user's earlier run left under its connection number and leaves them
# there; neither writes over the other's bus, port, gateway, sensors, logs or screen layout.
#
# The second copy's number does not hang on timing: while it starts, a stand-in holds the first
# copy's instance lock, so it is asked whether to open another copy (yes) and takes connection 2;
# the first copy starts once that is settled.
#
# Connection 2 has lost its port: its copy opens the start-up communications page, where a user
# (a small library loaded into that copy) picks instrument 2's port, turns the decoded-data log on
# and presses Apply. What the dialog applies goes to connection 2 alone.
source "${BASH_SOURCE[0]%/*}/../../../testing/scripttest.sh"
bin="$1"
startPageUser="$2"
script_test_begin twocopies
export NIMBREL_USER_HIVE="$tmp/user.db" NIMBREL_MACHINE_HIVE="$tmp/machine.db"
export NIMBREL_RUNTIME_DIR="$tmp/run" NIMBREL_DEBUG_OUTPUT=1 QT_QPA_PLATFORM=offscreen

# The program starts in a folder of its own, with the pictures it loads from there; its data
# store goes there too.
mkdir "$tmp/work"
ln -s "$bin"/* "$tmp/work/"
cd "$tmp/work"

# Two instruments, each registered as a COM port.
step "two instruments start"
emulators=()
for i in 1 2; do
    "$bin/nmea0183-emulator" --link "$tmp/wx$i" --seed "$i" > "$tmp/emulator$i.out" 2>&1 &
    emulators[$i]=$!
done
com=()
for i in 1 2; do
    await "$tmp/emulator$i.out" "${emulators[$i]}" "^device " || fail "emulator $i did not start"
    com[$i]="$(sed -n 's/^device .* com \([0-9]*\)$/\1/p' "$tmp/emulator$i.out")"
    [ -n "${com[$i]}" ] || fail "emulator $i has no COM number"
done
[ "${com[1]}" != "${com[2]}" ] || fail "both instruments on COM${com[1]}"
# What was reached is printed as it happens, so a run that CTest ends says where it stood.
echo "instruments on COM${com[1]} and COM${com[2]}"

step "the settings of an earlier run"
# The settings an earlier run left: connection 1 reads instrument 1, connection 2 instrument 2
# and still keeps the gateway and the weather sensor it once used on NMEA 2000.
reg() { "$bin/nimbrel-registry" "$@"; }
key='SOFTWARE\TOLVEK\Nimbrel\Connections\Connect'
for i in 1 2; do
    reg set "$key$i" WxIFBus number 1
    [ "$i" = 2 ] || reg set "$key$i\\NMEA 0183" WxPort number "${com[$i]}"
    reg set "$key$i\\NMEA 0183" WxBaud number 4800
    reg set "$key$i\\NMEA 0183" WxIFDetect number 2
    reg set "$key$i" LogRawFlag number 0
    reg set "$key$i" LogDataFlag number 0
    reg set "$key$i" "Raw Data Log Path" text "$tmp/raw$i"
    reg set "$key$i" "Data Log Path" text "$tmp/data$i"
done
reg set "${key}1" "Screen Layout" number 1
reg set "${key}2" "Screen Layout" number 3
reg set "${key}2\\NMEA 2000\\Device" Location text COM41
reg set "${key}2\\NMEA 2000\\Device" Model text NVG-3
reg set "${key}2\\NMEA 2000\\Device" Part text 100-1
reg set "${key}2\\NMEA 2000\\Device" SerialNum text GW-2
reg set "${key}2\\NMEA 2000\\WeatherSensor" BusAddress number 35
reg set "${key}2\\NMEA 2000\\WeatherSensor" Model text KX420
reg set "${key}2\\NMEA 2000\\WeatherSensor" SerialNum text WX-2

# The second copy first, beside a holder of the first copy's lock.
step "the second copy starts beside the first copy's lock"
"$bin/namedlock_holder" '{5C1F0A93-2B7E-4D68-9A41-E07B3C2D9F15}' > "$tmp/holder.out" &
holder=$!
await "$tmp/holder.out" "$holder" "^locked" || fail "the instance lock could not be held"

# The user's library is loaded after the sanitizer's runtime when the program has one.
preload="$startPageUser"
asanRuntime="$(ldd "$bin/nimbrel" | sed -n 's/^[[:space:]]*libasan[^ ]* => \([^ ]*\).*/\1/p')"
[ -z "$asanRuntime" ] || preload="$asanRuntime $preload"
NIMBREL_SCREENSHOT="$tmp/copy2.png" NIMBREL_ANSWERS=yes NIMBREL_TEST_PORT="${com[2]}" \
    LD_PRELOAD="$preload" "$bin/nimbrel" > "$tmp/copy2.out" 2> "$tmp/copy2.err" &
copy2=$!
await "$tmp/copy2.err" "$copy2" "InitInstance: Connection 2" || fail "the second copy did not take connection 2"
echo "the second copy took connection 2"
kill "$holder"
wait "$holder" 2> /dev/null || true

step "the first copy starts"
NIMBREL_SCREENSHOT="$tmp/copy1.png" "$bin/nimbrel" > "$tmp/copy1.out" 2> "$tmp/copy1.err" &
copy1=$!

step "both copies end by themselves"
# Each ends by itself once its picture is saved; one that hangs runs into CTest's timeout.
for copy in 1 2; do
    pid=copy$copy
    wait "${!pid}" || fail "copy $copy ended with status $?"
    echo "copy $copy ended"
    [ -s "$tmp/copy$copy.png" ] || fail "copy $copy saved no picture"
done
grep -q "InitInstance: Connection 1" "$tmp/copy1.err" || fail "the first copy is not connection 1"
grep -q "Nimbrel is already running" "$tmp/copy2.err" || fail "the second copy was not asked"
grep -q "start page user: pressing Apply" "$tmp/copy2.err" \
    || fail "the second copy's start-up page was not applied"

step "what each copy left under its connection"
expect() { # key value expected
    local got
    got="$(reg get "$1" "$2")" || fail "$1 $2 is missing"
    [ "$got" = "$3" ] || fail "$1 $2: $got, expected $3"
}
for i in 1 2; do
    expect "$key$i" WxIFBus "1"
    expect "$key$i\\NMEA 0183" WxPort "${com[$i]}"
    expect "$key$i\\NMEA 0183" WxBaud "4800"
    expect "$key$i" LogRawFlag "0"
    expect "$key$i" "Raw Data Log Path" "$tmp/raw$i"
    expect "$key$i" "Data Log Path" "$tmp/data$i"
done
expect "${key}1" LogDataFlag "0"
expect "${key}2" LogDataFlag "1"
expect "${key}1" "Screen Layout" "1"
expect "${key}2" "Screen Layout" "3"
expect "${key}2\\NMEA 2000\\Device" Location "COM41"
expect "${key}2\\NMEA 2000\\Device" SerialNum "GW-2"
expect "${key}2\\NMEA 2000\\WeatherSensor" BusAddress "35"
expect "${key}2\\NMEA 2000\\WeatherSensor" SerialNum "WX-2"
# The first copy never used a gateway: what it saved of one is empty.
location="$(reg get "${key}1\\NMEA 2000\\Device" Location || true)"
case "$location" in "" | "") ;; *) fail "connection 1 holds the gateway $location" ;; esac
echo ok
