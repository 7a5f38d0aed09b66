#!/usr/bin/env bash
# Starts the standalone program (no sound card needed) and checks that SIGTERM and SIGHUP
# end it as a normal quit, with status 0. Needs a display (run under xvfb-run).
set -u
binary="$1"
home=$(mktemp -d /tmp/selkor-standalone-home-XXXXXX)
trap 'rm -rf "$home"' EXIT

status=0
for signal in TERM HUP; do
    HOME="$home" XDG_CONFIG_HOME="$home/.config" "$binary" >"$home/out.txt" 2>&1 &
    pid=$!
    # Give the program time to open its window and start its message loop.
    for _ in $(seq 1 50); do
        sleep 0.1
        kill -0 "$pid" 2>/dev/null || break
    done
    sleep 1
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"; code=$?
        echo "SIG$signal: the program ended by itself before the signal, status $code"
        cat "$home/out.txt"
        status=1
        continue
    fi
    kill -"$signal" "$pid"
    code=124
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"; code=$?
            break
        fi
        sleep 0.1
    done
    if [ "$code" = 124 ]; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        echo "SIG$signal: the program did not end within 10 s"
        status=1
    elif [ "$code" != 0 ]; then
        echo "SIG$signal: the program ended with status $code, expected 0"
        cat "$home/out.txt"
        status=1
    else
        echo "SIG$signal: ended with status 0"
    fi
done
exit $status
