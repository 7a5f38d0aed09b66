#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
cd build
xvfb-run -a --server-args="-screen 0 1920x1080x24" ctest --output-on-failure --parallel "$(nproc)"
