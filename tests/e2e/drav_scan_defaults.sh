#!/usr/bin/env bash
# SCAN run on the values its forms remember, on a stage whose software
# limits do not start at 0 (X and Y 0.99 to 20.01): SCAN /SINGLERUN and SCAN
# /MULTIRUN given only what has no default drive to positions the stage
# takes (the remembered 0.0 brought to 0.99) and collect, and SCAN /MULTIRUN
# without /ENDRUN takes the runs the run list holds.  Argument: the program
# binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

# The clock runs 20 times faster, so that the command-mode questions time
# out at once.
cat > world.sim <<'SIM'
holder = 0 60 0 60 agbeh
time_scale = 20
limits_low = 0 0 0 0 0.99 0.99 0 0 0
limits_high = 0 0 0 0 20.01 20.01 0 0 0
SIM
cat > single.slm <<'SCRIPT'
SCAN /SINGLERUN 1 /SCANTIME=1 /NAME=e2d /RUN=1 /FRAMENO=001 /TITLE=t /SAMPLE=s /DISPLAY=0
ECHO single /OUT=single_done.txt
EXIT
SCRIPT
cat > multi.slm <<'SCRIPT'
SCAN /MULTIRUN e2m /TITLE=t /SAMPLE=s /DISPLAY=0
ECHO multi /OUT=multi_done.txt
EXIT
SCRIPT

export DRAV_SIM_SETTINGS="$root/world.sim"
e2e_own_system
failures=()
e2e_run_script single 120 </dev/null
[[ "$(tr -d ' ' < single_done.txt 2>/dev/null)" == "single" ]] || failures+=("SCAN /SINGLERUN did not end with status 0")

# The run list of the saved configuration (the record after SCAN
# /SINGLERUN's, job name e2d) := one run of a second at X 5.
python3 - "$root" <<'PY' || exit 1
import os, struct, sys
root = sys.argv[1]
path = os.path.join(root, "drav._sc")
data = bytearray(open(path, "rb").read())
for k in range(len(data) // 4096):
    rec = data[4096 * k: 4096 * (k + 1)]
    if struct.unpack("<h", rec[:2])[0] == 20 and rec[2 + 80 * 13: 2 + 80 * 14].decode("latin-1").strip() == "e2d":
        runs = 4096 * (k + 1)
        if struct.unpack("<h", data[runs: runs + 2])[0] != 51:
            sys.exit("the run list record does not follow")
        data[runs + 2: runs + 2 + 51 * 32] = "1    001        5.000       1.00".ljust(51 * 32).encode("latin-1")
        open(path, "wb").write(bytes(data))
        sys.exit(0)
sys.exit("no SCAN /SINGLERUN record with job name e2d")
PY

e2e_run_script multi 120 </dev/null
[[ "$(tr -d ' ' < multi_done.txt 2>/dev/null)" == "multi" ]] || failures+=("SCAN /MULTIRUN did not end with status 0")

checks=$(python3 - "$root" <<'PY'
import os, sys
from frame_files import read_frame
root = sys.argv[1]
for name, x, y in (("e2d_1_001.mfrm", 0.99, 0.99), ("e2m_1_001.mfrm", 5.0, 0.99)):
    path = os.path.join(root, name)
    if not os.path.exists(path):
        print("%s was not written" % name)
        continue
    h, rows, cols, values = read_frame(path)
    ending = [float(v) for v in h["ENDING2"].split()]
    if abs(ending[0] - x) > 1e-3 or abs(ending[1] - y) > 1e-3:
        print("%s: ENDING2 %r, not X %g Y %g" % (name, h["ENDING2"], x, y))
PY
)
[[ -z "$checks" ]] || failures+=("$checks")
grep -q "software limits" err.txt out.txt && failures+=("a drive was refused")
e2e_report out.txt err.txt
