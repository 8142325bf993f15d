#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
    juce-modules-source cmake ninja-build g++ pkg-config ccache
    clang libclang-rt-14-dev
    libgtest-dev libgmock-dev
    fonts-open-sans
    libzita-convolver-dev
    xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick libxtst-dev
    python3 python3-numpy python3-scipy python3-cairo librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
