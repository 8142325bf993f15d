#!/usr/bin/env bash
# Builds both plug-in modules in Release with link-time optimisation and installs them into
# ~/.vst3 and ~/.clap (both or neither). Run it as the user whose host should find them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NACRE_BUILD_DIR:-$root/build/release}"
jobs="${NACRE_JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNACRE_BUILD_TESTS=OFF -DNACRE_BUILD_BENCHMARKS=OFF -DNACRE_LTO=ON
cmake --build "$build" -j "$jobs" --target Nacre_VST3 Nacre_CLAP

artefacts="$build/Nacre_artefacts/Release"
vst3="$artefacts/VST3/NACRE.vst3"
clap="$artefacts/CLAP/NACRE.clap"
for module in "$vst3/Contents/x86_64-linux/NACRE.so" "$clap"; do
    if [ ! -f "$module" ]; then
        echo "error: $module was not built; nothing was installed." >&2
        exit 1
    fi
done

"$root/scripts/install-modules.sh" "$vst3" "$clap"
