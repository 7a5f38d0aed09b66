#!/usr/bin/env bash
# Installs what is missing, builds everything, runs the concurrency tests under
# ThreadSanitizer, each test program once shuffled in one process, then the other tests through
# CTest under a virtual display (its summary comes last).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step ends with a line of how long it took ("== <step>: <m> min <s> s"); `grep '^== '` over a
# CI log gives the breakdown. CTest, last, prints its own ("Total Test time"), so that its summary
# stays the run's last lines.
step_started=$SECONDS
step_took() {
    local seconds=$(( SECONDS - step_started ))
    echo "== $1: $(( seconds / 60 )) min $(( seconds % 60 )) s (the run so far: $(( SECONDS / 60 )) min $(( SECONDS % 60 )) s)"
    step_started=$SECONDS
}

scripts/install-deps.sh
step_took "packages"
scripts/build.sh
step_took "build/ (deliverables, tests, benchmarks)"

display=(xvfb-run -a --server-args="-screen 0 1920x1080x24")
sanitizer_filter='*Concurrency*:*Robustness*:BrainBus*:BrainSync*:SelkorEngineBond*:SelkorEngineSavedStateBond*'

# Sanitizer step: its own build folder with ThreadSanitizer and UndefinedBehaviorSanitizer, only
# the unit test program, only the tests whose name contains "Concurrency" or "Robustness" (name
# thread stress tests and outside-value tests that way to have them run here), and the bond's
# suites (shared memory between processes, read and written from several threads). Every unit is
# compiled a second time here, so the program is built from only the test files holding such
# tests, and the library in batches of units (a unity build): a cold CI run must stay short.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
generator_args=()

# -O1 -g1 keeps the instrumented build affordable on CI while reports still carry line numbers.
tsan_flags="-O1 -g1 -DNDEBUG"
[ -f build-tsan/CMakeCache.txt ] || generator_args=("${generator[@]}")
cmake -S . -B build-tsan "${generator_args[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$tsan_flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$tsan_flags" \
      -DSELKOR_TSAN=ON -DSELKOR_UBSAN=ON -DSELKOR_BUILD_BENCHMARKS=OFF \
      -DSELKOR_UNITY_BUILD=ON -DSELKOR_SANITIZER_SUITES_ONLY=ON >/dev/null
cmake --build build-tsan --target selkor_tests --parallel "$(nproc)"
step_took "build-tsan/ (the sanitizer build)"

# Older ThreadSanitizer runtimes cannot map their shadow memory under a fully randomised
# address space; run without randomisation where the system allows it.
no_aslr=()
setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)

# The sanitizer build must hold every test of the ordinary build that the filter picks. Full names,
# sorted: a unity build registers its test files in the order of its batches.
listed_tests() {
    "${display[@]}" "$@" --gtest_list_tests --gtest_filter="$sanitizer_filter" |
        awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' | sort
}
ordinary_tests=$(listed_tests build/tests/selkor_tests)
sanitizer_tests=$(listed_tests "${no_aslr[@]}" build-tsan/tests/selkor_tests)
if [ -z "$ordinary_tests" ] || [ "$ordinary_tests" != "$sanitizer_tests" ]; then
    diff <(echo "$ordinary_tests") <(echo "$sanitizer_tests") >&2 || true
    echo "The sanitizer build does not hold the same tests as the ordinary one (< build/, > build-tsan/)." >&2
    exit 1
fi

# The picked tests run in shards side by side as the unit tests below do (each bond test keeps its
# pages in a folder of its own, so shards never meet).
cores=$(nproc)
shards=${SELKOR_TEST_SHARDS:-$(( cores < 4 ? cores : 4 ))}
echo "build-tsan/tests/selkor_tests in $shards shards: --gtest_filter=$sanitizer_filter"
TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$PWD/scripts/tsan-suppressions.txt ${TSAN_OPTIONS:-}" \
    "${no_aslr[@]}" scripts/run-test-shards.sh --own-display build-tsan/tests/selkor_tests "$shards" \
    --gtest_filter="$sanitizer_filter" --gtest_brief=1
step_took "sanitizer suites"

# Each test program runs in one process, shuffled, with the seed printed so a failing order can be
# replayed (SELKOR_TEST_SEED=<seed> scripts/test.sh): a dependence between tests shows, as it would
# in a host that keeps several instances in one process. The unit test program, by far the
# longest, runs so in shards side by side, each shuffled in one process of its own; at most four,
# which keeps the memory of the processes together within a small machine's
# (SELKOR_TEST_SHARDS=<n> sets it). The short host test programs run twice over (the second round
# with the next seed): loading and unloading a plug-in again in one process is what they test.
# Every process side by side has a virtual display of its own (--own-display): some tests read the
# screen back, and another process's window over theirs would fail them.
seed=${SELKOR_TEST_SEED:-$(( RANDOM % 99999 + 1 ))}
shuffled=(--gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1)
host_rounds=(--gtest_repeat=2)

echo "build/tests/selkor_tests in $shards shards, each in one process: ${shuffled[*]}"
scripts/run-test-shards.sh --own-display build/tests/selkor_tests "$shards" "${shuffled[@]}"
step_took "unit tests"

# The host test programs spend most of their time waiting on blocks paced in real time, so they
# run side by side (each still in one process of its own, twice over).
host_programs=(build/tests/selkor_*_host_tests)
echo "${host_programs[*]} side by side, each in one process: ${shuffled[*]} ${host_rounds[*]}"
scripts/run-side-by-side.sh --own-display "${host_programs[@]}" -- "${shuffled[@]}" "${host_rounds[@]}"
step_took "host test programs"

# CTest runs the rest, each test in a process of its own: the host tests once more and the checks
# through scripts and other readers. The unit tests ran above; running each again in a process of
# its own took a cold CI run minutes (a plain `ctest` in build/ still runs them too).
cd build
"${display[@]}" ctest --output-on-failure --parallel "$(nproc)" --label-exclude '^unit$'
