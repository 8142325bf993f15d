#!/usr/bin/env bash
# Configures the sanitizer build tree (default build/sanitize): everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, built by Clang so that the same tree also holds the libFuzzer targets.
# Its executables are linked at a fixed address: each of the many test processes otherwise spends
# about a third of a second relocating a hundred-megabyte binary before its first test runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tree="${1:-$root/build/sanitize}"
CC=clang CXX=clang++ cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS="-no-pie" \
    -DNACRE_SANITIZE=ON -DNACRE_BUILD_TESTS=ON -DNACRE_BUILD_BENCHMARKS=OFF -DNACRE_TSAN_TESTS=OFF
