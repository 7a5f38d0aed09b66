#!/usr/bin/env bash
# Runs GoogleTest programs side by side, each in one process with the arguments given. Prints each
# program's summary; a failing program's whole output goes to stderr, and the script then fails.
#   scripts/run-side-by-side.sh [--own-display] <program>... -- [arguments for every program...]
set -uo pipefail

source "$(dirname "$0")/own-display.sh"
shift $own_display_taken

programs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    programs+=("$1")
    shift
done
[ $# -gt 0 ] && shift

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

pids=()
for ((i = 0; i < ${#programs[@]}; i++)); do
    under_own_display "${programs[$i]}" "$@" > "$logs/$i.log" 2>&1 &
    pids+=($!)
    before_next_display
done

status=0
for ((i = 0; i < ${#programs[@]}; i++)); do
    if wait "${pids[$i]}"; then
        echo "${programs[$i]}: $(grep -E '^\[  PASSED  \]' "$logs/$i.log" | tail -n 1)"
    else
        {
            cat "$logs/$i.log"
            echo "${programs[$i]} failed; replay it with:"
            echo "  ${programs[$i]} $*"
        } >&2
        status=1
    fi
done
exit $status
