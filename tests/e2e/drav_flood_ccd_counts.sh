#!/usr/bin/env bash
# FLOOD /NEW on a CCD detector (the fiducial plate's world) with the form's
# own count limit collects enough for the table and installs it; a count
# limit typed below what the table needs is refused in words before
# anything is collected (no flood frame written), the run ending with
# status 1.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()
fail() { failures+=("$*"); }
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cp "$source_dir/data/sim/plate.sim" world.sim
echo "time_scale = 20" >> world.sim
export DRAV_SIM_SETTINGS="$root/world.sim" DRAV_CALIB="$root/"

printf 'FLOOD /NEW 300 /FILE=normal\n' > default.slm
timeout 120 "$drav" /COM=@default </dev/null >default.out 2>default.err ||
    fail "the form's count limit: exit status $?; $(cat default.err)"
[[ -s normal._fl ]] || fail "the form's count limit: no normal._fl"

printf 'FLOOD /NEW 300 /COUNTS=10000000 /FILE=few\nECHO after /OUT=after.txt\n' > few.slm
timeout 120 "$drav" /COM=@few </dev/null >few.out 2>few.err
status=$?
[[ $status -eq 1 ]] || fail "/COUNTS=10000000: exit status $status; $(cat few.err)"
grep -q 'Max counts (/COUNTS) 10000000 is too few for the flood table of .* at least [0-9]* are needed' few.err ||
    fail "/COUNTS=10000000: the need not said: $(cat few.err)"
[[ -e few._ff || -e few._fl || -e after.txt ]] && fail "/COUNTS=10000000: collected or went on"

e2e_report
