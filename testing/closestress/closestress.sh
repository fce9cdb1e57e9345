#!/usr/bin/env bash
# A person closing the program at a random moment, on a real X display (Xvfb with the openbox
# window manager), against the emulated instrument on NMEA 0183 and the emulated gateway on NMEA
# 2000, each with the settings an earlier run left, so that the program finds the instrument by
# itself.
#
# Each run starts the program afresh and plays one scenario, chosen from the seed:
#   startup       the presses fall between the start-up warning and 15 s after the main window
#                 shows (the warning, when it is still up, takes the first press; the person who
#                 waits answers it with Return after a second); on NMEA 2000 a quarter of the runs
#                 press on the start-up's search box ("Auto-Detecting Sensor Data...") instead:
#                 up to 2 s after it shows, the window manager's close twice, 0.3 s apart
#   sheet-open    the main window's SETUP button is clicked; the presses fall while the setup
#                 sheet opens and asks the sensor for its identity
#   function      on the sheet's Sensor Hardware page, "Enable/Disable Functionality": the presses
#                 fall while the page gathers the sentence or PGN tables and its dialog opens
#   retest        the page's Retest (the self-test asked again)
#   orientation, offsets, options, calibration (the compass wizard), n2k-settings (NMEA 2000
#                 only): the page's button for that dialog; the presses fall while it opens and
#                 waits for the sensor's values
#   dialog-close  once the page has read the sensor, one of its buttons that open a dialog
#                 (chosen from the seed) is clicked, and within the first second after the click
#                 one window manager's close (Alt+F4) goes to whatever has the focus: mostly the
#                 sheet, while the dialog still gets ready (Sensor Offsets asks the sensor before
#                 it shows). A close of the sheet closes it, and the dialog does not open over it
#   close-twice   once the page has read the sensor, the sheet's Close is clicked, and clicked
#                 again at the same spot 0.1 to 1 s later (a double-click, or an impatient second
#                 click): the sheet closes, the main window stays
#   escape-click  once the page has read the sensor, Escape on the sheet, then a click on its
#                 Close 0.1 to 0.5 s later (a person who sees the sheet still there; the pointer
#                 rests on Close beforehand, and the click comes only while the sheet shows): the
#                 Escape alone closes the sheet, the click of the closing sheet is void, the main
#                 window stays
#   inactive-close
#                 once the page has read the sensor, another program's window (xmessage) takes the
#                 focus; a second later, one click on the sheet's close box (the title bar's X that
#                 openbox draws, found from the frame's extents): the sheet closes on that one
#                 click, the main window stays
#   wizard-steps  the page's compass calibration; once the wizard shows, its Next is double-clicked
#                 (0.1 to 0.5 s apart), on its first page or, after one Next, on the second, where
#                 Next starts the run and the wizard waits on the sensor; the person then watches
#                 the run for a few seconds: Next closes nothing
# A press sequence is a few presses 0.3 s apart of Escape or of the window manager's close
# (Alt+F4 to openbox), chosen from the seed, on whatever window has the focus, as a keyboard does.
# Escapes pressed ahead of a slow window close the windows below it in turn, as keys pressed ahead
# do: as many of them as windows shown close the main window too. The window manager's close is a
# close of the window that has the focus when it reaches the X server, as any key is: on the search
# box's double press, a second Alt+F4 that comes once the box has gone closes the main window (or
# the communications page that came instead). The script takes the X server's focus just before
# the key goes down and, on the same connection, just after: when the two differ, the press went
# to one of them and either outcome passes. A click is addressed to the window under the pointer:
# once that window is closing, more clicks on it do nothing, whether its close came from a click
# or from a key, and the window below stays open.
#
# After the presses the person follows a plan fixed in advance, never an open-ended loop: a window
# that start-up puts up and that must be answered (the communications page, a message box) is
# answered with one Escape once it has shown for a second, three at most (the wizard's question
# whether to cancel its calibration, which that Escape asks, is answered Yes with Return); a close
# that is still pending is waited for; and once the main window is the only window left, Escape is
# pressed on it once, unless a press already went to it. A run passes when
#   - every window a press went to closes within a bound, and none of the program's windows opens
#     after a close of the setup sheet or of the main window was asked,
#   - no window closes that nobody closed: the program does not end without a close of its main
#     window; in close-twice, escape-click and inactive-close the main window stays, in
#     wizard-steps the main window, the sheet and the wizard stay, until a press goes to them,
#   - the program then ends by itself within a bound, with status 0, without a sanitizer's
#     report, having shut down once (CWxInterface::Clean entered at most once) and written its
#     display preferences.
# A program still running after its plan fails the run ("close not carried out", naming the
# windows shown); it is pressed once more only to report what that press did.
#
#   testing/closestress/closestress.sh [options] [PROGRAM]
#     PROGRAM          the program (default build/asan/bin/nimbrel); its folder holds the
#                      emulators, nimbrel-registry and the pictures
#     --runs N         runs per bus (default 20)
#     --bus B          0183, 2000 or both (default both)
#     --scenario LIST  comma-separated scenarios from the list above, or all (default); each run
#                      takes one of them (those its bus offers), chosen from its seed
#     --seed S         the first run's seed (default: a random one); run k uses S+k-1, so
#                      `--seed X --runs 1` replays the run printed with seed X (with the same
#                      --scenario and --bus)
#     --presses N      presses per sequence (default 3; the search box's double press stays two)
#     --moment F       the moment as a share of the scenario's span (0 to 1) instead of a random
#                      one; in startup 0 is the warning, 1 is 15 s after the main window shows
#                      (on the search box it is the share of 2 s after the box shows;
#                      close-twice, escape-click, inactive-close and wizard-steps have no
#                      moment: they press when ready)
#     --failures DIR   where the folders of failed runs are kept (default /tmp)
#     --display N      the X server's display number (default: the first one free)
#
# Prints a line per run (seed, scenario, moment or gap, what was shown, where each press went, the
# plan's presses, the outcome), a summary line per bus and scenario and `N passed, N failed`; exits
# non-zero when a run failed. Needs Xvfb, openbox, xdotool, xprop, xwininfo and xmessage (Debian:
# xvfb openbox xdotool x11-utils); gdb, when there, takes the stacks of a program that hangs.
set -uo pipefail

