#!/usr/bin/env bash
# A person closing the program with Escape at a random moment of its start-up, on a real X display
# (Xvfb with the openbox window manager), against the emulated instrument on NMEA 0183 and the
# emulated gateway on NMEA 2000, each with the settings an earlier run left, so that the program
# finds the instrument by itself.
#
# Each run starts the program afresh. At a random moment between the start-up warning and 15 s
# after the main window shows, Escape is pressed and released a few times, 0.3 s apart, on whatever
# window has the focus, as a keyboard would (the warning, when it is still up, takes the first
# press; the person who waits answers it with Return after a second). A run passes when the
# program then ends by itself within a bound, without a crash and without a sanitizer's report, and
# has written its display preferences on the way out. A program still running a few seconds after
# the presses with nothing left to close them is pressed again, once every few seconds, as the
# person would.
#
#   testing/closestress/closestress.sh [options] [PROGRAM]
#     PROGRAM          the program (default build/asan/bin/nimbrel); its folder holds the
#                      emulators, nimbrel-registry and the pictures
#     --runs N         runs per bus (default 20)
#     --bus B          0183, 2000 or both (default both)
#     --seed S         the first run's seed (default: a random one); run k uses S+k-1, so
#                      `--seed X --runs 1` replays the run printed with seed X
#     --presses N      Escape presses per run (default 3)
#     --moment F       the moment as a share of the span (0 to 1) instead of a random one: 0 is
#                      the warning, 1 is 15 s after the main window shows
#     --failures DIR   where the folders of failed runs are kept (default /tmp)
#
# Prints a line per run, a summary line per bus and `N passed, N failed`; exits non-zero when a run
# failed. Needs Xvfb, openbox, xdotool and xprop (Debian: xvfb openbox xdotool x11-utils); gdb,
# when there, takes the stacks of a program that hangs.
set -uo pipefail

here="$(cd "${BASH_SOURCE[0]%/*}" && pwd)"
runs=20
buses=(0183 2000)
seed=""
presses=3
moment=""
failures=/tmp
program=""
while [ $# -gt 0 ]; do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --bus)
        case "$2" in
        0183 | 2000) buses=("$2") ;;
        both) buses=(0183 2000) ;;
        *) echo "closestress: --bus takes 0183, 2000 or both" >&2; exit 2 ;;
        esac
        shift 2
        ;;
    --seed) seed="$2"; shift 2 ;;
    --presses) presses="$2"; shift 2 ;;
    --moment) moment="$2"; shift 2 ;;
    --failures) failures="$2"; shift 2 ;;
    -h | --help) sed -n '2,/^set /p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "closestress: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) program="$1"; shift ;;
    esac
done
[ -n "$program" ] || program="$here/../../build/asan/bin/nimbrel"
[ -x "$program" ] || { echo "closestress: no program at $program" >&2; exit 2; }
bin="$(cd "${program%/*}" && pwd)"
program="$bin/${program##*/}"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "closestress: --runs takes a count" >&2; exit 2; }
[[ "$presses" =~ ^[1-9][0-9]*$ ]] || { echo "closestress: --presses takes a count" >&2; exit 2; }
[ -n "$seed" ] || seed=$(( (RANDOM << 15 | RANDOM) % 1000000 ))
[[ "$seed" =~ ^[0-9]+$ ]] || { echo "closestress: --seed takes a number" >&2; exit 2; }
[ -z "$moment" ] || [[ "$moment" =~ ^(0(\.[0-9]+)?|1(\.0*)?)$ ]] \
    || { echo "closestress: --moment takes a share from 0 to 1" >&2; exit 2; }

missing=()
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool xprop:x11-utils; do
    command -v "${tool%%:*}" > /dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "closestress: missing ${missing[*]}; install with: sudo apt-get install ${missing[*]}" >&2
    exit 2
fi
for tool in nimbrel-registry nmea0183-emulator n2k-gateway-emulator; do
    [ -x "$bin/$tool" ] || { echo "closestress: no $tool beside the program in $bin" >&2; exit 2; }
