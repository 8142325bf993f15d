#!/usr/bin/env bash
# Installs a built VST3 bundle and CLAP module as ~/.vst3/NACRE.vst3 and ~/.clap/NACRE.clap: both
# or neither. Each is first copied under a temporary name beside its destination (a name no host
# takes for a plug-in), so a copy that fails (a full disk, permissions) leaves the earlier install
# as it was; only then are both renamed into place, and a failed rename puts the earlier bundle back.
set -euo pipefail

[ "$#" -eq 2 ] || { echo "usage: $0 <NACRE.vst3 bundle> <NACRE.clap>" >&2; exit 2; }
vst3="$1"
clap="$2"
vst3_target="$HOME/.vst3/NACRE.vst3"
clap_target="$HOME/.clap/NACRE.clap"

mkdir -p "$HOME/.vst3" "$HOME/.clap"
vst3_new="" clap_new="" vst3_old=""
cleanup() {
    rm -rf "$vst3_new" "$clap_new"
    [ -z "$vst3_old" ] || rm -rf "$vst3_old"
}
trap cleanup EXIT

fail() {
    echo "error: $1; the earlier install (if any) is unchanged." >&2
    exit 1
}

vst3_new="$(mktemp -d "$HOME/.vst3/.NACRE.vst3.new-XXXXXX")"
clap_new="$(mktemp "$HOME/.clap/.NACRE.clap.new-XXXXXX")"
cp -R "$vst3/." "$vst3_new/" && chmod --reference="$vst3" "$vst3_new" || fail "could not copy $vst3 into $HOME/.vst3"
cp "$clap" "$clap_new" && chmod --reference="$clap" "$clap_new" || fail "could not copy $clap into $HOME/.clap"

# Both copies are whole: swap them in. The earlier bundle is set aside until the CLAP module is in
# place too (a directory cannot be replaced by a rename in one step; a file can).
if [ -e "$vst3_target" ] || [ -L "$vst3_target" ]; then
    vst3_old="$(mktemp -u "$HOME/.vst3/.NACRE.vst3.old-XXXXXX")"
    mv -T "$vst3_target" "$vst3_old" || { vst3_old=""; fail "could not move the installed $vst3_target aside"; }
fi
restore_vst3() {
    [ -z "$vst3_old" ] || mv -T "$vst3_old" "$vst3_target" || echo "error: the earlier bundle is left as $vst3_old" >&2
    vst3_old=""
}
if ! mv -T "$vst3_new" "$vst3_target"; then
    restore_vst3
    fail "could not put $vst3_target in place"
fi
vst3_new=""
if ! mv -fT "$clap_new" "$clap_target"; then
    rm -rf "$vst3_target"
    restore_vst3
    fail "could not put $clap_target in place"
fi
clap_new=""

echo "Installed $vst3_target"
echo "Installed $clap_target"
