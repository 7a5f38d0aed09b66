#!/usr/bin/env bash
# Draws the manual's pictures again from the real editor into resources/manual/images, after a
# change to what the editor shows; commit the pictures with the change. Builds and runs the
# picture test program (tests/Pictures) of an already configured build folder: build/ unless
# given, as configured by scripts/build.sh or by hand (see the README). Needs xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
images="$PWD/resources/manual/images"

cmake --build "$build" --target selkor_manual_pictures
# Every picture is drawn anew: one the manual no longer shows does not stay behind.
rm -f "$images"/*.png
SELKOR_MANUAL_PICTURES="$images" xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$build/manual-pictures/selkor_manual_pictures" --gtest_brief=1
ls -l "$images"
