#!/usr/bin/env bash
# Starts the standalone program (no sound card needed) and checks that SIGTERM and SIGHUP
# end it as a normal quit, with status 0. Needs a display (run under xvfb-run).
set -u
. "$(dirname "$0")/standalone-test-helpers.sh"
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
    signal_and_wait "$signal" "$pid"
    if [ "$code" = 124 ]; then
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

# A bad switch: the message alone on standard error, status 2, and no settings file.
bogus_home=$(mktemp -d /tmp/selkor-standalone-home-XXXXXX)
expected="Selkor: unknown option --bogus (known: --harness, --no-plugins, --no-scan, --no-tandrel, --no-link, --no-cloud, --no-mcp, --no-tutorial, --no-greet-with-content, --no-virtual-midi, --no-audio, --audio <rate>/<block>, --presets-root <dir>, --scan-plugins, --quick)"
HOME="$bogus_home" XDG_CONFIG_HOME="$bogus_home/.config" "$binary" --bogus >"$bogus_home/stdout.txt" 2>"$bogus_home/stderr.txt"
code=$?
printf '%s\n' "$expected" >"$bogus_home/expected.txt"
if [ "$code" != 2 ]; then
    echo "--bogus: status $code, expected 2"
    status=1
elif ! cmp -s "$bogus_home/expected.txt" "$bogus_home/stderr.txt"; then
    echo "--bogus: standard error differs from the expected message:"
    cat "$bogus_home/stderr.txt"
    status=1
elif [ -n "$(find "$bogus_home" -name '*.settings.xml')" ]; then
    echo "--bogus: a settings file was created"
    status=1
else
    echo "--bogus: status 2 with the expected message and no settings file"
fi
rm -rf "$bogus_home"

# Without a display and without a sound card: a holder alone on the silent device. Each signal
# ends it with 0 after it saved its state, and the audio setup is never stored.
for signal in TERM HUP; do
    quiet_home=$(mktemp -d /tmp/selkor-standalone-home-XXXXXX)
    settings="$quiet_home/.config/Ulmora/Selkor/Selkor.plugin.app.settings.xml"
    HOME="$quiet_home" XDG_CONFIG_HOME="$quiet_home/.config" env -u DISPLAY "$binary" --no-audio --harness \
        >"$quiet_home/out.txt" 2>&1 &
    pid=$!
    started=no
    for _ in $(seq 1 150); do
        sleep 0.1
        if grep -q "no audio device opened (--no-audio): a silent clock at 48000 Hz, 512 samples" "$quiet_home/out.txt"; then
            started=yes
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
    done
    if [ "$started" != yes ]; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        echo "--no-audio SIG$signal: the silent device's start was not logged"
        cat "$quiet_home/out.txt"
        status=1
        rm -rf "$quiet_home"
        continue
    fi
    signal_and_wait "$signal" "$pid"
    if [ "$code" = 124 ]; then
        echo "--no-audio SIG$signal: the program did not end within 10 s"
        status=1
    elif [ "$code" != 0 ]; then
        echo "--no-audio SIG$signal: status $code, expected 0"
        cat "$quiet_home/out.txt"
        status=1
    elif ! grep -q 'name="filterState"' "$settings" 2>/dev/null; then
        echo "--no-audio SIG$signal: no filterState in $settings"
        status=1
    elif grep -q 'name="audioSetup"' "$settings"; then
        echo "--no-audio SIG$signal: audioSetup was stored"
        status=1
    else
        echo "--no-audio SIG$signal: ended with status 0, filterState saved, no audioSetup"
    fi
    rm -rf "$quiet_home"
done

exit $status
