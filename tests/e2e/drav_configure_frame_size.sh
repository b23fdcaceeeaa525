#!/usr/bin/env bash
# A frame size typed (CONFIGURE /EDIT /FRAMESIZE=...), unattended, leaves the
# program where the Edit form leaves it: the form's question is answered by
# its time-out (yes), the flood table and the spatial map are of the new
# size, and the next collection runs at that size, both ways (512 and back
# to 1024).  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()

cat > sizes.slm <<'SCRIPT'
CONFIGURE /EDIT /FRAMESIZE=512
ADD 1 /CLEAR /SHUTTER
CONFIGURE /EDIT /FRAMESIZE=1024
ADD 1 /CLEAR /SHUTTER
QUIT
SCRIPT
env -u TEKO_ON timeout 120 "$drav" /COM=@sizes >out.txt 2>err.txt
status=$?
[[ $status -eq 0 ]] || failures+=("the script ended with status $status")
grep -qF "doesn't match flood table size" out.txt err.txt &&
    failures+=("a collection after a typed frame size found a flood table of the old size")
[[ $(grep -c "Load flood & spatial for new distance & frame size?" out.txt err.txt |
     awk -F: '{s += $NF} END {print s}') -ge 2 ]] ||
    failures+=("the form's question was not asked for each typed size")
e2e_report out.txt err.txt
