#!/usr/bin/env bash
# Runs the real program unattended on a script that opens a log, LOADs and
# DISPLAYs a frame written here, reads one pixel with CURSORS /PIXEL, plots
# the profile along a line with GRAPH /VECTOR over the whole image area and a
# graph file with GRAPH /FILE into the lower left quadrant, prints the screen
# to a BMP file and QUITs; then checks the pixel block in the log and that
# the printed screen shows both plots.
# Argument: the program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1

# The cursor tests' frame: 2 counts everywhere, a square of 1000 at rows
# 309..313 (row 0 the top row) and columns 98..102; unwarped.
python3 - "$root/pg_1_001.mfrm" "$here" <<'PY' || exit 1
import sys
sys.path.insert(0, sys.argv[2])
from frame_files import write_frame
write_frame(sys.argv[1], 512,
            lambda r, c: 1000 if 309 <= r <= 313 and 98 <= c <= 102 else 2,
            npixelb=2, TYPE="UNWARPED", ZOOM="%14.7f%14.7f%14.7f" % (0, 0, 1))
PY
# The graph file, in the project's directory (the run's frames directory):
# a rising and falling curve.
printf '!@!XTime\n!@!YValue\n0 0\n1 4\n2 9\n3 4\n4 0\n' > curve.dat

cat > pixel.slm <<'SCRIPT'
LOGFILE /NEW pixel.log
LOAD pg_1_001.mfrm $null /DISPLAY=1200
DISPLAY /NEW $FRAME /QUADRANT=0 /LO=0 /HI=1200 /X=256 /Y=256 /MAG=1
CURSORS /PIXEL 100 200
GRAPH /VECTOR /QUADRANT=0 100 100 10 3
GRAPH /FILE curve.dat /QUADRANT=1
PRINT screen.bmp /FORMAT=6 /GREYSCALE
QUIT
SCRIPT

e2e_run_script pixel 60

python3 - "$root" <<'PY'
import glob, struct, sys
root = sys.argv[1]
failures = []
logs = glob.glob(root + "/pixel.log*") + glob.glob(root + "/PIXEL.LOG*")
if not logs:
    print("FAIL: no log file; files: %r" % (sorted(glob.glob(root + "/*")),))
    sys.exit(1)
with open(logs[0], encoding="latin-1") as f:
    lines = [l.rstrip("\r\n") for l in f]

def line(label):
    for l in lines:
        if l.startswith(label):
            return l[len(label):]
    failures.append("no log line %r" % label)
    return ""

if not any(l.startswith("!> PIXEL Statistics:  ") for l in lines):
    failures.append("no pixel title line")
counts = [line("!> Xraw, Yraw, Counts: ")[i:i + 10].strip() for i in (0, 10, 20)]
if counts != ["100", "200", "1000"]:
    failures.append("pixel X, Y, counts %r" % (counts,))
parven = [line("!> X, Y (PARVEN):      ")[i:i + 10].strip() for i in (0, 10)]
if parven != ["411", "311"]:
    failures.append("PARVEN position %r" % (parven,))

from frame_files import read_screen
screen, width, height, bits = read_screen(root + "/screen.bmp")
def level(x, y):
    count = 1000 if 309 <= y <= 313 and 98 <= x <= 102 else 2
    return 63 * count // 1200
def drawn(x0, y0, x1, y1):
    # Pixels that do not show the frame's level: the overlay graphics.
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if screen(x, y) != level(x, y))
# The profile over the image area outside the lower left quadrant (whose
# overlay planes the file's plot cleared first).
upper = drawn(2, 2, 510, 254)
lower_right = drawn(258, 258, 510, 510)
lower_left = drawn(2, 258, 254, 510)
if upper < 200 or lower_right < 50:
    failures.append("no profile plot: %d pixels above, %d lower right" % (upper, lower_right))
if lower_left < 200:
    failures.append("no graph-file plot in the lower left quadrant: %d pixels" % lower_left)
if failures:
    for f in failures:
        print("FAIL: " + f)
    print("\n".join(lines[-20:]))
    sys.exit(1)
print("pixel and graph passed: %d, %d, %d plotted pixels" % (upper, lower_right, lower_left))
PY
