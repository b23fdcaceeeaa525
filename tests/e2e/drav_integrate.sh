#!/usr/bin/env bash
# Runs the real program unattended on a script that integrates a frame
# written here in every INTEGRATE mode: two rings on a flat background,
# integrated along chi (two normalisations, the binned one twice), across
# 2-theta, over an area, along a strip and over a rectangle, each curve
# written as a TRACEO file; then checks the curves and the statistics blocks
# of the log against what this script computes from its own frame.
# Argument: the program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1

# The frame: 1024 x 1024, 4-byte counts, the beam at column 512 and row 511
# from the top (CENTER 512 512 counts rows from the bottom), swing 0,
# DISTANC 6 cm with CMTOGRID 2 and PIXPERCM 47.5 (D = 8 x 47.5 x 2 = 760
# pixels).  Background 100, rings of height 1000 (sigma 2 pixels) at radii
# 150 and 300.
cat > geometry.py <<'PY'
import math
N, CX, CY, D = 1024, 512.0, 511.0, 760.0
RINGS = (150.0, 300.0)

def radius(r, c):
    return math.hypot(c - CX, r - CY)

def count(r, c):
    q = radius(r, c)
    return int(100 + sum(1000.0 * math.exp(-((q - p) ** 2) / 8.0) for p in RINGS))

def two_theta(r, c):
    return math.degrees(math.atan2(radius(r, c), D))

def chi(r, c):
    # from straight down the frame towards the right
    return math.degrees(math.atan2(c - CX, r - CY))
PY
python3 - "$root/in_1_001.mfrm" <<'PY' || exit 1
import sys
sys.path.insert(0, ".")
from frame_files import write_frame
from geometry import N, count
write_frame(sys.argv[1], N, count, npixelb=4, TYPE="UNWARPED",
            DETTYPE="MULTIWIRE 47.5 2.0",
            CENTER="%14.7f%14.7f" % (512, 512), DISTANC="%14.7f" % 6,
            ANGLES="%14.7f" % 0 * 4, NEXP="%10d%10d%10d" % (1, 0, 0),
            BITMASK="$NULL", OCTMASK="%12d" % 0 * 3 + "%12d%12d%12d" % (1023, 1023, 2046) +
            "%12d%12d" % (1023, 1023), ZOOM="%14.7f%14.7f%14.7f" % (0.5, 0.5, 1),
            MAXIMUM="%10d" % 1100)
PY

cat > integrate.slm <<'SCRIPT'
LOGFILE /NEW integrate.log
LOAD in_1_001.mfrm $null /DISPLAY=1200
INTEGRATE /CHI 5 30 -170 170 /NORMAL=1 /STEPSIZE=0.05
INTEGRATE /WRITE $TITLE /FILENAME=chi1 /FORMAT=TRACEO /APPEND=N
INTEGRATE /CHI 5 30 -170 170 /NORMAL=5 /STEPSIZE=0.05
INTEGRATE /WRITE $TITLE /FILENAME=chi5 /FORMAT=TRACEO /APPEND=N
INTEGRATE /2THETA 10 12.5 -170 170 /NORMAL=1 /STEPSIZE=1
INTEGRATE /WRITE $TITLE /FILENAME=tth /FORMAT=TRACEO /APPEND=N
INTEGRATE /AREA 5 30 10 80
INTEGRATE /CHI 5 30 -170 170 /NORMAL=5 /STEPSIZE=0.05
INTEGRATE /WRITE $TITLE /FILENAME=chi5again /FORMAT=TRACEO /APPEND=N
INTEGRATE /PIXEL 100 200 300 2 90
INTEGRATE /WRITE $TITLE /FILENAME=strip /FORMAT=TRACEO /APPEND=N
INTEGRATE /RECTANGLE 500 520 300 310 /VERTICAL=Y
INTEGRATE /WRITE $TITLE /FILENAME=rect /FORMAT=TRACEO /APPEND=N
INTEGRATE /RECTANGLE 520 500 310 300 /VERTICAL=Y
INTEGRATE /WRITE $TITLE /FILENAME=rectrev /FORMAT=TRACEO /APPEND=N
DISPLAY in_1_001
DISPLAY /NEXT
INTEGRATE /CLEAR
QUIT
SCRIPT

export TEKO_SERVICE=yes
# The next frame of the series, found from a name typed without extension.
cp "$root/in_1_001.mfrm" "$root/in_1_002.mfrm"
e2e_run_script integrate 120