here="$(cd "${BASH_SOURCE[0]%/*}" && pwd)"
source "$here/../xdisplay.sh"
runs=20
buses=(0183 2000)
seed=""
presses=3
moment=""
failures=/tmp
display=""
allScenarios=(startup sheet-open function retest orientation offsets options calibration n2k-settings
    dialog-close close-twice escape-click inactive-close wizard-steps)
scenarios=("${allScenarios[@]}")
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
    --scenario)
        scenarios=()
        if [ "$2" != all ]; then
            IFS=, read -r -a scenarios <<< "$2"
            for s in "${scenarios[@]}"; do
                [[ " ${allScenarios[*]} " == *" $s "* ]] \
                    || { echo "closestress: unknown scenario $s (${allScenarios[*]}, all)" >&2; exit 2; }
            done
        else
            scenarios=("${allScenarios[@]}")
        fi
        [ ${#scenarios[@]} -gt 0 ] || { echo "closestress: --scenario takes a list" >&2; exit 2; }
        shift 2
        ;;
    --moment) moment="$2"; shift 2 ;;
    --failures) failures="$2"; shift 2 ;;
    --display) display="${2#:}"; shift 2 ;;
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
for tool in Xvfb:xvfb openbox:openbox xdotool:xdotool xprop:x11-utils xwininfo:x11-utils \
    xmessage:x11-utils; do
    command -v "${tool%%:*}" > /dev/null || [[ " ${missing[*]} " == *" ${tool#*:} "* ]] \
        || missing+=("${tool#*:}")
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
# A window a press went to closes within this bound (a close held during a wait on the instrument
# is carried out once that wait is over; the longest is a few ten-second requests).
closeBound=60
# The person reads a window this long before answering it, and answers three at most.
readSeconds=1
maxAnswers=3
# Each scenario's span after its click, in seconds, over which the moment falls.
declare -A scenarioSpan=([sheet-open]=5 [function]=9 [retest]=3 [orientation]=4 [offsets]=4
    [options]=4 [calibration]=4 [n2k-settings]=5 [dialog-close]=1)
# The page's buttons that open a dialog, for dialog-close (n2k-settings on NMEA 2000 only).
dialogButtons=(function orientation options offsets calibration n2k-settings)
# The sheet's controls, as offsets in the sheet's window: the Sensor Hardware page lies below the
# tab row, at (7, 32) in the sheet; its buttons are 28 pixels high.
declare -A sheetButton=([function]="519 106" [orientation]="519 141" [options]="519 176"
    [offsets]="519 211" [calibration]="519 246" [n2k-settings]="519 316" [retest]="345 413")
# The sheet's own Close (at 560,503 95x28 in the sheet).
sheetClose="607 517"
# The main window's SETUP button (control 1058 at 840,4 78x38).
setupButton="879 23"
# The start-up's box that tells of a search: a quarter of the start-up runs press on it.
searchBox='^Auto-Detecting Sensor Data\.\.\.$'
searchBoxShare=0.25
# The presses fall this long at most after the box first shows (it shows for the hardware check,
# then again for the gateway's search).
searchBoxSeconds=2
# The compass wizard: its Next (later OK) lies at 341,246 50x14 of its 400x281 dialog units; a
# point within it as a share of the window's size. The person watches its run this long after
# the last Next (the emulated sensors' calibration ends by itself within a few seconds).
wizardTitle='^Compass Calibration$'
wizardNext="0.915 0.900"
watchSeconds=8
# The title of the other program's window in inactive-close.
otherTitle="closestress other program"

work="$(mktemp -d "${TMPDIR:-/tmp}/closestress-XXXXXX")"
emulator=0
nimbrel=0
watcher=0
otherProgram=0
stopProcess() { # pid
    if [ "$1" -gt 0 ] && kill -0 "$1" 2> /dev/null; then
        kill "$1" 2> /dev/null
        for _ in $(seq 50); do kill -0 "$1" 2> /dev/null || break; sleep 0.1; done
        kill -9 "$1" 2> /dev/null
    fi
    wait "$1" 2> /dev/null
}
cleanup() {
    for pid in $watcher $otherProgram $nimbrel $emulator $x_manager $x_server; do
        stopProcess "$pid"
    done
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
start_x_display "$work" "$display" || exit 2

export QT_QPA_PLATFORM=xcb NIMBREL_DEBUG_OUTPUT=1
# As the tests' sanitizer settings, but for strict_string_checks: the X keyboard library's strndup
# of a name that is not terminated within its length trips it before the program's first line.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$here/../../cmake/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
key='SOFTWARE\TOLVEK\Nimbrel\Connections\Connect1'

echo "closestress: $program on $DISPLAY, $runs runs per bus (${buses[*]}), scenarios ${scenarios[*]}, seed $seed"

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
    # The gateway as the emulator names itself.
    local identity device
    identity=$("$bin/n2k-gateway-emulator" --identity)
    device="$key\\NMEA 2000\\Device"
    "$reg" set "$device" Model text "$(sed -n 's/^model //p' <<< "$identity")"
    "$reg" set "$device" Part text "$(sed -n 's/^part //p' <<< "$identity")"
    "$reg" set "$device" SerialNum text "$(sed -n 's/^serial //p' <<< "$identity")"
    local name1=$(( (1211 << 21) | 0x0A1B2C )) name2=$(( (180 << 8) | (80 << 16) | (4 << 28) ))
    local role
    for role in AttitudeSensor CompassSensor GPSSensor WaterDepthSensor WaterSpeedSensor \
        WaterTempSensor WeatherSensor WindSensor; do
        "$reg" set "$key\\NMEA 2000\\$role" BusAddress number 35
        "$reg" set "$key\\NMEA 2000\\$role" BusNamePart1 number "$name1"
        "$reg" set "$key\\NMEA 2000\\$role" BusNamePart2 number "$name2"
        "$reg" set "$key\\NMEA 2000\\$role" Model text "NWS-4 Weather"
        "$reg" set "$key\\NMEA 2000\\$role" Part text NWS-4-01
        "$reg" set "$key\\NMEA 2000\\$role" SerialNum text WX0012345
    done
}

# The program's visible windows.
programWindows() { xdotool search --all --onlyvisible --pid "$nimbrel" --name . 2> /dev/null; }
# The program's visible window whose title matches $1, if any.
programWindow() {
    local w
    for w in $(xdotool search --all --onlyvisible --pid "$nimbrel" --name "$1" 2> /dev/null); do
        echo "$w"
        return 0
    done
    return 1
}
titleOf() { xdotool getwindowname "$1" 2> /dev/null; }
isProgramWindow() { [ -n "$1" ] && [ "$(xdotool getwindowpid "$1" 2> /dev/null)" = "$nimbrel" ]; }
isShown() { programWindows | grep -qx "$1"; }
# The titles of the program's visible windows, the active one marked.
shownWindows() {
    local w active titles=""
    active=$(xdotool getactivewindow 2> /dev/null)
    for w in $(programWindows); do
        titles="$titles${titles:+, }'$(titleOf "$w")'"
        [ "$w" != "$active" ] || titles="$titles (active)"
    done
    echo "${titles:-none}"
}
# The main window: the program's title, or the sensor's once its identity has come.
mainWindow() { programWindow '^TOLVEK (Nimbrel|SENSOR)'; }
# The window that has the X server's focus: where a key goes, and what the window manager's close
# names.
focusedWindow() { xdotool getwindowfocus 2> /dev/null; }

# A key pressed and released on the focused window, as a keyboard does; alt+F4 reaches the window
# manager, which closes the focused window.
press() {
    xdotool keydown "$1" 2> /dev/null
    sleep 0.05
    xdotool keyup "$1" 2> /dev/null
}
# A click at $2 $3 in the window $1.
clickAt() {
    xdotool mousemove --window "$1" "$2" "$3" 2> /dev/null
    sleep 0.05
    xdotool click 1 2> /dev/null
}

# A share from 0 to 1 drawn from the run's seed and $1: a hash, so that neighbouring seeds fall far
# apart. The moment of the start-up scenario hashes the seed alone, as it always has.
draw() {
    local h
    h=$(printf '%s' "$runSeed${1:+:$1}" | md5sum | cut -c1-8)
    awk -v r=$((16#$h)) 'BEGIN { printf "%.4f", r / 4294967296 }'
}

# Notes every window of the program that shows, with its time, until ended: a window that opens
# after a close was asked shows there even when it closes again between two looks.
watchWindows() {
    local seen="" now w shown
    while :; do
        shown=$(xdotool search --all --onlyvisible --pid "$nimbrel" --name . 2> /dev/null | sort)
        now=$EPOCHREALTIME
        for w in $shown; do
            grep -qx "$w" <<< "$seen" || echo "$now show $w $(xdotool getwindowname "$w" 2> /dev/null)"
        done
        for w in $seen; do
            grep -qx "$w" <<< "$shown" || echo "$now hide $w"
        done
        seen=$shown
        sleep 0.1
    done
}

# Waits up to $2 seconds until the program's stderr has more than $3 lines matching $1.
waitForLine() {
    local until
    until=$(later "$(now)" "$2")
    while [ "$(grep -c -- "$1" "$run/nimbrel.err")" -le "$3" ]; do
        kill -0 "$nimbrel" 2> /dev/null || return 1
        awk -v t="$until" -v n="$EPOCHREALTIME" 'BEGIN { exit !(n >= t) }' && return 1
        sleep 0.05
    done
}

fail() { # outcome detail
    [ "$outcome" != ok ] || outcome="$1"
    detail="$detail${detail:+; }$2"
}

# The person's presses at $1: $2 (default $presses) of $method, 0.3 s apart. Each press notes
# where it went. Keys pressed ahead of a slow window reach the windows below it in turn, as they
# close: once the Escapes that reached the program are as many as its windows shown at the first
# of them, the main window has been asked to close as well. The window manager's close is a close
# of the window that has the focus when the key reaches the X server, and of no other: the main
# window is asked by one that goes to it, also when the window it was pressed after has just gone.
# The X server's focus is taken just before the key goes down and, on the connection that sends
# the key, just after: when the two are the same window, the press went to it; when they differ,
# the focus moved as the key went down and the press went to either. The script then holds no
# window to that press, and lets the program end when one of the two was the main window
# (`aheadPossible`).
pressSequence() {
    local p t w ours at after title reached=0 stack="" wMain afterMain afterTitle either looked
    local tries
    for p in $(seq 0 $((${2:-$presses} - 1))); do
        t=$(later "$1" "$(awk -v p="$p" 'BEGIN { print 0.3 * p }')")
        sleepUntil "$t"
        kill -0 "$nimbrel" 2> /dev/null || break
        # What has the focus, looked at before the press: the press may close it. Looked at again
        # just before the key goes down, and read anew when it moved meanwhile.
        looked=""
        tries=0
        w=$(focusedWindow)
        while [ "$w" != "$looked" ] && [ $tries -lt 5 ]; do
            looked=$w
            tries=$((tries + 1))
            ours=0
            wMain=0
            title=""
            if isProgramWindow "$w"; then
                ours=1
                title=$(titleOf "$w")
                [[ ! "$title" =~ ^TOLVEK\ (Nimbrel|SENSOR) ]] || wMain=1
            fi
            w=$(focusedWindow)
        done
        # Still moving: the window read is the one before the press.
        w=$looked
        # Counted at the first press that reaches the program, when the main window shows beneath.
        if [ $ours = 1 ] && [ -z "$stack" ]; then
            stack=none
            ! mainWindow > /dev/null || stack=$(programWindows | wc -l)
        fi
        at=$(now)
        # No delay after the key: the server answers the look before the window manager or the
        # program can act on the key.
        after=$(xdotool keydown --delay 0 "$method" getwindowfocus 2> /dev/null)
        # Read at once, before the press may close it.
        afterTitle=""
        afterMain=0
        if [ "$after" != "$w" ] && isProgramWindow "$after"; then
            afterTitle=$(titleOf "$after")
            [[ ! "$afterTitle" =~ ^TOLVEK\ (Nimbrel|SENSOR) ]] || afterMain=1
        fi
        sleep 0.05
        xdotool keyup "$method" 2> /dev/null
        if [ "$method" != Escape ] && [ "$after" != "$w" ] \
            && { [ $ours = 1 ] || [ -n "$afterTitle" ]; }; then
            either=nothing
            [ $ours = 0 ] || either="'$title'"
            if [ -n "$afterTitle" ]; then
                either="$either or '$afterTitle'"
            else
                either="$either or nothing"
            fi
            pressed="$pressed${pressed:+, }$either (the focus moved as the key went down)"
            [ $wMain = 0 ] && [ $afterMain = 0 ] || aheadPossible=1
        elif [ $ours = 1 ]; then
            asked+=("$w $at")
            if [ "$w" = "$mainWin" ] || [ $wMain = 1 ]; then
                mainWin=$w
                mainAsked=1
            fi
            if [ $mainAsked = 1 ] || [ "$title" = "Advanced Setup" ]; then
                [ -n "$topAsked" ] || topAsked=$at
            fi
            pressed="$pressed${pressed:+, }'$title'"
            reached=$((reached + 1))
        else
            pressed="$pressed${pressed:+, }nothing"
        fi
    done
    if [ "$method" = Escape ] && [ "${stack:-none}" != none ] && [ $reached -ge "$stack" ] \
        && [ $mainAsked = 0 ]; then
        mainAsked=1
        [ -n "$topAsked" ] || topAsked=$(now)
        pressed="$pressed (ahead to the main window)"
    fi
}

# A second click where the pointer is, $1 seconds after the time $2, where the first went to the
# window $3 titled $4; notes where it went.
clickAgain() {
    sleepUntil "$(later "$2" "$1")"
    if isShown "$3"; then
        pressed="$pressed, again ${1}s later on '$4'"
    else
        pressed="$pressed, again ${1}s later on what lay below, '$4' having gone"
    fi
    xdotool click 1 2> /dev/null
}

# Notes the window $1 as one that only a press may close.
keep() {
    [ -n "$1" ] || return 0
    keptWindows+=("$1")
    keptTitle[$1]=$(titleOf "$1")
}

# close-twice on the sheet $1: its Close clicked, and clicked again at the same spot after a gap
# drawn from the seed.
closeTwice() {
    local x y at title
    gap=$(awk -v d="$(draw gap)" 'BEGIN { printf "%.2f", 0.1 + 0.9 * d }')
    mainWin=$(mainWindow) || mainWin=""
    keep "$mainWin"
    where="page read, showing $(shownWindows)"
    read -r x y <<< "$sheetClose"
    title=$(titleOf "$1")
    xdotool mousemove --window "$1" "$x" "$y" 2> /dev/null
    sleep 0.05
    at=$(now)
    xdotool click 1 2> /dev/null
    asked+=("$1 $at")
    topAsked=$at
    pressed="'Close' of '$title'"
    clickAgain "$gap" "$at" "$1" "$title"
}

# Waits up to $2 seconds until the window $1 has the X server's focus.
waitFocus() {
    local by
    by=$(later "$(now)" "$2")
    until [ "$(focusedWindow)" = "$1" ]; do
        awk -v t="$by" -v n="$EPOCHREALTIME" 'BEGIN { exit !(n >= t) }' && return 1
        sleep 0.05
    done
}

# escape-click on the sheet $1: Escape on it, then a click on its Close after a gap drawn from the
# seed, made only while the sheet still shows (the person sees it there). The pointer rests on
# Close beforehand.
escapeClick() {
    local x y at title
    gap=$(awk -v d="$(draw gap)" 'BEGIN { printf "%.2f", 0.1 + 0.4 * d }')
    mainWin=$(mainWindow) || mainWin=""
    keep "$mainWin"
    keep "$1"
    title=$(titleOf "$1")
    if ! waitFocus "$1" $closeBound; then
        outcome=nosheet
        detail="the sheet never had the focus for the Escape, showing: $(shownWindows)"
        return
    fi
    read -r x y <<< "$sheetClose"
    xdotool mousemove --window "$1" "$x" "$y" 2> /dev/null
    sleep 0.05
    where="page read, showing $(shownWindows)"
    at=$(now)
    press Escape
    asked+=("$1 $at")
    topAsked=$at
    pressed="'$title'"
    sleepUntil "$(later "$at" "$gap")"
    if isShown "$1"; then
        xdotool click 1 2> /dev/null
        pressed="$pressed, the click on its Close ${gap}s later"
    else
        pressed="$pressed, no click: it had gone within ${gap}s"
    fi
}

# The frame that openbox puts around the window $1, as "left top right bottom" on the screen (right
# and bottom exclusive), from the window's place and the frame's extents.
frameOf() {
    local geometry extents
    # Without a window, xwininfo would wait for one to be clicked.
    [ -n "$1" ] || return 1
    geometry=$(xwininfo -id "$1" 2> /dev/null) || return 1
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2> /dev/null)
    [[ "$extents" == *=* ]] || return 1
    awk -v e="${extents#*=}" '
        /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
        END {
            split(e, f, ",")
            printf "%d %d %d %d\n", x - f[1], y - f[3], x + w + f[2], y + h + f[4]
        }' \
        <<< "$geometry"
}
# The middle of the close box of the window $1 on the screen: openbox's theme draws it at the
# title bar's right end, a square of the title bar's height less its padding.
closeBoxOf() {
    local left top right bottom title
    read -r left top right bottom <<< "$(frameOf "$1")" || return 1
    [ -n "$bottom" ] || return 1
    title=$(xprop -id "$1" _NET_FRAME_EXTENTS 2> /dev/null | awk -F', *' '{ print $3 }')
    echo "$((right - title / 2 - 1)) $((top + title / 2 - 1))"
}
# Another program's window, shown in the screen's lower right corner: its process is
# `otherProgram`, its window `otherWindow` (empty when it did not show within a bound). xmessage
# does not name its process on its window; its title is its own on this display.
showOtherProgram() {
    local by
    xmessage -title "$otherTitle" -geometry -0-0 "Another program" > "$work/xmessage.out" 2>&1 &
    otherProgram=$!
    otherWindow=""
    by=$(later "$(now)" $showBound)
    until otherWindow=$(xdotool search --all --onlyvisible --name "^$otherTitle\$" 2> /dev/null \
        | head -n 1) && [ -n "$otherWindow" ]; do
        kill -0 "$otherProgram" 2> /dev/null || return
        awk -v t="$by" -v n="$EPOCHREALTIME" 'BEGIN { exit !(n >= t) }' && return
        sleep 0.05
    done
}
# Once, before the runs: a click at closeBoxOf closes a window, as inactive-close needs.
checkCloseBox() {
    local other box
    showOtherProgram
    other=$otherWindow
    box=$(closeBoxOf "$other")
    if [ -n "$box" ]; then
        xdotool mousemove $box click 1 2> /dev/null
        for _ in $(seq 100); do kill -0 "$otherProgram" 2> /dev/null || break; sleep 0.1; done
    fi
    if kill -0 "$otherProgram" 2> /dev/null; then
        stopProcess "$otherProgram"
        otherProgram=0
        echo "closestress: a click at ${box:-no place} did not close a window: openbox's close" \
            "box is not where the script looks for it (frame ${other:+$(frameOf "$other")})" >&2
        exit 2
    fi
    wait "$otherProgram" 2> /dev/null
    otherProgram=0
    xdotool mousemove 0 0 2> /dev/null
}

# inactive-close on the sheet $1: another program's window takes the focus; a second later, one
# click on the sheet's close box.
inactiveClose() {
    local other x y at title left top right bottom
    mainWin=$(mainWindow) || mainWin=""
    keep "$mainWin"
    keep "$1"
    title=$(titleOf "$1")
    showOtherProgram
    other=$otherWindow
    if [ -z "$other" ] || ! waitFocus "$other" $closeBound; then
        outcome=setup
        detail="another program's window did not take the focus (${other:-not shown})"
        return
    fi
    sleep $readSeconds
    read -r x y <<< "$(closeBoxOf "$1")"
    read -r left top right bottom <<< "$(frameOf "$other")"
    if [ -z "$y" ]; then
        outcome=nosheet
        detail="the sheet's frame was not found, showing: $(shownWindows)"
        return
    fi
    if [ -n "$bottom" ] && [ "$x" -ge "$left" ] && [ "$x" -lt "$right" ] && [ "$y" -ge "$top" ] \
        && [ "$y" -lt "$bottom" ]; then
        outcome=setup
        detail="the other program's window covers the sheet's close box"
        return
    fi
    where="page read, another program's window active, showing $(shownWindows)"
    xdotool mousemove "$x" "$y" 2> /dev/null
    sleep 0.05
    at=$(now)
    xdotool click 1 2> /dev/null
    asked+=("$1 $at")
    topAsked=$at
    pressed="the close box of '$title'"
}

# wizard-steps on the sheet $1: the compass wizard opened, its Next double-clicked on the page
# drawn from the seed, its run watched.
wizardSteps() {
    local x y wizard="" title size width height at
    mainWin=$(mainWindow) || mainWin=""
    keep "$mainWin"
    keep "$1"
    read -r x y <<< "${sheetButton[calibration]}"
    clickAt "$1" "$x" "$y"
    for _ in $(seq $((closeBound * 10))); do
        wizard=$(programWindow "$wizardTitle") && break
        kill -0 "$nimbrel" 2> /dev/null || break
        sleep 0.1
    done
    if [ -z "$wizard" ]; then
        outcome=nowizard
        detail="the compass wizard did not show, showing: $(shownWindows)"
        return
    fi
    keep "$wizard"
    title=$(titleOf "$wizard")
    sleep $readSeconds
    size=$(xdotool getwindowgeometry --shell "$wizard" 2> /dev/null)
    width=$(sed -n 's/^WIDTH=//p' <<< "$size")
    height=$(sed -n 's/^HEIGHT=//p' <<< "$size")
    read -r x y <<< "$(awk -v w="$width" -v h="$height" -v s="$wizardNext" \
        'BEGIN { split(s, f, " "); printf "%d %d", w * f[1], h * f[2] }')"
    gap=$(awk -v d="$(draw gap)" 'BEGIN { printf "%.2f", 0.1 + 0.4 * d }')
    where="first page"
    if awk -v d="$(draw page)" 'BEGIN { exit !(d >= 0.5) }'; then
        clickAt "$wizard" "$x" "$y"
        pressed=" and a second later 'Next'"
        sleep $readSeconds
        where="second page"
    fi
    where="$where, showing $(shownWindows)"
    clickAt "$wizard" "$x" "$y"
    at=$(now)
    pressed="'Next' of '$title'$pressed"
    clickAgain "$gap" "$at" "$wizard" "$title"
    sleep $watchSeconds
}

# Fails the run for each window of $@ that closed while the program ran on, before any press went
# to it. A window's last look decides (under load one look can miss every window).
checkKept() {
    local id entry first gone
    for id in "$@"; do
        first=""
        for entry in "${asked[@]}"; do
            [ "${entry%% *}" != "$id" ] || { first=${entry#* }; break; }
        done
        gone=$(awk -v w="$id" '$3 == w { last = $2; at = $1 } END { if (last == "hide") print at }' \
            "$run/windows.log")
        [ -n "$gone" ] || continue
        [ -n "$first" ] && awk -v g="$gone" -v f="$first" 'BEGIN { exit !(g >= f) }' && continue
        fail closed "'${keptTitle[$id]}' closed without a close of it"
    done
}

# Runs the program once on bus $1 with the seed $2 in the scenario $3. Sets `outcome` (ok, or what
# went wrong), `summary` and `detail`; the run's files are in $run.
runOnce() {
    local bus="$1" scenario="$3"
    runSeed="$2"
    outcome=ok
    detail=""
    summary=""
    run="$work/run"
    rm -rf "$run"
    mkdir -p "$run/cwd" "$run/run"
    export NIMBREL_USER_HIVE="$run/user.db" NIMBREL_MACHINE_HIVE="$run/machine.db"
    export NIMBREL_RUNTIME_DIR="$run/run"

    local share
    if [ "$scenario" = startup ]; then share=$(draw); else share=$(draw moment); fi
    [ -z "$moment" ] || share=$moment
    method=Escape
    awk -v d="$(draw method)" 'BEGIN { exit !(d >= 0.5) }' && method=alt+F4
    # A start-up run that aims at the search box; the runs of the other scenarios that click.
    local aimBox=0
    if [ "$scenario" = startup ] && [ "$bus" = 2000 ] \
        && awk -v d="$(draw search-box)" -v s=$searchBoxShare 'BEGIN { exit !(d < s) }'; then
        aimBox=1
        method=alt+F4
    fi
    case "$scenario" in
    dialog-close) method=alt+F4 ;;
    close-twice | wizard-steps) method=click ;;
    escape-click) method="Escape and click" ;;
    inactive-close) method="one click" ;;
    esac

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
    watchWindows > "$run/windows.log" 2>&1 &
    watcher=$!

    # Where the presses went, the windows they went to ("id time"), the plan's own presses.
    pressed=""
    asked=()
    mainAsked=0
    aheadPossible=0
    mainWin=""
    topAsked=""
    # The windows that only a press may close, with their titles.
    keptWindows=()
    declare -gA keptTitle=()
    local planned="" where="" first="" gap="" aimed=""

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

    waitMain() {
        until mainWin=$(mainWindow); do
            if ! kill -0 "$nimbrel" 2> /dev/null || [ "$(elapsed "$warning" | cut -d. -f1)" -ge $showBound ]; then
                outcome=nomain
                detail="the main window did not show, showing: $(shownWindows)"
                return 1
            fi
            sleep 0.05
        done
        main=$(now)
    }

    if [ "$outcome" = ok ] && [ $aimBox = 1 ]; then
        # The warning answered, the search box waited for; once it shows, after up to two seconds
        # drawn from the seed, a double press: on the box of the hardware check or on the one of
        # the gateway's search that follows it. Should the main window show first, the start-up
        # had no box to press on, and the presses fall on the main window.
        sleepUntil "$(later "$warning" $warningSeconds)"
        press Return
        answered=$(now)
        # Drawn ahead: once the box shows, nothing slow comes before the presses.
        local box="" delay
        share=$(draw moment)
        [ -z "$moment" ] || share=$moment
        delay=$(awk -v d="$share" -v s=$searchBoxSeconds 'BEGIN { printf "%.3f", s * d }')
        until box=$(programWindow "$searchBox") || mainWindow > /dev/null; do
            if ! kill -0 "$nimbrel" 2> /dev/null \
                || [ "$(elapsed "$answered" | cut -d. -f1)" -ge $showBound ]; then
                outcome=nomain
                detail="neither the search box nor the main window showed, showing: $(shownWindows)"
                break
            fi
            sleep 0.02
        done
        if [ "$outcome" = ok ]; then
            local seen
            seen=$(now)
            sleep "$delay"
            first=$(now)
            pressSequence "$first" 2
            if [ -n "$box" ]; then
                where="search box+$(elapsed "$seen" "$first")s, shown"
                where="$where $(elapsed "$answered" "$seen")s after the warning's answer"
            else
                where="no search box, main window+$(elapsed "$seen" "$first")s"
            fi
        fi
    elif [ "$outcome" = ok ] && [ "$scenario" = startup ]; then
        local span
        span=$(awk -v w=$warningSeconds -v s="${startupSeconds[$bus]}" -v m=$mainSeconds -v f="$share" \
            'BEGIN { printf "%.3f", f * (w + s + m) }')
        if awk -v s="$span" -v w=$warningSeconds 'BEGIN { exit !(s < w) }'; then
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
            elif waitMain; then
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
        if [ "$outcome" = ok ]; then
            sleepUntil "$first"
            if programWindow "^WARNING\$" > /dev/null; then
                where="warning"
            elif [ -n "$main" ]; then
                where="main+$(elapsed "$main")s$startup"
            elif mainWindow > /dev/null; then
                where="main, $(elapsed "$warning")s after the warning"
            else
                where="start-up, $(elapsed "$warning")s after the warning"
            fi
            where="$where, showing $(shownWindows)"
            mainWin=$(mainWindow)
            pressSequence "$first"
        fi
    elif [ "$outcome" = ok ]; then
        # The setup sheet: the warning answered, the main window shown, its SETUP button clicked
        # until the sheet opens (it waits a few seconds after start-up).
        sleepUntil "$(later "$warning" $warningSeconds)"
        press Return
        if waitMain; then
            sleep 3
            local clicked="" entered
            entered=$(grep -c "ENTERING SETUP" "$run/nimbrel.err")
            for _ in $(seq 40); do
                mainWin=$(mainWindow) || break
                clickAt "$mainWin" $setupButton
                clicked=$(now)
                waitForLine "ENTERING SETUP" 1.5 "$entered" && break
                clicked=""
            done
            local sheet=""
            if [ -z "$clicked" ]; then
                outcome=nosheet
                detail="the SETUP button did not open the sheet, showing: $(shownWindows)"
            elif [ "$scenario" != sheet-open ]; then
                # The page has the sensor's identity and self-test, then a second to look.
                for _ in $(seq 300); do
                    sheet=$(programWindow '^Advanced Setup$') && break
                    sleep 0.1
                done
                waitForLine "CSetupHardwareDlg::OnInfoMsg: POST" 20 0
                sleep 1
                sheet=$(programWindow '^Advanced Setup$') || sheet=""
                if [ -z "$sheet" ]; then
                    outcome=nosheet
                    detail="the sheet did not show, showing: $(shownWindows)"
                elif [ "$scenario" = close-twice ]; then
                    closeTwice "$sheet"
                elif [ "$scenario" = escape-click ]; then
                    escapeClick "$sheet"
                elif [ "$scenario" = inactive-close ]; then
                    inactiveClose "$sheet"
                elif [ "$scenario" = wizard-steps ]; then
                    wizardSteps "$sheet"
                else
                    local x y button=$scenario
                    if [ "$scenario" = dialog-close ]; then
                        local offeredButtons=${#dialogButtons[@]}
                        [ "$bus" = 2000 ] || offeredButtons=$((offeredButtons - 1))
                        button=${dialogButtons[$(awk -v d="$(draw button)" -v n=$offeredButtons \
                            'BEGIN { print int(d * n) }')]}
                        aimed="$button: "
                    fi
                    read -r x y <<< "${sheetButton[$button]}"
                    clickAt "$sheet" "$x" "$y"
                    clicked=$(now)
                fi
            fi
            if [ "$outcome" = ok ] && [ -n "${scenarioSpan[$scenario]:-}" ]; then
                first=$(later "$clicked" "$(awk -v f="$share" -v s="${scenarioSpan[$scenario]}" \
                    'BEGIN { printf "%.3f", f * s }')")
                sleepUntil "$first"
                where="${aimed}click+$(elapsed "$clicked")s, showing $(shownWindows)"
                if [ "$scenario" = dialog-close ]; then
                    pressSequence "$(now)" 1
                else
                    pressSequence "$(now)"
                fi
            fi
        fi
    fi

    # The plan: what is still up is answered or waited for; the main window, once alone, gets one
    # Escape. It ends when the program does or its bound has passed.
    local last stable="" stableSince answers=0 view active title opened="" failedClose="" lastAnswered=""
    # A close that a window turned into a question, answered: that window stays on a page of its
    # own, and its close is no longer pending ("id" -> the answer's time).
    local -A settled=()
    last=$(now)
    stableSince=$last
    local endBy
    endBy=$(later "$last" $endBound)
    while [ "$outcome" = ok ] && kill -0 "$nimbrel" 2> /dev/null; do
        if awk -v t="$endBy" -v n="$EPOCHREALTIME" 'BEGIN { exit !(n >= t) }'; then
            break
        fi
        # Every window a press went to closes within its bound.
        local entry id at
        for entry in "${asked[@]}"; do
            read -r id at <<< "$entry"
            [ "$id" != "$mainWin" ] || continue
            awk -v a="$at" -v s="${settled[$id]:-0}" 'BEGIN { exit !(a > s) }' || continue
            if isShown "$id" && awk -v a="$at" -v b=$closeBound -v n="$EPOCHREALTIME" 'BEGIN { exit !(n - a >= b) }'; then
                failedClose="'$(titleOf "$id")' still shown ${closeBound}s after a press closed it"
            fi
        done
        [ -z "$failedClose" ] || break
        if [ $mainAsked = 1 ]; then
            sleep 0.2
            continue
        fi
        active=$(xdotool getactivewindow 2> /dev/null)
        view="$active $(programWindows | sort | tr '\n' ' ')"
        if [ "$view" != "$stable" ]; then
            stable=$view
            stableSince=$(now)
        elif awk -v s="$stableSince" -v r=$readSeconds -v n="$EPOCHREALTIME" 'BEGIN { exit !(n - s >= r) }'; then
            local pending=0
            for entry in "${asked[@]}"; do
                read -r id at <<< "$entry"
                awk -v a="$at" -v s="${settled[$id]:-0}" 'BEGIN { exit !(a > s) }' || continue
                ! isShown "$id" || pending=1
            done
            mainWin=$(mainWindow) || mainWin=""
            title=$(titleOf "$active")
            if ! isProgramWindow "$active"; then
                # Nothing of the program has the focus: the person clicks on its main window when
                # that is all there is.
                if [ -n "$mainWin" ] && [ "$(programWindows | wc -l)" = 1 ]; then
                    xdotool windowactivate "$mainWin" 2> /dev/null
                    stable=""
                fi
            elif [ "$title" = WARNING ]; then
                press Return
                planned="$planned${planned:+, }Return on 'WARNING'"
                stable=""
            elif [ "$title" = "Cancel confirmation" ] && [ -n "$lastAnswered" ]; then
                # The wizard asks whether its run is to be cancelled: yes, the person leaves it.
                press Return
                planned="$planned${planned:+, }Return (Yes) on '$title'"
                settled[$lastAnswered]=$(now)
                stable=""
            elif [ "$active" = "$mainWin" ] && [ $pending = 0 ] \
                && [ "$(programWindows | wc -l)" = 1 ]; then
                at=$(now)
                press Escape
                planned="$planned${planned:+, }Escape on the main window"
                asked+=("$active $at")
                mainAsked=1
                topAsked=$(now)
                endBy=$(later "$(now)" $endBound)
            elif [ $pending = 1 ] || [ -n "$topAsked" ] || [ "$active" = "$mainWin" ]; then
                # A close is still to be carried out, or the sheet was closed and what shows now
                # came after it: waited for, never answered.
                :
            elif [ $answers -lt $maxAnswers ]; then
                at=$(now)
                press Escape
                answers=$((answers + 1))
                planned="$planned${planned:+, }Escape on '$title'"
                asked+=("$active $at")
                lastAnswered=$active
                stable=""
            fi
        fi
        sleep 0.1
    done
    [ -z "$failedClose" ] || fail close "$failedClose"
    if [ "$outcome" = ok ] && [ $mainAsked = 0 ] && [ $aheadPossible = 0 ] \
        && ! kill -0 "$nimbrel" 2> /dev/null; then
        fail unasked "the program ended without a close of its main window"
    fi
    [ "$outcome" != ok ] || [ ${#keptWindows[@]} -eq 0 ] || checkKept "${keptWindows[@]}"

    # Windows that opened after the sheet or the main window was asked to close. Every dialog and
    # box of the program has a title; a window without one is a balloon tip under the pointer.
    if [ -n "$topAsked" ]; then
        # A window shown before the close was asked and seen again after is no new one (under
        # load a look at the display can come back empty, and every window seems to hide).
        opened=$(awk -v t="$topAsked" -v m="$mainWin" '$2 == "show" && $1 <= t { before[$3] = 1 }
            $2 == "show" && $1 > t && $3 != m && !($3 in before) && NF > 3 {
            $1 = ""; $2 = ""; $3 = ""; sub(/^ +/, ""); printf "%s'\''%s'\''", (n++ ? ", " : ""), $0 }' "$run/windows.log")
        [ -z "$opened" ] || fail opened "opened after a close was asked: $opened"
    fi

    # A program still running: the close was not carried out. One more press, only to see what it
    # does.
    if [ "$outcome" != nowarning ] && [ "$outcome" != nomain ] && [ "$outcome" != nosheet ] \
        && [ "$outcome" != nowizard ] && [ "$outcome" != setup ] \
        && kill -0 "$nimbrel" 2> /dev/null; then
        local shown
        shown=$(shownWindows)
        if command -v gdb > /dev/null; then
            timeout 30 gdb -p "$nimbrel" -batch -ex "thread apply all bt" > "$run/stacks.txt" 2>&1
        fi
        active=$(xdotool getactivewindow 2> /dev/null)
        title=$(titleOf "$active")
        press Escape
        local after="did nothing"
        for _ in $(seq 100); do
            kill -0 "$nimbrel" 2> /dev/null || { after="ended the program"; break; }
            sleep 0.1
        done
        [ "$after" = "ended the program" ] || after="left $(shownWindows)"
        fail notcarried "close not carried out: still running after the plan, showing: $shown; a further Escape on '${title:-nothing}' $after"
    fi

    local status=0 killed=0
    if kill -0 "$nimbrel" 2> /dev/null; then
        kill -9 "$nimbrel" 2> /dev/null
        killed=1
    fi
    wait "$nimbrel" 2> /dev/null || status=$?
    stopProcess "$watcher"
    watcher=0
    nimbrel=0
    stopProcess "$otherProgram"
    otherProgram=0
    exec 4>&-
    stopProcess "$emulator"
    emulator=0

    local cleans
    cleans=$(grep -c "CWxInterface::Clean: entered" "$run/nimbrel.err")
    if [ -n "$gap" ]; then
        summary="$scenario, gap ${gap}s (${where:-none}), $method on ${pressed:-nothing}"
    elif [ "$scenario" = inactive-close ]; then
        summary="$scenario (${where:-none}), $method on ${pressed:-nothing}"
    else
        summary="$scenario, moment $share (${where:-none}), $method on ${pressed:-nothing}"
    fi
    summary="$summary, plan: ${planned:-nothing}, status $status, Clean entered $cleans times"
    case "$outcome" in nowarning | nomain | nosheet | nowizard | setup) return 0 ;; esac

    local report
    report=$(grep -m1 -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$run/nimbrel.err")
    [ -z "$report" ] || fail sanitizer "$report"
    # A program ended here has no status or preferences of its own to judge.
    if [ $killed = 0 ]; then
        if [ $status -ge 128 ]; then
            fail crash "killed by signal $((status - 128))"
        elif [ $status -ne 0 ]; then
            fail status "exit status $status"
        fi
    fi
    [ "$cleans" -le 1 ] || fail twice "shut down $cleans times"
    if [ $killed = 0 ]; then
        # The display preferences are written at the end, the QZ path last of them; none of them
        # was stored before.
        local reg="$bin/nimbrel-registry" qz gauges
        gauges=$("$reg" get "$key" NumberOfGauges 2> /dev/null)
        qz=$("$reg" get 'SOFTWARE\TOLVEK\Nimbrel' 'QZ Path' 2> /dev/null)
        if [ -z "$gauges" ] || [ "$qz" != "$run/cwd/QZ" ]; then
            fail preferences "the preferences were not written (NumberOfGauges '$gauges', QZ Path '$qz')"
        fi
    fi
}

# ---- the runs ---------------------------------------------------------------------------------
# The scenarios a bus offers, from those asked for.
offered() { # bus
    local s
    for s in "${scenarios[@]}"; do
        [ "$s" != n2k-settings ] || [ "$1" = 2000 ] || continue
        echo "$s"
    done
}
[[ " ${scenarios[*]} " != *" inactive-close "* ]] || checkCloseBox
passedAll=0
failedAll=0
for bus in "${buses[@]}"; do
    mapfile -t busScenarios < <(offered "$bus")
    if [ ${#busScenarios[@]} -eq 0 ]; then
        echo "NMEA $bus: none of the scenarios asked for runs on this bus"
        continue
    fi
    declare -A counts=() scenarioPassed=() scenarioFailed=()
    passed=0
    failed=0
    for k in $(seq 1 "$runs"); do
        runSeed=$((seed + k - 1))
        pick=$(draw scenario)
        scenario=${busScenarios[$(awk -v d="$pick" -v n=${#busScenarios[@]} 'BEGIN { print int(d * n) }')]}
        runOnce "$bus" "$runSeed" "$scenario"
        line="NMEA $bus run $k/$runs seed $runSeed: $outcome, $summary${detail:+; $detail}"
        if [ "$outcome" = ok ]; then
            passed=$((passed + 1))
            scenarioPassed[$scenario]=$(( ${scenarioPassed[$scenario]:-0} + 1 ))
        else
            failed=$((failed + 1))
            scenarioFailed[$scenario]="${scenarioFailed[$scenario]:-}${scenarioFailed[$scenario]:+ }$runSeed"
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
    for s in "${busScenarios[@]}"; do
        f=${scenarioFailed[$s]:-}
        n=0
        [ -z "$f" ] || n=$(wc -w <<< "$f")
        [ "${scenarioPassed[$s]:-0}" -gt 0 ] || [ "$n" -gt 0 ] || continue
        echo "NMEA $bus $s: ${scenarioPassed[$s]:-0} passed, $n failed${f:+ (seeds $f)}"
    done
    unset counts scenarioPassed scenarioFailed
    passedAll=$((passedAll + passed))
    failedAll=$((failedAll + failed))
done
echo "$passedAll passed, $failedAll failed"
[ $failedAll -eq 0 ]
