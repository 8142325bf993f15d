#!/usr/bin/env bash
# Builds the modules, the tests and the benchmarks, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NACRE_BUILD_DIR:-$root/build/test}"
jobs="${NACRE_JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNACRE_BUILD_TESTS=ON -DNACRE_BUILD_BENCHMARKS=ON -DNACRE_TSAN_TESTS=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
