#!/usr/bin/env bash
# Rebuilds the spring impulse response from its model and writes it over the committed file.
# The unit test SpringResponse.RegeneratingGivesTheCommittedBytes renders the same model and
# compares bytes, so run this after every change to SpringImpulseResponse.h.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool="$(mktemp -d)/make_spring_ir"
g++ -std=gnu++17 -O3 -DNDEBUG -o "$tool" "$here/make_spring_ir.cpp"
"$tool" "$here/../files/sound/Torsion_stereo.wav"
rm -rf "$(dirname "$tool")"
