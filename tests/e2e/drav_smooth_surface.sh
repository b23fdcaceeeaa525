#!/usr/bin/env bash
# Runs the real program unattended on a script that LOADs and DISPLAYs a
# frame written here, smooths it with SMOOTH /AVERAGE and SMOOTH /CONVOLVE 2,
# SAVEs it, draws it with SURFACE, prints the screen to a BMP file and
# QUITs; then checks the saved frame's TYPE and pixels against its own
# computation of both filters and that the screen shows a surface.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1

e2e_dir=$(cd "$OLDPWD" && cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PYTHONPATH="$e2e_dir${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1

# A 512 x 512 frame of 2-byte counts: a bright disc on a textured ground,
# with the whole frame as its active octagon.
python3 - "$root/in_1_001.mfrm" <<'PY' || exit 1
import sys
import frame_files
items = frame_files.DEFAULT_ITEMS
octagon = [k for k, (label, _) in enumerate(items) if label == "OCTMASK:"]
items[octagon[0]] = ("OCTMASK:", "%12d" * 6 % (0, 0, 0, 511, 511, 1022))
items[octagon[1]] = ("OCTMASK:", "%12d" * 2 % (511, 511))
def count(r, c):
    inside = (r - 256) ** 2 + (c - 256) ** 2 < 120 ** 2
    return (900 if inside else 100) + (r * 7 + c * 13) % 23 + (r * c) % 5
frame_files.write_frame(sys.argv[1], 512, count, npixelb=2, TYPE="RAW",
                        FILENAM="in_1_001.mfrm")
PY

cat > smooth.slm <<'SCRIPT'
LOAD in_1_001.mfrm $null /DISPLAY=1000
DISPLAY /NEW $FRAME /QUADRANT=0 /LO=0 /HI=1000 /X=256 /Y=256 /MAG=1
SMOOTH /AVERAGE
SMOOTH /CONVOLVE 2
SAVE out_1_001 /TITLE="Smoothed by the test"
SURFACE $FRAME /ROTATION=30 /ELEVATION=30 /COARSENESS=10
PRINT screen.bmp /FORMAT=6 /GREYSCALE
QUIT
SCRIPT

e2e_run_script smooth 120

python3 - "$root" <<'PY'
import struct, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []
try:
    _, n, _, original = read_frame(root + "/in_1_001.mfrm")
    h, rows, cols, saved = read_frame(root + "/out_1_001.mfrm")
except (OSError, KeyError, ValueError, struct.error) as e:
    print("FAIL: frame files: %r" % (e,))
    sys.exit(1)
if (rows, cols) != (512, 512):
    failures.append("saved frame is %d x %d" % (rows, cols))
if not h.get("TYPE", "").endswith(", SMOOTHED, SMOOTHED"):
    failures.append("saved TYPE is %r" % h.get("TYPE"))

# The 3 x 3 mean from the unfiltered values: (sum + k / 2) / k.
def at(img, r, c):
    return img[r * n + c]
mean = [0] * (n * n)
for r in range(n):
    rs = range(max(r - 1, 0), min(r + 1, n - 1) + 1)
    for c in range(n):
        cs = range(max(c - 1, 0), min(c + 1, n - 1) + 1)
        s = sum(at(original, rr, cc) for rr in rs for cc in cs)
        k = len(rs) * len(cs)
        mean[r * n + c] = (s + k // 2) // k
# The 5 x 5 box average, zero outside, divided by 25 everywhere.
rowsum = [0] * (n * n)
for r in range(n):
    for c in range(n):
        rowsum[r * n + c] = sum(mean[r * n + cc] for cc in range(max(c - 2, 0), min(c + 2, n - 1) + 1))
bad = 0
for r in range(5, n - 5):
    for c in range(5, n - 5):
        s = sum(rowsum[rr * n + c] for rr in range(r - 2, r + 3))
        want = (2 * s + 25) // 50  # NINT(s / 25) for s >= 0
        if saved[r * n + c] != want:
            bad += 1
            if bad <= 3:
                failures.append("pixel (%d, %d) is %d, expected %d" % (r, c, saved[r * n + c], want))
if bad:
    failures.append("%d pixels differ from the two filters" % bad)

# The screen: the image area (the top-left 512 x 512 pixels inside a
# one-pixel border) cleared to the window background and the surface's
# edges drawn in image levels above 0.
from frame_files import read_screen
screen, width, height, bits = read_screen(root + "/screen.bmp")
levels = {}
for y in range(1, 511):
    for x in range(1, 511):
        v = screen(x, y)
        levels[v] = levels.get(v, 0) + 1
drawn = sum(k for v, k in levels.items() if 1 <= v <= 63)
if drawn < 5000:
    failures.append("only %d pixels of the image area show surface levels" % drawn)
if len([v for v in levels if 1 <= v <= 63]) < 20:
    failures.append("the surface shows only levels %r" % sorted(levels))
# Corners of the image area are no longer the frame (level 100 * 63 / 1000).
if screen(5, 5) == screen(506, 5) == 6:
    failures.append("the image area still shows the frame")
if failures:
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1)
print("smooth and surface passed: %d surface pixels" % drawn)
PY