done

# The span of the program's start-up, from the warning's answer to its main window: it places the
# random moments over the whole span. It starts at what a quiet machine shows and follows the mean
# of the runs so far, as the machine's load lengthens it. A start-up that takes longer or shorter
# than that only moves presses between the start-up and the main window.
declare -A startupSeconds=([0183]=2 [2000]=3)
declare -A startupTotal=([0183]=0 [2000]=0) startupCount=([0183]=0 [2000]=0)
# The person reads the warning this long before answering it.
warningSeconds=1
# After the main window shows, the moment falls within this span.
mainSeconds=15
# The bounds of a run: for the warning to show, for the main window, for the program to end
# after the last press.
showBound=180
endBound=120

work="$(mktemp -d "${TMPDIR:-/tmp}/closestress-XXXXXX")"
xserver=0
manager=0
emulator=0
nimbrel=0
stopProcess() { # pid
    if [ "$1" -gt 0 ] && kill -0 "$1" 2> /dev/null; then
        kill "$1" 2> /dev/null
        for _ in $(seq 50); do kill -0 "$1" 2> /dev/null || break; sleep 0.1; done
        kill -9 "$1" 2> /dev/null
    fi
    wait "$1" 2> /dev/null
}
cleanup() {
    for pid in $nimbrel $emulator $manager $xserver; do stopProcess "$pid"; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now() { echo "$EPOCHREALTIME"; }
# Seconds from $1 to $2 (or now).
elapsed() { awk -v a="$1" -v b="${2:-$EPOCHREALTIME}" 'BEGIN { printf "%.1f", b - a }'; }
# Sleeps until the time $1.
sleepUntil() {
    local left
    left=$(awk -v t="$1" -v n="$EPOCHREALTIME" 'BEGIN { d = t - n; if (d > 0) printf "%.3f", d }')
    [ -z "$left" ] || sleep "$left"
}
later() { awk -v t="$1" -v d="$2" 'BEGIN { printf "%.6f", t + d }'; }

# ---- the display ------------------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.out" 2>&1 &
xserver=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "closestress: Xvfb did not start" >&2; cat "$work/xvfb.out" >&2; exit 2; }
export DISPLAY=":$(head -n 1 "$work/display")"
openbox > "$work/openbox.out" 2>&1 &
manager=$!
# The window manager is ready once it names itself on the root window.
for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" \
    || { echo "closestress: openbox did not start on $DISPLAY" >&2; cat "$work/openbox.out" >&2; exit 2; }

export QT_QPA_PLATFORM=xcb NIMBREL_DEBUG_OUTPUT=1
# As the tests' sanitizer settings, but for strict_string_checks: the X keyboard library's strndup
# of a name that is not terminated within its length trips it before the program's first line.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$here/../../cmake/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
key='SOFTWARE\TOLVEK\Nimbrel\Connections\Connect1'

echo "closestress: $program on $DISPLAY, $runs runs per bus (${buses[*]}), seed $seed"

