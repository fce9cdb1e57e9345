# Sourced by the script tests: `script_test_begin NAME` makes the test's folder $tmp, where its
# processes write their output (*.out, *.err, *.log). A test that fails says why before it exits
# non-zero: the step it was at, the command that failed, the head of any sanitizer's report and
# the last lines of every output in $tmp. At exit, the test's background processes are ended and
# $tmp goes (KEEP_TMP=1 keeps it).
set -Eeuo pipefail

script_test_step="start"
script_test_failure=""

# Names the step the test is at; printed as it happens, so that a run that CTest ends for taking
# too long still says where it stood.
step() {
    script_test_step="$*"
    echo "-- $*"
}

fail() {
    script_test_failure="$*"
    exit 1
}

# Waits for the pattern $3 in the file $1, written by the process $2: as long as that process runs,
# however slowly a loaded machine lets it start; CTest's timeout is the last resort.
await() {
    until grep -q -- "$3" "$1" 2> /dev/null; do
        kill -0 "$2" 2> /dev/null || grep -q -- "$3" "$1" 2> /dev/null || return 1
        sleep 0.1
    done
}

script_test_on_error() {
    # Only the first failure counts: later ones come from its unwinding.
    [ -n "$script_test_failure" ] || script_test_failure="status $1 from \`$2\` (line $3)"
}

script_test_on_exit() {
    local status=$?
    trap - ERR
    set +e
    local pids
    pids="$(jobs -p)"
    if [ -n "$pids" ]; then
        kill $pids 2> /dev/null
        wait $pids 2> /dev/null
    fi
    if [ "$status" -ne 0 ]; then
        {
            echo "FAIL at step \"$script_test_step\": ${script_test_failure:-status $status}"
            local f
            for f in "$tmp"/*.out "$tmp"/*.err "$tmp"/*.log; do
                [ -f "$f" ] || continue
                # A sanitizer's report is long: its head names the fault and where it was.
                if grep -q "^==[0-9]*==ERROR: " "$f"; then
                    echo "--- ${f##*/} (the sanitizer's report)"
                    sed -n '/^==[0-9]*==ERROR: /,$p' "$f" | head -n 60
                fi
                echo "--- ${f##*/} (last lines)"
                tail -n 30 "$f"
            done
        } >&2
    fi
    [ -n "${KEEP_TMP:-}" ] || rm -rf "$tmp"
    exit "$status"
}

script_test_begin() {
    mkdir -p "${NIMBREL_TEST_TMP:-/tmp}"
    tmp="$(mktemp -d "${NIMBREL_TEST_TMP:-/tmp}/$1-XXXXXX")"
    trap 'script_test_on_error $? "$BASH_COMMAND" $LINENO' ERR
    trap script_test_on_exit EXIT
}
