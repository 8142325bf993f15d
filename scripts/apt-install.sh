#!/usr/bin/env bash
# Installs the named Debian packages; called as root by install-deps.sh, which passes the packages
# that are missing. Another package manager (automatic updates just after boot, say) can hold apt's
# locks for minutes: this waits for them, saying which is held and by what, and gives up after
# NACRE_APT_WAIT seconds (30 minutes by default).
set -euo pipefail

[ "$#" -gt 0 ] || { echo "usage: $0 <package>..." >&2; exit 2; }

export DEBIAN_FRONTEND=noninteractive
limit="${NACRE_APT_WAIT:-1800}"
case "$limit" in '' | *[!0-9]*) echo "error: NACRE_APT_WAIT must be a number of seconds, not '$limit'." >&2; exit 2 ;; esac

# The locks apt and dpkg take, where this system's apt configuration puts them.
lists=/var/lib/apt/lists/ status=/var/lib/dpkg/status archives=/var/cache/apt/archives/
eval "$(apt-config shell lists Dir::State::lists/d status Dir::State::status archives Dir::Cache::archives/d 2>/dev/null || true)"
admin="$(dirname "$status")"
locks=("${lists%/}/lock" "${archives%/}/lock" "$admin/lock-frontend" "$admin/lock")

# Prints "<lock> <pid>" for each lock another process holds. apt and dpkg take fcntl record locks,
# which a test lock (F_GETLK) sees without taking them; perl is part of every Debian system.
held_locks() {
    perl -MFcntl -e '
        for my $path (@ARGV) {
            open(my $file, "<", $path) or next;
            my $lock = pack("s s x4 q q i x4", F_WRLCK, 0, 0, 0, 0);
            fcntl($file, F_GETLK, $lock) or next;
            my ($type, undef, undef, undef, $pid) = unpack("s s x4 q q i x4", $lock);
            print "$path $pid\n" if $type != F_UNLCK;
        }' "${locks[@]}"
}

describe() { # <lock> <pid>
    local name=""
    [ "$2" -gt 0 ] && name="$(cat "/proc/$2/comm" 2>/dev/null || true)"
    if [ -n "$name" ]; then echo "$1 (held by $name, process $2)"; else echo "$1 (held by another process)"; fi
}

start=$SECONDS
# Waits until no lock is held, printing what it waits for whenever that changes and every minute.
wait_for_locks() {
    local held shown="" said=0
    while held="$(held_locks)" && [ -n "$held" ]; do
        local waited=$((SECONDS - start))
        if [ "$waited" -ge "$limit" ]; then
            echo "error: the package manager was still busy after $waited s; nothing was installed. Held:" >&2
            while read -r path pid; do echo "  $(describe "$path" "$pid")" >&2; done <<<"$held"
            echo "Run this again once the other package manager has finished." >&2
            exit 1
        fi
        if [ "$held" != "$shown" ] || [ $((waited - said)) -ge 60 ]; then
            echo "Waiting for another package manager to finish ($waited s so far, giving up after $limit s):"
            while read -r path pid; do echo "  $(describe "$path" "$pid")"; done <<<"$held"
            shown="$held" said=$waited
        fi
        sleep 1
    done
}

# Runs apt-get once the locks are free; if it fails because another package manager took a lock in
# the meantime, waits again.
apt_get() {
    while true; do
        wait_for_locks
        local left=$((limit - (SECONDS - start))) rc=0
        [ "$left" -gt 0 ] || left=1
        # The lock time-out makes install wait for dpkg's locks itself; update ignores it.
        apt-get -o DPkg::Lock::Timeout="$left" "$@" || rc=$?
        [ "$rc" -eq 0 ] && return 0
        [ -n "$(held_locks)" ] || return "$rc"
        echo "apt-get $1 found the package manager busy; waiting again."
    done
}

echo "Installing: $*"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "$@"