python3 - "$root" <<'PY'
import glob, math, sys
root = sys.argv[1]
sys.path.insert(0, root)
from geometry import N, D, RINGS, count, two_theta, chi
from curve_checks import read_plot_text
failures = []

def curve(name):
    return read_plot_text(root, name, failures)

rings = [math.degrees(math.atan2(p, D)) for p in RINGS]
for name in ("chi1", "chi5"):
    pts = curve(name)
    for ring in rings:
        near = [p for p in pts if abs(p[0] - ring) < 1.0]
        if not near:
            failures.append("%s: no points near %.2f" % (name, ring))
            continue
        top = max(near, key=lambda p: p[1])
        if abs(top[0] - ring) > 0.05 + 1e-6:
            failures.append("%s: peak at %.3f, ring at %.3f" % (name, top[0], ring))

# The same binned integration again, after others: the kept bin table gives
# the same curve.
if curve("chi5again") != curve("chi5"):
    failures.append("chi5 again differs from chi5")

pts = curve("tth")
if len(pts) < 300:
    failures.append("2-theta curve has %d points" % len(pts))
elif pts:
    ys = [p[1] for p in pts]
    mean = sum(ys) / len(ys)
    if max(abs(y - mean) for y in ys) > 0.05 * mean:
        failures.append("2-theta curve not flat: %r .. %r" % (min(ys), max(ys)))

# The strip: origin x 100, y 200 from the bottom (row 823 from the top),
# length 300 along +x (angle 90), half-width 2: point k sums column 100 + k
# over rows 821..825.
pts = curve("strip")
if len(pts) != 301:
    failures.append("strip curve has %d points" % len(pts))
else:
    for k, (x, y) in enumerate(pts):
        want = sum(count(r, 100 + k) for r in range(821, 826))
        if x != k or abs(y - want) > 1e-3 * want:
            failures.append("strip point %r, want %r" % ((x, y), (k, want)))
            break

# The rectangle: columns 500..520, each the average of rows 300..310 from
# the bottom.
pts = curve("rect")
want = []
for c in range(500, 521):
    rows = [N - 1 - y for y in range(300, 311)]
    want.append((c, sum(count(r, c) for r in rows) / len(rows)))
if len(pts) != len(want):
    failures.append("rectangle curve has %d points, want %d" % (len(pts), len(want)))
else:
    for (x, y), (wx, wy) in zip(pts, want):
        if x != wx or abs(y - wy) > 0.01 * wy + 1:
            failures.append("rectangle point %r, want %r" % ((x, y), (wx, wy)))
            break

# Corners typed the other way round integrate the same rectangle.
if curve("rectrev") != curve("rect"):
    failures.append("reversed rectangle differs from rect")

logs = glob.glob(root + "/integrate.log*") + glob.glob(root + "/INTEGRATE.LOG*")
if not logs:
    failures.append("no log")
    lines = []
else:
    with open(logs[0], encoding="latin-1") as f:
        lines = [l.rstrip("\r\n") for l in f]
for title in ("!> CHI Integrate Statistics:", "!> 2THETA Integrate Statistics:",
              "!> AREA Integrate Statistics:", "!> PIXEL Integrate Statistics:",
              "!> RECTANGLE Integrate Statistics:"):
    if not any(l.startswith(title) for l in lines):
        failures.append("no log block %r" % title)

# The area: the count of the pixels of the region (2-theta 5..30, chi
# 10..80), pixels cut by an edge counted in part.
area = [l for l in lines if l.startswith("!> Integrated area: ")]
if not area:
    failures.append("no area line")
else:
    got = int(area[0][len("!> Integrated area: "):])
    total = 0.0
    for r in range(N):
        for c in range(N):
            s = 0
            for a in (0.25, 0.75):
                for b in (0.25, 0.75):
                    t, k = two_theta(r - 0.5 + a, c - 0.5 + b), chi(r - 0.5 + a, c - 0.5 + b)
                    s += 5 <= t <= 30 and 10 <= k <= 80
            if s:
                total += count(r, c) * s / 4.0
    if abs(got - total) > 0.005 * total:
        failures.append("area %d, own sum %.0f" % (got, total))

if failures:
    for f in failures:
        print("FAIL:", f)
    sys.exit(1)
print("OK")
PY
