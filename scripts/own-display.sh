# Sourced by the scripts that run test programs side by side, before they read their arguments.
# With --own-display first, every process they start gets a virtual display of its own: tests that
# read the screen back would otherwise find another process's windows over their own. The caller
# shifts the option away when own_display_taken is 1.
own_display=()
own_display_taken=0
if [ "${1:-}" = "--own-display" ]; then
    own_display=(xvfb-run -a --server-args="-screen 0 1920x1080x24")
    own_display_taken=1
fi

# Runs the command given under its own display when asked.
under_own_display() {
    "${own_display[@]}" "$@"
}

# Called between two starts: a second apart, each xvfb-run -a finds the display numbers of the
# ones before it already locked, and no two take the same.
before_next_display() {
    if [ ${#own_display[@]} -gt 0 ]; then
        sleep 1
    fi
}
