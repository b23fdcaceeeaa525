#!/usr/bin/env bash
# Runs the real program unattended on the simulated instrument of
# data/sim/calibration.sim (silver behenate, a CCD at 12 cm) whose beam has
# moved since the configuration was written: the world's centre_x, centre_y
# and distance_offset put the beam 15 and 8 pixels away from the configured
# centre and the detector 10 % further than the stage reads.  ADD collects
# the standard and one CALIBRATE /AUTO with the form's default deltas
# refines the geometry from the configured one in the frame's header.
# Checks that the saved DETPAR holds the truth within 0.1 pixel and 0.1 %
# and that the log's statistics name the rings used.  Then the beam 60
# pixels away, beyond the search: CALIBRATE fails with one message that says
# what it saw and what to try, and the script ends with the command's error.
# Argument: the program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
e2e_own_system
cd "$root" || exit 1

export DRAV_SIM_SETTINGS="$here/../../data/sim/calibration.sim"
export DRAV_SIM_CENTRE_X=527.0 DRAV_SIM_CENTRE_Y=503.0 DRAV_SIM_DISTANCE_OFFSET=1.2
export DRAV_SIM_TIME_SCALE=20

cat > calibrate.slm <<'SCRIPT'
LOGFILE /NEW calibrate.log
PEAKS /SIMULATE /GAUSSIAN 30
PEAKS /PROFILE /NEW DRAV$SYSTEM:profile.pro 28.0 28.5 31.5 32.0
ADD 2 /CLEAR /SHUTTER
CALIBRATE agbeh /AUTO=Y
SAVE calibrated
QUIT
SCRIPT
e2e_run_script calibrate 200 </dev/null
cp out.txt calibrate_out.txt

# The beam 60 pixels away: the rings cannot be found from the header.
export DRAV_SIM_CENTRE_X=572.0 DRAV_SIM_CENTRE_Y=511.0 DRAV_SIM_DISTANCE_OFFSET=1.2
cat > lost.slm <<'SCRIPT'
ADD 2 /CLEAR /SHUTTER
CALIBRATE agbeh /AUTO=Y
QUIT
SCRIPT
timeout 200 "$drav" /COM=@lost >lost_out.txt 2>lost_err.txt </dev/null
echo "$?" > lost_status.txt

python3 - "$root" <<'PY'
import sys
from frame_files import check_calibrated
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

truth_x, truth_y, truth_cm = 527.0, 503.0, 12.0 + 1.2
h, distance = check_calibrated(root, truth_x, truth_y, truth_cm, failures)
detpar = [float(v) for v in h["DETPAR"].split()]
centre = [float(v) for v in h["CENTER"].split()]
x, y = centre[0] + detpar[0], centre[1] + detpar[1]
check(abs(x - truth_x) <= 0.1 and abs(y - (1023 - truth_y)) <= 0.1, "centre %.3f %.3f not within 0.1" % (x, y))
check(abs(distance - truth_cm) <= 0.001 * truth_cm, "distance %.4f not within 0.1 %%" % distance)

log = open(root + "/calibrate.log", encoding="latin-1").read().splitlines()
rings = [l for l in log if l.startswith("!> Ring sectors:       ")]
print("\n".join(rings))
check(len(rings) >= 3, "%d ring lines in the statistics" % len(rings))
out = open(root + "/calibrate_out.txt", encoding="latin-1").read()
check("profile fitting error" not in out and "could not be fitted" not in out, "questions on the way")

lost = open(root + "/lost_out.txt", encoding="latin-1").read() + open(root + "/lost_err.txt", encoding="latin-1").read()
status = open(root + "/lost_status.txt").read().strip()
said = [l for l in lost.splitlines() if "rings on the data" in l]
print("\n".join(said))
check(len(said) >= 1 and all("start closer or raise deltas" in l for l in said), "the failure's message")
prompts = lost.count("start closer or raise deltas--Press ENTER")
check(prompts == 1, "%d prompts of the failure, not 1" % prompts)
check("profile fitting error" not in lost and "Insufficient" not in lost, "other calibration messages")
check(status == "1", "exit status %s after the failed CALIBRATE, not 1" % status)

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    print("\n".join(l for l in log if l.startswith("!")))
    print(out[-3000:])
    print(lost[-3000:])
    sys.exit(1)
print("PASS")
PY