# ---- one run ----------------------------------------------------------------------------------
# The settings an earlier run left, so that the program connects without its communications page.
storeEarlierRun() { # bus com
    local reg="$bin/nimbrel-registry"
    if [ "$1" = 0183 ]; then
        "$reg" set "$key" WxIFBus number 1
        "$reg" set "$key\\NMEA 0183" WxPort number "$2"
        "$reg" set "$key\\NMEA 0183" WxBaud number 4800
        "$reg" set "$key\\NMEA 0183" WxIFDetect number 2
        return
    fi
    "$reg" set "$key" WxIFBus number 2
    "$reg" set "$key\\NMEA 2000\\Device" Location text "$(printf 'COM%02d' "$2")"
    "$reg" set "$key\\NMEA 2000\\Device" Model text NGW-1
    "$reg" set "$key\\NMEA 2000\\Device" Part text NGW-1-USB
    "$reg" set "$key\\NMEA 2000\\Device" SerialNum text 1234567
    local name1=$(( (1211 << 21) | 0x0A1B2C )) name2=$(( (180 << 8) | (80 << 16) | (4 << 28) ))
    local role
    for role in AttitudeSensor CompassSensor GPSSensor WaterDepthSensor WaterSpeedSensor \
        WaterTempSensor WeatherSensor WindSensor; do
        "$reg" set "$key\\NMEA 2000\\$role" BusAddress number 35
        "$reg" set "$key\\NMEA 2000\\$role" BusNamePart1 number "$name1"
        "$reg" set "$key\\NMEA 2000\\$role" BusNamePart2 number "$name2"
        "$reg" set "$key\\NMEA 2000\\$role" Model text "WX200 Weather"
        "$reg" set "$key\\NMEA 2000\\$role" Part text WX-200-1
        "$reg" set "$key\\NMEA 2000\\$role" SerialNum text WX0012345
    done
}

# The program's visible window whose title matches $1, if any.
programWindow() {
    local w
    for w in $(xdotool search --all --onlyvisible --pid "$nimbrel" --name "$1" 2> /dev/null); do
        echo "$w"
        return 0
    done
    return 1
}
# The titles of the program's visible windows, the active one marked.
shownWindows() {
    local w active titles=""
    active=$(xdotool getactivewindow 2> /dev/null)
    for w in $(xdotool search --all --onlyvisible --pid "$nimbrel" --name . 2> /dev/null); do
        titles="$titles${titles:+, }'$(xdotool getwindowname "$w" 2> /dev/null)'"
        [ "$w" != "$active" ] || titles="$titles (active)"
    done
    echo "${titles:-none}"
}
# The main window: the program's title, or the sensor's once its identity has come.
mainWindow() { programWindow '^TOLVEK (Nimbrel|SENSOR)'; }

# A key pressed and released on the focused window, as a keyboard does.
press() {
    xdotool keydown "$1" 2> /dev/null
    sleep 0.05
    xdotool keyup "$1" 2> /dev/null
}

