#!/usr/bin/env bash
# Configures and builds everything (deliverables, tests, benchmarks) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
else
    cmake -S . -B build "$@" >/dev/null
fi
cmake --build build --parallel "$(nproc)"
