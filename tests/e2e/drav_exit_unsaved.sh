#!/usr/bin/env bash
# EXIT when the configuration cannot be saved (the project's file system
# full): the failure names the file and says why in plain words, and the
# program exits with status 1.  The project lies on a small tmpfs that the
# script fills before EXIT; skipped with a message where the tmpfs cannot
# be mounted (root only).  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/p"
if ! mount -t tmpfs -o size=2m tmpfs "$root/p" 2>/dev/null; then
    echo "SKIP: no tmpfs mount here"
    exit 0
fi
trap 'cd /; umount "$root/p" 2>/dev/null; rm -rf "$root"' EXIT
export DRAV_FRAMES="$root/p/frames/"
e2e_startup_project "$root/p"
cd "$root/p" || exit 1

cat > exit.slm <<'SCRIPT'
SYSTEM "dd if=/dev/zero of=filler bs=4k 2>/dev/null; true"
EXIT
SCRIPT
timeout 60 "$drav" /COM=@exit >"$root/out.txt" 2>"$root/err.txt"
status=$?
failures=()
[[ $status -eq 1 ]] || failures+=("exit status $status, not 1")
grep -qF "Configuration file $root/p/drav._sc cannot be saved: disk full" "$root/err.txt" ||
    failures+=("no text naming the file and the full disk")
# The text stands alone: no other file's failure in front of it.
grep -q "^Configuration file " "$root/err.txt" ||
    failures+=("something stands in front of the text: $(grep -F 'Configuration file' "$root/err.txt")")
e2e_report "$root/out.txt" "$root/err.txt"
