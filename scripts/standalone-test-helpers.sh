# Shell functions the standalone program's process tests share; sourced, not run.

# Sends the signal and waits up to 10 s for the program to end; code is its status, or 124
# when it had to be killed.
signal_and_wait() {
    kill -"$1" "$2"
    code=124
    for _ in $(seq 1 100); do
        if ! kill -0 "$2" 2>/dev/null; then
            wait "$2"; code=$?
            return
        fi
        sleep 0.1
    done
    kill -KILL "$2" 2>/dev/null
    wait "$2" 2>/dev/null
}
