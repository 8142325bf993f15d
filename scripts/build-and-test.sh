#!/usr/bin/env bash
# Builds the modules, the tests and the benchmarks, and runs every test; then builds the unit tests,
# both test hosts and the fuzz targets again with AddressSanitizer and UndefinedBehaviorSanitizer
# (Clang, for libFuzzer) in a second tree and runs them there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NACRE_BUILD_DIR:-$root/build/test}"
sanitize="${NACRE_SANITIZE_BUILD_DIR:-$root/build/sanitize}"
jobs="${NACRE_JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh" --tests
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNACRE_BUILD_TESTS=ON -DNACRE_BUILD_BENCHMARKS=ON -DNACRE_TSAN_TESTS=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900

[ "${NACRE_SKIP_SANITIZERS:-0}" = 1 ] && exit 0
"$root/scripts/configure-sanitize.sh" "$sanitize"
cmake --build "$sanitize" -j "$jobs"
# Left out here, run in the first tree: long tables that only check arithmetic on paths the other
# tests cover, and a processor made for each parameter, whose pushes the fuzz targets make too.
arithmetic_only='^(Convolver.MatchesDirectConvolutionForEveryLengthAndBlockSize|SpringResponse.RegeneratingGivesTheCommittedBytes|IirCoefficients.MeasuredDesignResponsesMatchTheirAnaloguePrototypes|ParameterPush.EveryParameterReachesItsDestination)$'
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$sanitize" --output-on-failure -j "$jobs" --timeout 900 -L 'unit|host|fuzz' -E "$arithmetic_only"
