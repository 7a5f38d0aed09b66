#!/usr/bin/env bash
# Launches the standalone program several times for one user (one HOME, no sound card needed):
# a second launch hands its ".slk" file to the running program and ends with 0; a bad switch and
# "--scan-plugins" still run on their own; after the running program is killed with SIGKILL, which
# leaves its socket file behind, the next launch runs as the running program and takes the next
# hand-over. Needs a display (run under xvfb-run).
set -u
. "$(dirname "$0")/standalone-test-helpers.sh"
binary="$1"
home=$(mktemp -d /tmp/selkor-standalone-home-XXXXXX)
started_pids=""
trap 'for p in $started_pids; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$home"' EXIT

settings_folder="$home/.config/Ulmora/Selkor"
socket="$settings_folder/Selkor.instance.socket"
ready_line="[audio] no audio device opened (--no-audio)"
handed_line="[instance] command line from a second launch:"

# A preset the loader takes: a state tree of the current schema with a tempo of its own, which the
# saved state then shows. The folder's name holds a space, so the hand-over must keep it whole.
mkdir -p "$home/my presets"
preset="$home/my presets/handed over.slk"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Selkor schemaVersion="19" bpm="97.0"/>\n' >"$preset"

status=0
fail() {
    echo "FAIL: $1"
    status=1
}

# A command rather than a function: started in the background, a function would run in a
# subshell whose pid is not the program's.
in_home=(env HOME="$home" XDG_CONFIG_HOME="$home/.config")

# Starts the program in the background; pid is its process, its output goes to $home/<name>.txt.
start_program() {
    local name="$1"
    shift
    "${in_home[@]}" "$binary" "$@" >"$home/$name.txt" 2>&1 &
    pid=$!
    started_pids="$started_pids $pid"
}

# True once the fixed text shows in the file, within the seconds given.
wait_for_text() {
    for _ in $(seq 1 $(( $3 * 10 ))); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Starts the running program and waits for its silent device (it listens before that); false
# when it did not come up or ended.
start_running_program() {
    start_program "$1" --no-audio
    if ! wait_for_text "$home/$1.txt" "$ready_line" 15 || ! kill -0 "$pid" 2>/dev/null; then
        fail "$1 did not start"
        cat "$home/$1.txt"
        return 1
    fi
}

# A second launch with the preset: it must end with 0 within 10 s, opening no audio device, and
# the running program (its output in the file given) must show the preset's path.
hand_over_to() {
    "${in_home[@]}" timeout 10 "$binary" --no-audio "$preset" >"$home/$1.txt" 2>&1
    local code=$?
    if [ "$code" != 0 ]; then
        fail "$1: status $code, expected 0 (124: still running after 10 s)"
        cat "$home/$1.txt"
    elif grep -qF "[audio]" "$home/$1.txt"; then
        fail "$1 opened an audio device"
    elif ! wait_for_text "$2" "$handed_line --no-audio \"$preset\"" 5; then
        fail "$1: the running program did not log the hand-over of $preset"
        cat "$2"
    else
        echo "$1: handed its file over and ended with 0"
    fi
}

# The tempo and preset name in the filterState the running program saved, read through the
# framework's base64 (its own alphabet, bits taken from the low end) and the binary XML header.
saved_state_fields() {
    /usr/bin/python3 - "$settings_folder/Selkor.plugin.app.settings.xml" <<'EOF'
import re, sys, xml.etree.ElementTree as tree
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
for value in tree.parse(sys.argv[1]).getroot().iter("VALUE"):
    if value.get("name") == "filterState":
        size, _, chars = value.get("val").partition(".")
        bits = count = 0
        data = bytearray()
        for c in chars:
            bits |= alphabet.index(c) << count
            count += 6
            while count >= 8:
                data.append(bits & 255)
                bits >>= 8
                count -= 8
        text = bytes(data[:int(size)])[8:].decode("utf-8", "replace")
        print(" ".join(sorted(re.findall(r'\b(?:bpm|presetName)="[^"]*"', text))))
EOF
}

# 1. The first launch runs; a second one hands its file over.
start_running_program first || exit 1
first_pid=$pid
hand_over_to second "$home/first.txt"

# 2. Killed, the first leaves its socket file; the next launch must not take it for a listener.
kill -KILL "$first_pid"
wait "$first_pid" 2>/dev/null
[ -S "$socket" ] || fail "the killed program left no socket file behind, so the stale case went untested"

start_running_program next || exit 1
next_pid=$pid
sleep 1
if kill -0 "$next_pid" 2>/dev/null; then
    echo "next: runs after the killed program's socket file was left behind"
else
    fail "next ended by itself"
    cat "$home/next.txt"
fi

hand_over_to later "$home/next.txt"

# 3. A bad switch runs on its own: its message alone, status 2, nothing handed over.
handed_before=$(grep -cF "$handed_line" "$home/next.txt")
"${in_home[@]}" "$binary" --bogus >"$home/bogus-out.txt" 2>"$home/bogus-err.txt"
code=$?
if [ "$code" != 2 ]; then
    fail "--bogus beside a running program: status $code, expected 2"
elif ! grep -q "^Selkor: unknown option --bogus" "$home/bogus-err.txt"; then
    fail "--bogus beside a running program: standard error lacks the message"
    cat "$home/bogus-err.txt"
else
    echo "--bogus: status 2 with its message beside a running program"
fi

# 4. "--scan-plugins" starts a program of its own rather than handing over.
start_program scan --scan-plugins --no-audio
scan_pid=$pid
if wait_for_text "$home/scan.txt" "$ready_line" 15 && kill -0 "$scan_pid" 2>/dev/null; then
    echo "--scan-plugins: runs on its own beside a running program"
else
    fail "--scan-plugins did not run on its own"
    cat "$home/scan.txt"
fi
kill -KILL "$scan_pid" 2>/dev/null
wait "$scan_pid" 2>/dev/null
[ "$(grep -cF "$handed_line" "$home/next.txt")" = "$handed_before" ] \
    || fail "a bad switch or --scan-plugins was handed to the running program"

# 5. An ordinary quit: status 0, the socket file gone, and the handed-over preset in the saved state.
signal_and_wait TERM "$next_pid"
fields=$(saved_state_fields)
if [ "$code" != 0 ]; then
    fail "next: status $code after SIGTERM, expected 0"
    cat "$home/next.txt"
elif [ -e "$socket" ]; then
    fail "next: the socket file is still there after the quit"
elif [ "$fields" != 'bpm="97.0" presetName="handed over"' ]; then
    fail "next: the saved state shows $fields, not the handed-over preset"
else
    echo "next: quit with 0, removed its socket file and saved the handed-over preset"
fi

exit $status
