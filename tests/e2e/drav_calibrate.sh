#!/usr/bin/env bash
# Runs the real program unattended on a script that calibrates a frame of the
# corundum standard written here at a known geometry: the profile of the
# rings' lineshape is stored first (PEAKS /SIMULATE, PEAKS /PROFILE /NEW into
# the run's SYSTEM: directory), then the frame is loaded and displayed,
# CALIBRATE in auto mode starts 3 pixels and 3 % off the truth and runs twice
# more from the header, and the frame is saved.  Checks that the first run
# lands on the truth (its logged centre within 0.1 pixel) and the later ones
# stay there, the saved DETPAR against the truth (0.1 pixel, 0.1 %), TYPE and
# the log's statistics blocks.  Argument: the program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
e2e_own_system
mkdir -p "$root/frames"
cd "$root" || exit 1

# The frame: 512 x 512, 4-byte counts, swing 0, DISTANC 6 cm with CMTOGRID 2
# and PIXPERCM 47.5 (D = 8 x 47.5 = 380 pixels), the beam at column 256 and
# CENTER y 255 (row 256 from the top).  Rings of corundum (the
# shipped standard) as Gaussians in 2-theta of the simulated profile's width
# (FWHM 0.2818 degrees), height 3000 x intensity / 100, on a background of
# 50.  The header's own CENTER and DISTANC are the truth; CALIBRATE is given
# the start values on its command line.
cat > geometry.py <<'PY'
import math
N, CX, CY_TOP, D = 512, 256.0, 256.0, 380.0
LAMBDA = 1.54184
SIGMA = 0.2818 / (2.0 * math.sqrt(2.0 * math.log(2.0)))

def rings(path):
    out = []
    with open(path) as f:
        next(f)
        for line in f:
            fields = line[:32].replace(",", " ").split()
            if len(fields) >= 2 and float(fields[0]) > 0 and LAMBDA / (2 * float(fields[0])) < 1:
                d, i = float(fields[0]), float(fields[1])
                out.append((2.0 * math.degrees(math.asin(LAMBDA / (2.0 * d))), i))
    return out
PY
python3 - "$here/../../data/sysdata/corundum.std" <<'PY' || exit 1
import math, sys
sys.path.insert(0, ".")
from frame_files import write_frame
from geometry import N, CX, CY_TOP, D, SIGMA, rings
R = [(t, i) for t, i in rings(sys.argv[1]) if t < 50.0]

def count(r, c):
    tth = math.degrees(math.atan2(math.hypot(c - CX, r - CY_TOP), D))
    v = 50.0
    for t, i in R:
        x = (tth - t) / SIGMA
        if abs(x) < 6:
            v += 30.0 * i * math.exp(-0.5 * x * x)
    return int(v)

write_frame("corundum.mfrm", N, count, npixelb=4, TYPE="UNWARPED",
            DETTYPE="MULTIWIRE 47.5 2.0",
            CENTER="%14.7f%14.7f" % (256, 255), DISTANC="%14.7f" % 6,
            ANGLES="%14.7f" % 0 * 4, NEXP="%10d%10d%10d" % (1, 0, 0),
            WAVELEN="%14.7f%14.7f%14.7f" % (1.54184, 1.54056, 1.54439),
            BITMASK="$NULL", OCTMASK="%12d" % 0 * 3 + "%12d%12d%12d" % (511, 511, 1022) +
            "%12d%12d" % (511, 511), ZOOM="%14.7f%14.7f%14.7f" % (0.5, 0.5, 1),
            MAXIMUM="%10d" % 3100)
PY

cat > calibrate.slm <<SCRIPT
LOGFILE /NEW calibrate.log
PEAKS /SIMULATE /GAUSSIAN 30
PEAKS /PROFILE /NEW DRAV\$SYSTEM:profile.pro 28.0 28.5 31.5 32.0
LOAD corundum.mfrm \$null /DISPLAY=3000
CALIBRATE corundum /AUTO=Y /DISTANCE=6.18 /X=259 /Y=252
CALIBRATE corundum /AUTO=Y
CALIBRATE corundum /AUTO=Y
SAVE calibrated
QUIT
SCRIPT

e2e_run_script calibrate 200

python3 - "$root" <<'PY'
import math, re, sys
root = sys.argv[1]
sys.path.insert(0, root)
from frame_files import read_frame
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

import glob
saved = sorted(glob.glob(root + "/calibrated*"))
if not saved:
    print("FAIL: no saved frame")
    sys.exit(1)
h, rows, cols, _ = read_frame(saved[0])
detpar = [float(v) for v in h["DETPAR"].split()]
centre = [float(v) for v in h["CENTER"].split()]
distance = float(h["DISTANC"].split()[0]) + detpar[2]
x, y = centre[0] + detpar[0], centre[1] + detpar[1]
check(abs(distance - 6.0) <= 0.006, "distance %.4f, not 6.00 within 0.1 %%" % distance)
check(abs(x - 256) <= 0.1 and abs(y - 255) <= 0.1, "centre %.3f %.3f, not 256 255" % (x, y))
check(h["TYPE"].rstrip().endswith(", CALIBRATED, CALIBRATED, CALIBRATED"),
      "TYPE %r" % h["TYPE"].rstrip())

log = open(root + "/calibrate.log", encoding="latin-1").read().splitlines()
blocks = [i for i, l in enumerate(log) if l.startswith("!> CALIBRATE Statistics:  ")]
check(len(blocks) == 3, "%d statistics blocks, not 3" % len(blocks))
for i in blocks:
    lines = log[i:i + 6]
    file_line = [l for l in lines if l.startswith("!> Calibration file:   ")]
    check(file_line and file_line[0].split(":", 1)[1].strip() == "corundum", "file line %r" % lines)
    centre_line = [l for l in lines if l.startswith("!> Detector center:    ")]
    if not centre_line:
        failures.append("no centre line after %r" % log[i])
        continue
    cx, cy = (float(v) for v in centre_line[0][23:].split())
    off = math.hypot(cx - 256, cy - 255)
    check(off <= 0.1, "logged centre %.3f %.3f not within 0.1 pixel of 256 255" % (cx, cy))
    print("logged: centre %.3f %.3f" % (cx, cy))

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    print("\n".join(l for l in log if l.startswith("!")))
    sys.exit(1)
print("saved: distance %.3f, centre %.3f %.3f" % (distance, x, y))
print("PASS")
PY
