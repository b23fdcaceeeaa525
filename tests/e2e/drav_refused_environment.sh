#!/usr/bin/env bash
# A directory the environment names that start-up refuses stands in for this
# run only: a first run with DRAV_CALIB=/dev/null/ says the calibration
# directory is invalid and EXITs (saving the settings); the settings must
# still name DRAV$CALIB:, not the directory used in its place.  A second run
# with a valid DRAV_CALIB then says nothing about the calibration directory,
# and the settings still name DRAV$CALIB: after its EXIT.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
mkdir -p calib

# The calibration directory the settings name: text 5 of record 4.
calib_setting() {
    python3 - "$root/drav._sc" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
print(data[3 * 4096 + 2 + 80 * 4:3 * 4096 + 2 + 80 * 5].decode("latin-1").strip())
PY
}

failures=()
printf 'ECHO one /OUT=one.txt\nEXIT\n' > one.slm
DRAV_CALIB=/dev/null/ e2e_run_script one 60 </dev/null
grep -qF 'Invalid calibration directory /dev/null/: Reset to' err.txt ||
    failures+=("the refused directory was not said")
[[ "$(calib_setting)" == 'DRAV$CALIB:' ]] || failures+=("the settings name '$(calib_setting)' after the refusal")

# A later run with a valid DRAV_CALIB takes it, and says nothing.
DRAV_CALIB="$root/calib/" e2e_run_script one 60 </dev/null
grep -q 'Invalid calibration' err.txt && failures+=("a valid DRAV_CALIB was refused: $(cat err.txt)")
[[ "$(calib_setting)" == 'DRAV$CALIB:' ]] || failures+=("the settings name '$(calib_setting)' at the end")
e2e_report out.txt err.txt
