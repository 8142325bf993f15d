#!/usr/bin/env bash
# Builds both plug-in modules in Release and installs them into ~/.vst3 and ~/.clap.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NACRE_BUILD_DIR:-$root/build/release}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNACRE_BUILD_TESTS=OFF -DNACRE_BUILD_BENCHMARKS=OFF -DNACRE_LTO=ON
cmake --build "$build" --target Nacre_VST3 $(grep -q 'Nacre_CLAP' "$build/build.ninja" && echo Nacre_CLAP)

artefacts="$build/Nacre_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.clap"
rm -rf "$HOME/.vst3/NACRE.vst3"
cp -R "$artefacts/VST3/NACRE.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/NACRE.vst3"
if [ -f "$artefacts/CLAP/NACRE.clap" ]; then
    cp "$artefacts/CLAP/NACRE.clap" "$HOME/.clap/"
    echo "Installed $HOME/.clap/NACRE.clap"
fi
