#!/usr/bin/env bash
# Takes the README's picture of the panel at scale 1: shows the editor on a virtual X server of its
# own (the window test that checks every control on every page saves it) and copies it to docs/.
# Needs a configured test build (scripts/build-and-test.sh); NACRE_BUILD_DIR names another one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NACRE_BUILD_DIR:-$root/build/test}"
state="$build/xvfb-screenshot"

cmake --build "$build" --target nacre_window_tests -j "${NACRE_JOBS:-4}"
"$root/tests/support/xvfb.sh" start "$state"
trap '"$root/tests/support/xvfb.sh" stop "$state"' EXIT

NACRE_DISPLAY_FILE="$state/display" "$build/tests/hosts/nacre_window_tests" \
    --gtest_filter='PanelWindow.EveryControlShowsAtItsBoundsOnItsPage'
mkdir -p "$root/docs"
cp "$build/screenshots/panel-scale-1.png" "$root/docs/panel.png"
echo "wrote docs/panel.png (scale 2: $build/screenshots/panel-scale-2.png)"
