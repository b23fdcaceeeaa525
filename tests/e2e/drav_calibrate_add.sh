#!/usr/bin/env bash
# Runs the real program unattended on the simulated instrument of
# data/sim/calibration.sim (silver behenate on the holder, a CCD at 12 cm)
# whose true beam centre and distance differ from the configuration's: the
# world's centre_x, centre_y and distance_offset put the beam 2.9 and 1.9
# pixels away from the configured centre and the detector 2 % further than
# the stage reads.  ADD collects the standard, CALIBRATE /AUTO refines the
# geometry from the configured one in the frame's header, SAVE writes the
# frame, and INTEGRATE /CHI of the calibrated frame is written out.  Checks
# that the saved DETPAR holds the truth within 0.2 pixel and 0.2 %, that the
# log's statistics show it, and that the integrated curve puts every strong
# line of the standard within 0.01 degrees of its d-spacing.  Argument: the
# program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
e2e_own_system
cd "$root" || exit 1

# The world of calibration.sim with the true geometry moved (pixels of a
# 1024 frame, the row counted from the top) and the clock 20 times faster,
# so that the command-mode questions time out at once.
export DRAV_SIM_SETTINGS="$here/../../data/sim/calibration.sim"
export DRAV_SIM_CENTRE_X=514.9 DRAV_SIM_CENTRE_Y=509.1 DRAV_SIM_DISTANCE_OFFSET=0.24
export DRAV_SIM_TIME_SCALE=20

# The profile of the lineshape in the run's SYSTEM: directory, then the
# collection, the calibration from the header, the saved frame and the
# calibrated frame's curve.
cat > calibrate.slm <<'SCRIPT'
LOGFILE /NEW calibrate.log
PEAKS /SIMULATE /GAUSSIAN 30
PEAKS /PROFILE /NEW DRAV$SYSTEM:profile.pro 28.0 28.5 31.5 32.0
ADD 2 /CLEAR /SHUTTER
CALIBRATE agbeh /AUTO=Y
SAVE calibrated
INTEGRATE /CHI 0.5 9 10 170 /NORMAL=5 /STEPSIZE=0.01
INTEGRATE /WRITE $TITLE /FILENAME=rings /FORMAT=TRACEO /APPEND=N
QUIT
SCRIPT

e2e_run_script calibrate 200 </dev/null

python3 - "$root" "$here/../../data/sysdata/agbeh.std" <<'PY'
import math, sys
from curve_checks import read_plot_text
from frame_files import check_calibrated
root, standard = sys.argv[1], sys.argv[2]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

# The truth: the world's centre (pixels of a 1024 frame, the row from the
# top) and distance.
h, distance = check_calibrated(root, 514.9, 509.1, 12.0 + 0.24, failures)

log = open(root + "/calibrate.log", encoding="latin-1").read().splitlines()
lines = [l for l in log if l.startswith("!> Detector distance:  ")]
check(len(lines) == 1 and abs(float(lines[0][23:]) - distance) < 0.0015,
      "logged distance %r, saved %.4f" % (lines, distance))

# The strong lines of the standard (intensity at least 5 %) at the frame's
# wavelength.
wavelength = float(h["WAVELEN"].split()[0])
expected = []
with open(standard) as f:
    next(f)
    for line in f:
        d, i = (float(v) for v in line.split()[:2])
        if i >= 5.0:
            expected.append(math.degrees(2.0 * math.asin(wavelength / (2.0 * d))))

points = read_plot_text(root, "rings", failures)
check(len(points) > 100, "integrated curve has %d points" % len(points))
for t in expected:
    near = [p for p in points if abs(p[0] - t) <= 0.15 and p[1] >= 0]
    if len(near) < 5:
        failures.append("no curve around %.3f" % t)
        continue
    k = max(range(len(near)), key=lambda i: near[i][1])
    if k == 0 or k == len(near) - 1:
        failures.append("peak of %.3f at the edge of its window" % t)
        continue
    # The vertex of the parabola through the top point and its neighbours.
    (x0, y0), (x1, y1), (x2, y2) = near[k - 1], near[k], near[k + 1]
    top = x1 + 0.5 * (x2 - x1) * (y0 - y2) / (y0 - 2.0 * y1 + y2)
    print("line %.4f: peak at %.4f" % (t, top))
    check(abs(top - t) <= 0.01, "line %.4f: peak at %.4f" % (t, top))

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    print("\n".join(l for l in log if l.startswith("!")))
    sys.exit(1)
print("PASS")
PY
