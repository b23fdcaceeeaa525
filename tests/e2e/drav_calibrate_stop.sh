#!/usr/bin/env bash
# Runs the real program unattended on the simulated instrument of
# data/sim/calibration.sim with counting noise on and a beam stop of 60
# pixels: silver behenate at 12 cm on a CCD of 1024 rows, whose first ring
# (35 pixels from the beam) lies behind the stop.  The world's centre_x,
# centre_y and distance_offset put the beam 2.5 and 1.8 pixels away from the
# configured centre and the detector 1.7 % further than the configured 12 cm.
# A short ADD collects the standard and CALIBRATE /AUTO refines the geometry
# from the rings the stop leaves.  Checks that the saved DETPAR holds the
# truth within 0.2 pixel and 0.2 % and within three of the errors the log
# states, and that the log names the orders used and the one behind the stop.
# Argument: the program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
e2e_own_system
cd "$root" || exit 1
# The geometry is typed at the service level.
export TEKO_SERVICE=1

cp "$here/../../data/sim/calibration.sim" stop.sim
echo "beam_stop = 60" >> stop.sim
export DRAV_SIM_SETTINGS="$root/stop.sim"
export DRAV_SIM_NOISE=1
export DRAV_SIM_CENTRE_X=514.5 DRAV_SIM_CENTRE_Y=509.2 DRAV_SIM_DISTANCE_OFFSET=0.2
export DRAV_SIM_TIME_SCALE=20

cat > calibrate.slm <<'SCRIPT'
LOGFILE /NEW calibrate.log
CONFIGURE /ADMIN /DISTANCE=12
ADD 2 /CLEAR /SHUTTER
CALIBRATE agbeh /AUTO=Y
SAVE calibrated
QUIT
SCRIPT
e2e_run_script calibrate 200 </dev/null
cp out.txt calibrate_out.txt

python3 - "$root" <<'PY'
import math, re, sys
from frame_files import check_calibrated
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

h, distance = check_calibrated(root, 514.5, 509.2, 12.0 + 0.2, failures)

log = open(root + "/calibrate.log", encoding="latin-1").read()
block = log.split("!> CALIBRATE Statistics:")[-1]
orders = re.search(r"!> Ring orders:\s+(.*)", block)
print(orders.group(0) if orders else "no orders line")
check(orders is not None and orders.group(1).strip() == "2-5 (1 behind the beam stop; 6-10 below /MININT)",
      "orders line %r" % (orders.group(0) if orders else None))
m = re.search(r"Detector distance:\s+(\S+)", block)
c = re.search(r"Detector center:\s+(\S+)\s+(\S+)", block)
u = re.search(r"Uncertainty:\s+centre (\S+) px, distance (\S+) %", block)
if m and c and u:
    cm, x, y = float(m.group(1)), float(c.group(1)), float(c.group(2))
    ce, de = float(u.group(1)), float(u.group(2))
    off_cm = abs(cm - 12.2) / 12.2 * 100
    off_c = math.hypot(x - 514.5, y - (1023 - 509.2))
    print("truth off by %.4f %% (stated %.4f), centre by %.4f px (stated %.4f)" % (off_cm, de, off_c, ce))
    # The log keeps three decimals: the truth within three stated errors
    # or the log's last digit.
    check(off_cm <= max(3 * de, 0.0005 * 100 / 12.2), "distance %.3f cm, not 12.2 within 3 x %.3f %%" % (cm, de))
    check(off_c <= max(3 * ce, 0.0015), "centre %.3f %.3f, not within 3 x %.3f px" % (x, y, ce))
else:
    check(False, "no distance, centre or uncertainty in %r" % block)
check(re.search(r"Calibrated from orders 2-5, \d+ sectors: centre \+-\S+ px, distance \+-\S+ %$", block, re.M)
      is not None, "no summary naming the orders")

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    print("\n".join(l for l in log.splitlines() if l.startswith("!")))
    print(open(root + "/calibrate_out.txt", encoding="latin-1").read()[-3000:])
    sys.exit(1)
print("PASS")
PY
