#!/usr/bin/env bash
# Runs the real program unattended on the simulated instrument of
# data/sim/calibration.sim (silver behenate, a CCD whose stage reads 12 cm)
# with the detector moved to 6 cm and the setting left at 12: the world's
# distance_offset puts the detector 6 cm nearer than the stage and the
# configuration say, so that the rings of the header's geometry fall on
# every second ring of the frame.  ADD collects the standard, CALIBRATE
# /AUTO starts from the header, SAVE writes the frame.  The calibration
# either lands on the truth (within 0.2 pixel and 0.2 %) or fails plainly:
# exit status 1, its message, and no calibrated frame.  Argument: the
# program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
e2e_own_system
cd "$root" || exit 1

export DRAV_SIM_SETTINGS="$here/../../data/sim/calibration.sim"
export DRAV_SIM_CENTRE_X=514.0 DRAV_SIM_CENTRE_Y=509.0 DRAV_SIM_DISTANCE_OFFSET=-6.0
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
timeout 300 "$drav" /COM=@calibrate >out.txt 2>err.txt </dev/null
echo "$?" > status.txt

python3 - "$root" <<'PY'
import glob, sys
from frame_files import check_calibrated
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

status = open(root + "/status.txt").read().strip()
out = open(root + "/out.txt", encoding="latin-1").read() + open(root + "/err.txt", encoding="latin-1").read()
log = open(root + "/calibrate.log", encoding="latin-1").read().splitlines()
if status == "0":
    # Found: the truth, not the header's multiple of it.
    check_calibrated(root, 514.0, 509.0, 12.0 - 6.0, failures)
    check("CALIBRATION ERROR" not in out, "an error message on a calibration that succeeded")
else:
    check(status == "1", "exit status %s, neither 0 nor 1" % status)
    said = [l for l in out.splitlines() if "CALIBRATION ERROR" in l]
    print("\n".join(said))
    check(len(said) >= 1, "no message of the failure")
    check(not glob.glob(root + "/calibrated*"), "a frame saved after the failed calibration")
    check(not any(l.startswith("!> CALIBRATE Statistics") for l in log), "statistics of a failed calibration")

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    print("\n".join(l for l in log if l.startswith("!")))
    print(out[-3000:])
    sys.exit(1)
print("PASS (exit status %s)" % status)
PY
