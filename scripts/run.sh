#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the standalone program.
# Without a display it starts under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
binary=build/Selkor_artefacts/Release/Standalone/Selkor
if [ -n "${DISPLAY:-}" ]; then
    exec "$binary" "$@"
else
    exec xvfb-run -a "$binary" "$@"
fi
