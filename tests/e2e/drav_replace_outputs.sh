#!/usr/bin/env bash
# ECHO /OUT and PRINT onto a full file system: a file that does not fit
# leaves the earlier file of that name whole, and a new one leaves no empty
# file behind; ECHO /OUT /APPEND still appends in place.  Also LOGFILE /NEW
# in a read-only directory keeps the earlier log.  Needs tmpfs and bind
# mounts (root); skipped with a message where they cannot be made.  Runs the
# real program unattended (TEKO_ON=1: the script goes on after a failure).
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames" "$root/small" "$root/ro"
cd "$root" || exit 1
export TEKO_ON=1
e2e_mount_tmpfs "$root/small" 64k
printf 'old text\n' > small/old.txt
printf 'old picture' > small/old.bmp
printf 'appended to\n' > small/app.txt
printf 'old log\n' > ro/run._lg
e2e_mount_readonly "$root/ro"
# Fill the small file system to its last block.
dd if=/dev/zero of=small/filler bs=1k count=64 2>/dev/null
# A few bytes still fit into the last block of app.txt.
long=$(printf 'x%.0s' $(seq 1 70))

cat > out.slm <<SCRIPT
ECHO $long /OUT="$root/small/old.txt"
ECHO $long /OUT="$root/small/new.txt"
ECHO more /OUT="$root/small/app.txt" /APPEND
PRINT "$root/small/old.bmp" /FORMAT=6 /GREYSCALE
PRINT "$root/small/new.bmp" /FORMAT=6 /GREYSCALE
LOGFILE /NEW "$root/ro/run._lg"
CONFIGURE /WRITE done
QUIT
SCRIPT
timeout 60 "$drav" /COM=@out >out.txt 2>err.txt
status=$?
failures=()
[[ $status -eq 124 ]] && failures+=("the run hung")
[[ -f done._sc ]] || failures+=("the script did not reach its end")
[[ "$(cat small/old.txt)" == "old text" ]] || failures+=("old.txt is not kept whole: $(head -c 80 small/old.txt)")
[[ "$(cat small/old.bmp)" == "old picture" ]] || failures+=("old.bmp is not kept whole")
[[ "$(cat ro/run._lg)" == "old log" ]] || failures+=("the old log is not kept")
[[ "$(cat small/app.txt)" == $'appended to\nmore' ]] || failures+=("ECHO /APPEND did not append: $(cat small/app.txt)")
for name in new.txt new.bmp; do
    [[ -e small/$name ]] && failures+=("$name left behind ($(stat -c %s small/$name) bytes)")
done
leftover=$(ls small | grep '~' || true)
[[ -z "$leftover" ]] || failures+=("temporaries left: $leftover")
for line in 1 2 4 5 6; do
    grep -q "@ line   $line\$" err.txt || failures+=("line $line: no failure reported")
done
e2e_report out.txt err.txt
