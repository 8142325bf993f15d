#!/usr/bin/env bash
# Installs the Debian packages that are missing: those the plug-in modules' build needs, and with
# --tests also those of the tests, the fuzz targets, the benchmarks and the resource generators.
# Needs root, or sudo (used for apt-get only).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

build_packages=(
    juce-modules-source cmake ninja-build g++ pkg-config ccache
)
test_packages=(
    clang libclang-rt-14-dev
    libgtest-dev libgmock-dev
    fonts-open-sans
    libzita-convolver-dev
    xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick libxtst-dev
    python3 python3-numpy python3-scipy python3-cairo librsvg2-bin
)

packages=("${build_packages[@]}")
case "${1:-}" in
    "") ;;
    --tests) packages+=("${test_packages[@]}") ;;
    *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ "${#missing[@]}" -gt 0 ] || exit 0
if [ "$(id -u)" -eq 0 ]; then
    bash "$root/scripts/apt-install.sh" "${missing[@]}"
elif command -v sudo >/dev/null; then
    # sudo resets the environment: what apt-install.sh reads is handed over explicitly.
    sudo env NACRE_APT_WAIT="${NACRE_APT_WAIT:-1800}" bash "$root/scripts/apt-install.sh" "${missing[@]}"
else
    echo "Installing ${missing[*]} needs root: run this as root or install sudo." >&2
    exit 1
fi