# Runs the program once on bus $1 with the seed $2. Sets `outcome` (ok, or what went wrong) and
# `detail`; the run's files are in $run.
runOnce() {
    local bus="$1" runSeed="$2"
    outcome=ok
    detail=""
    summary=""
    run="$work/run"
    rm -rf "$run"
    mkdir -p "$run/cwd" "$run/run"
    export NIMBREL_USER_HIVE="$run/user.db" NIMBREL_MACHINE_HIVE="$run/machine.db"
    export NIMBREL_RUNTIME_DIR="$run/run"

    # The moment, as a share of the whole span from the warning to 15 s after the main window; a
    # hash of the seed, so that neighbouring seeds fall far apart.
    local share draw
    draw=$(printf '%s' "$runSeed" | md5sum | cut -c1-8)
    share=$(awk -v r=$((16#$draw)) 'BEGIN { printf "%.4f", r / 4294967296 }')
    [ -z "$moment" ] || share=$moment
    local span
    span=$(awk -v w=$warningSeconds -v s="${startupSeconds[$bus]}" -v m=$mainSeconds -v f="$share" \
        'BEGIN { printf "%.3f", f * (w + s + m) }')

    # The instrument, its input kept open so that it runs until it is ended.
    mkfifo "$run/keep"
    if [ "$bus" = 0183 ]; then
        "$bin/nmea0183-emulator" --link "$run/wx" --seed "$runSeed" < "$run/keep" > "$run/emulator.out" 2>&1 &
    else
        "$bin/n2k-gateway-emulator" --link "$run/gw" < "$run/keep" > "$run/emulator.out" 2>&1 &
    fi
    emulator=$!
    exec 4> "$run/keep"
    local com=""
    for _ in $(seq 300); do
        if [ "$bus" = 0183 ]; then
            com=$(sed -n 's/^device .* com \([0-9]*\)$/\1/p' "$run/emulator.out")
        else
            com=$(sed -n 's/.*, COM\([0-9]*\).*/\1/p' "$run/emulator.out" | head -n 1)
        fi
        [ -n "$com" ] && break
        kill -0 "$emulator" 2> /dev/null || break
        sleep 0.1
    done
    if [ -z "$com" ]; then
        outcome=setup
        detail="the emulator gave no port"
    elif ! storeEarlierRun "$bus" "$com" > "$run/registry.out" 2>&1; then
        outcome=setup
        detail="the earlier run's settings could not be stored"
    fi
    if [ "$outcome" != ok ]; then
        exec 4>&-
        stopProcess "$emulator"
        emulator=0
        return
    fi

    ln -s "$bin"/* "$run/cwd/"
    (cd "$run/cwd" && exec "$program") > "$run/nimbrel.out" 2> "$run/nimbrel.err" &
    nimbrel=$!

    # The warning.
    local started warning main="" answered="" startup="" w
    started=$(now)
    until w=$(programWindow '^WARNING$'); do
        if ! kill -0 "$nimbrel" 2> /dev/null || [ "$(elapsed "$started" | cut -d. -f1)" -ge $showBound ]; then
            outcome=nowarning
            detail="the start-up warning did not show"
            break
        fi
        sleep 0.05
    done
    warning=$(now)
    local first="" where=""
    if [ "$outcome" = ok ]; then
        local offset
        offset=$(awk -v s="$span" -v w=$warningSeconds 'BEGIN { print (s < w) ? 1 : 0 }')
        if [ "$offset" = 1 ]; then
            # The presses begin on the warning.
            first=$(later "$warning" "$span")
        else
            sleepUntil "$(later "$warning" $warningSeconds)"
            press Return
            answered=$(now)
            local intoStartup
            intoStartup=$(awk -v s="$span" -v w=$warningSeconds -v u="${startupSeconds[$bus]}" \
                'BEGIN { d = s - w - u; printf "%.3f", d }')
            if awk -v d="$intoStartup" 'BEGIN { exit !(d < 0) }'; then
                # Within the start-up's span: at that time, whatever then shows.
                first=$(later "$warning" "$span")
            else
                # After the main window shows.
                until mainWindow > /dev/null; do
                    if ! kill -0 "$nimbrel" 2> /dev/null || [ "$(elapsed "$warning" | cut -d. -f1)" -ge $showBound ]; then
                        outcome=nomain
                        detail="the main window did not show"
                        break
                    fi
                    sleep 0.05
                done
                main=$(now)
                local took
                took=$(elapsed "$answered" "$main")
                startup=" after a start-up of ${took}s"
                startupCount[$bus]=$((startupCount[$bus] + 1))
                startupTotal[$bus]=$(awk -v a="${startupTotal[$bus]}" -v b="$took" 'BEGIN { print a + b }')
                startupSeconds[$bus]=$(awk -v a="${startupTotal[$bus]}" -v n="${startupCount[$bus]}" \
                    'BEGIN { printf "%.1f", a / n }')
                first=$(later "$main" "$intoStartup")
            fi
        fi
    fi

    local p t last
    if [ "$outcome" = ok ]; then
        sleepUntil "$first"
        # Where the first press lands, as the person sees it.
        if programWindow "^WARNING\$" > /dev/null; then
            where="warning"
        elif [ -n "$main" ]; then
            where="main+$(elapsed "$main")s$startup"
        elif mainWindow > /dev/null; then
            where="main, $(elapsed "$warning")s after the warning"
        else
            where="start-up, $(elapsed "$warning")s after the warning"
        fi
        for p in $(seq 0 $((presses - 1))); do
            t=$(later "$first" "$(awk -v p="$p" 'BEGIN { print 0.3 * p }')")
            sleepUntil "$t"
            kill -0 "$nimbrel" 2> /dev/null || break
            press Escape
        done
        last=$(now)

        # The program ends by itself. One left open is pressed again every few seconds while one
        # of its windows is the active one: the person closes what start-up put up after the
        # presses (the communications page, when they gave up the search), then the program.
        local again=0 nextPress
        nextPress=$(later "$last" 5)
        while kill -0 "$nimbrel" 2> /dev/null; do
            if [ "$(elapsed "$last" | cut -d. -f1)" -ge $endBound ]; then
                outcome=hang
                detail="still running ${endBound}s after the last press, showing: $(shownWindows)"
                if command -v gdb > /dev/null; then
                    timeout 60 gdb -p "$nimbrel" -batch -ex "thread apply all bt" \
                        > "$run/stacks.txt" 2>&1
                fi
                break
            fi
            if awk -v t="$nextPress" -v n="$EPOCHREALTIME" 'BEGIN { exit !(n >= t) }'; then
                if w=$(xdotool getactivewindow 2> /dev/null) \
                    && [ "$(xdotool getwindowpid "$w" 2> /dev/null)" = "$nimbrel" ]; then
                    press Escape
                    again=$((again + 1))
                fi
                nextPress=$(later "$(now)" 5)
            fi
            sleep 0.1
        done
        [ $again -eq 0 ] || detail="pressed again $again times"
    fi

    local status=0
    if kill -0 "$nimbrel" 2> /dev/null; then
        kill -9 "$nimbrel" 2> /dev/null
    fi
    wait "$nimbrel" 2> /dev/null || status=$?
    nimbrel=0
    exec 4>&-
    stopProcess "$emulator"
    emulator=0

    local cleans
    cleans=$(grep -c "CWxInterface::Clean: entered" "$run/nimbrel.err")
    summary="moment $share (${where:-none}), status $status, Clean entered $cleans times"
    [ "$outcome" = ok ] || return 0

    if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$run/nimbrel.err"; then
        outcome=sanitizer
        detail="$(grep -m1 -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$run/nimbrel.err")"
    elif [ $status -ge 128 ]; then
        outcome=crash
        detail="killed by signal $((status - 128))"
    elif [ $status -ne 0 ]; then
        outcome=status
        detail="exit status $status"
    else
        # The display preferences are written at the end, the QZ path last of them; none of them
        # was stored before.
        local reg="$bin/nimbrel-registry" qz gauges
        gauges=$("$reg" get "$key" NumberOfGauges 2> /dev/null)
        qz=$("$reg" get 'SOFTWARE\TOLVEK\Nimbrel' 'QZ Path' 2> /dev/null)
        if [ -z "$gauges" ] || [ "$qz" != "$run/cwd/QZ" ]; then
            outcome=preferences
            detail="the preferences were not written (NumberOfGauges '$gauges', QZ Path '$qz')"
        fi
    fi
}

# ---- the runs ---------------------------------------------------------------------------------
passedAll=0
failedAll=0
for bus in "${buses[@]}"; do
    declare -A counts=()
    passed=0
    failed=0
    for k in $(seq 1 "$runs"); do
        runSeed=$((seed + k - 1))
        runOnce "$bus" "$runSeed"
        line="NMEA $bus run $k/$runs seed $runSeed: $outcome, $summary${detail:+; $detail}"
        if [ "$outcome" = ok ]; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            counts[$outcome]=$(( ${counts[$outcome]:-0} + 1 ))
            mkdir -p "$failures"
            kept="$failures/closestress-$bus-seed$runSeed"
            rm -rf "$kept"
            mv "$run" "$kept"
            line="$line; files in $kept"
        fi
        echo "$line"
    done
    kinds=""
    for kind in "${!counts[@]}"; do kinds="$kinds ${kind} ${counts[$kind]}"; done
    echo "NMEA $bus: $runs runs, $passed passed, $failed failed${kinds:+ (${kinds# })}"
    unset counts
    passedAll=$((passedAll + passed))
    failedAll=$((failedAll + failed))
done
echo "$passedAll passed, $failedAll failed"
[ $failedAll -eq 0 ]
