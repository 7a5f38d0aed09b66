#!/usr/bin/env bash
# Configures and builds everything (deliverables, tests, benchmarks) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

if [ ! -f build/CMakeCache.txt ]; then
    # A fresh folder is a one-off build (CI, a first run), so the library is compiled in batches
    # of units (a unity build), several times faster. For everyday work, where an edit should
    # recompile only its own file, configure build/ yourself or pass -DSELKOR_UNITY_BUILD=OFF.
    cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DSELKOR_UNITY_BUILD=ON "$@"
else
    cmake -S . -B build "$@" >/dev/null
fi
cmake --build build --parallel "$(nproc)"
