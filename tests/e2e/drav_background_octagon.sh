#!/usr/bin/env bash
# Runs BACKGROUND and MASK /OCTAGON through the real program unattended on
# the simulated instrument.  BACKGROUND of a sample frame and an air frame at
# its default K and at K = 1000: every pixel of each saved result, read back
# here, is K (I_s / (t_s T) - I_a / t_a) within the rounding, negative
# differences kept, and no clip is reported.  MASK /OCTAGON then
# INTEGRATE /CHI: the curve ends where the octagon cuts the rings.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

# Silver behenate below X = 15 mm, air beyond; the clock 20 times faster.
cat > world.sim <<'SIM'
holder = 0 15 0 60 agbeh
time_scale = 20
SIM
cat > bg.slm <<'SCRIPT'
LOGFILE /NEW bg.log
GONIOMETER /DRIVE 10 10
ADD 6 /CLEAR /SHUTTER
SAVE smp
GONIOMETER /DRIVE 18 10
ADD 4 /CLEAR /SHUTTER
SAVE air
BACKGROUND smp air $null /TRANSMISSION=0.7 bgdef
BACKGROUND smp air $null /TRANSMISSION=0.7 /K=1000 bgk
GONIOMETER /DRIVE 10 10
ADD 6 /CLEAR /SHUTTER
INTEGRATE /CHI 1 20 -170 170 /NORMAL=1 /STEPSIZE=0.05
INTEGRATE /WRITE $TITLE /FILENAME=whole /FORMAT=TRACEO /APPEND=N
MASK /OCTAGON 300 700 300 300 724 1350 724 300
INTEGRATE /CHI 1 20 -170 170 /NORMAL=1 /STEPSIZE=0.05
INTEGRATE /WRITE $TITLE /FILENAME=octagon /FORMAT=TRACEO /APPEND=N
QUIT
SCRIPT

export DRAV_SIM_SETTINGS="$root/world.sim"
e2e_own_system
e2e_run_script bg 300 </dev/null

python3 - "$root" <<'PY'
import glob, math, os, re, sys
from frame_files import read_frame
from curve_checks import read_plot_text
root = sys.argv[1]
failures = []
T = 0.7
hs, _, _, sample = read_frame(os.path.join(root, "smp.mfrm"))
ha, _, _, air = read_frame(os.path.join(root, "air.mfrm"))
ts, ta = float(hs["ELAPSDA"].split()[0]), float(ha["ELAPSDA"].split()[0])
log = open(glob.glob(root + "/bg.log*")[0], errors="replace").read()
if "clipped" in log:
    failures.append("a clip report in the log")
# The default K is t_s x T: the result in counts of the sample's exposure.
for k, (name, K) in enumerate((("bgdef", ts * T), ("bgk", 1000.0))):
    h, rows, cols, result = read_frame(os.path.join(root, name + ".mfrm"))
    if h["TYPE"].strip() != hs["TYPE"].strip() + ", BACKCORR":
        failures.append("%s: TYPE %r" % (name, h["TYPE"]))
    bad, below = 0, 0
    for i, (s_, a_) in enumerate(zip(sample, air)):
        v = K * (s_ / (ts * T) - a_ / ta)
        if abs(result[i] - v) > 0.5 + 1e-3 * abs(v):
            bad += 1
            if bad <= 3:
                failures.append("%s: pixel %d is %d, computed %.3f" % (name, i, result[i], v))
        below += v < -0.5
    if bad:
        failures.append("%s: %d pixels differ" % (name, bad))
    if below and min(result) >= 0:
        failures.append("%s: %d differences below 0, none kept" % (name, below))

# The octagon ends the curve where it cuts the rings: beyond the farthest
# point it leaves, no counts; the whole frame's curve goes on.
def last_counted(points):
    return max([x for x, y in points if y > 0] or [0.0])
whole = read_plot_text(root, "whole", failures)
octagon = read_plot_text(root, "octagon", failures)
if whole and octagon:
    h, rows, cols, _ = read_frame(os.path.join(root, "smp.mfrm"))
    cx, cy = [float(v) for v in h["CENTER"].split()]
    D = (float(h["DISTANC"].split()[0]) + 2.0) * 47.5 * rows / 512
    # The octagon's farthest usable pixel from the beam: a corner of the
    # square 300..724 (its cut corners lie nearer).
    far = max(math.hypot(x - cx, y - cy) for x in (300, 724) for y in (300, 724))
    limit = math.degrees(math.atan(far / D))
    if last_counted(octagon) > limit + 0.1:
        failures.append("octagon curve reaches %.2f degrees, the octagon ends near %.2f"
                        % (last_counted(octagon), limit))
    if last_counted(whole) < limit + 2:
        failures.append("whole curve ends at %.2f degrees" % last_counted(whole))
for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print("background and octagon passed")
PY
