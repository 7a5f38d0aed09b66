#!/usr/bin/env bash
# Runs a GoogleTest program as shards side by side (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), each in
# one process with the arguments given. Prints each shard's summary; a failing shard's whole output
# and the line that replays it go to stderr, and the script then fails.
#   scripts/run-test-shards.sh [--own-display] <program> <shards> [arguments for every shard...]
set -uo pipefail

source "$(dirname "$0")/own-display.sh"
shift $own_display_taken
program=$1
shards=$2
shift 2

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

pids=()
for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i under_own_display "$program" "$@" > "$logs/$i.log" 2>&1 &
    pids+=($!)
    before_next_display
done

status=0
for ((i = 0; i < shards; i++)); do
    if wait "${pids[$i]}"; then
        echo "shard $((i + 1)) of $shards: $(grep -E '^\[  PASSED  \]' "$logs/$i.log" | tail -n 1)"
    else
        {
            cat "$logs/$i.log"
            echo "Shard $((i + 1)) of $shards failed; replay it with:"
            echo "  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i $program $*"
        } >&2
        status=1
    fi
done
exit $status
