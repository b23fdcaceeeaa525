#!/usr/bin/env bash
# Runs the real program on the simulated instrument with the temperature
# controller on port 3 (/TCPORT=3): GONIOMETER /TEMP ramps to 50 degrees and
# holds 2 s, GONIOMETER /GENERATOR ramps to 30 kV, 10 mA and waits for it;
# the script recording must hold both commands and the program must end with
# status 0 after the waits.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

# The clock runs 20 times faster.
cat > world.sim <<'SIM'
temp_port = 3
time_scale = 20
SIM
export DRAV_SIM_SETTINGS="$root/world.sim"

cat > one.slm <<'SCRIPT'
LOGFILE /SCRNEW rec.slm
GONIOMETER /TEMP 50 /RAMP=600 /HOLD=2 /WAIT
GONIOMETER /GENERATOR 30 10 /WAIT
EXIT
SCRIPT
timeout 120 "$drav" /TCPORT=3 /COM=@one >out.txt 2>err.txt
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: exit status $status"
    cat out.txt err.txt
    exit 1
fi

python3 - "$root" <<'PY'
import glob, sys
root = sys.argv[1]
found = glob.glob(root + "/**/rec.slm", recursive=True)
if not found:
    print("FAIL: no recording")
    sys.exit(1)
rec = [l.rstrip() for l in open(found[0], encoding="latin-1")]
failures = []
for want in ("GONIOMETER /TEMP 50", "GONIOMETER /GENERATOR 30 10"):
    if sum(1 for l in rec if l.startswith(want)) != 1:
        failures.append("recording does not hold %r once" % want)
if failures:
    print("FAIL:", *failures, sep="\n  ")
    print("recording:", *rec, sep="\n  ")
    sys.exit(1)
PY
