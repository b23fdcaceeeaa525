#!/usr/bin/env bash
# LOGFILE /NEW on a small file system that fills up: the first failed write
# is reported once, in plain words ("Log file NAME: disk full; logging
# stopped"), the commands after it still run, and the unattended run ends
# with status 1 although its script ends with QUIT.  Needs a tmpfs mount
# (root); skipped with a message where it cannot be made.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames" "$root/small"
cd "$root" || exit 1
if ! mount -t tmpfs -o size=64k tmpfs "$root/small" 2>/dev/null; then
    echo "SKIP: no tmpfs mount here"
    exit 0
fi
trap 'umount "$root/small" 2>/dev/null; rm -rf "$root"' EXIT
# Leave a few blocks free.
dd if=/dev/zero of="$root/small/filler" bs=4k count=14 2>/dev/null

{
    echo "LOGFILE /NEW \"$root/small/run._lg\""
    for i in $(seq 1 200); do echo "ECHO \"line $i of a run whose log fills the disk\""; done
    echo "CONFIGURE /WRITE after"
    echo "QUIT"
} > full.slm
timeout 120 "$drav" /COM=@full >out.txt 2>err.txt
status=$?
failures=()
[[ $status -eq 1 ]] || failures+=("exit status $status, not 1")
count=$(grep -c "Log file $root/small/run._lg: disk full; logging stopped" err.txt)
[[ $count -eq 1 ]] || failures+=("the full disk reported $count times, not once")
[[ -f after._sc ]] || failures+=("the commands after the failure did not run")
if ((${#failures[@]})); then
    printf 'FAIL: %s\n' "${failures[@]}"
    tail -5 out.txt
    tail -20 err.txt
    exit 1
fi
echo PASS
