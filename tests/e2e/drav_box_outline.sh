#!/usr/bin/env bash
# The box cursor at every scale the display shows a frame at: 512 x 512
# frames zoomed 4 and 2 times, 1024 and 2048 x 2048 frames shrunk by 2 and
# 4, and a box reaching past the frame's edge.  Each box is left drawn
# (/NOERASE) and the screen printed before and after it; the outline found
# on the screen, the frame pixels it encloses are worked out from the zoom
# and summed with numpy, and the log's total, mean, centre and maximum must
# be those of exactly these pixels.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

python3 - <<'PY' || exit 1
from frame_files import write_frame
# Counts that differ from pixel to pixel, so that a sum tells which it took.
for side in (512, 1024, 2048):
    write_frame("v%d.mfrm" % side, side, lambda r, c: (c * 7 + r * 13) % 101 + 3 * (c % 5) + (r % 3),
                TYPE="UNWARPED", ZOOM="%14.7f%14.7f%14.7f" % (0, 0, 1))
PY

# Each row: the prints' name, the frame's side, a ZOOM after the whole
# view (or none), the box.
rows=(
    "z4 512 100_200_4 100 200 20 10"
    "z2 512 300_300_2 301 299 21 11"
    "s2 1024 - 101 201 21 11"
    "s4 2048 - 1001 1001 41 21"
    "e1 512 - 5 300 20 10"
)
{
    echo "LOGFILE /NEW boxes.log"
    for row in "${rows[@]}"; do
        read -r name side zoom x y w h <<<"$row"
        echo "DISPLAY /NEW v$side /QUADRANT=0 /LO=0 /HI=120 /X=$((side / 2)) /Y=$((side / 2)) /MAG=1"
        [[ $zoom != - ]] && echo "ZOOM ${zoom//_/ }"
        echo "PRINT \"${name}a.bmp\" /FORMAT=6"
        echo "CURSORS /BOX $x $y $w $h /NOERASE=Y"
        echo "PRINT \"${name}b.bmp\" /FORMAT=6"
    done
    echo "QUIT"
} > boxes.slm
e2e_run_script boxes 120

python3 - "$root" <<'PY'
import glob, sys
import numpy as np
from frame_files import read_frame_or_fail, read_screen_picture
root = sys.argv[1]
failures = []

logs = glob.glob(root + "/boxes.log*") + glob.glob(root + "/BOXES.LOG*")
if not logs:
    print("FAIL: no log file")
    sys.exit(1)
blocks = []
with open(logs[0], encoding="latin-1") as f:
    for line in f:
        if line.startswith("!> BOX Statistics:"):
            blocks.append({})
        elif blocks and line.startswith("!> ") and ":" in line[3:23]:
            blocks[-1][line[3:23].split(":")[0].strip()] = line[23:].split()

frames = {}
def counts(side):
    if side not in frames:
        _, rows, cols, values = read_frame_or_fail("%s/v%d.mfrm" % (root, side))
        frames[side] = np.array(values, dtype=np.int64).reshape(rows, cols)
    return frames[side]

def zoom_origin(side, x, y, m):
    # The region ZOOM x y m shows: columns and rows side / m about the
    # centre (row from the top side - 1 - y), kept inside the frame.
    c = side // m
    return (min(max(x - c // 2, 0), side - c), min(max(side - 1 - y - c // 2, 0), side - c))

# (what, prints, frame side, screen pixels a frame pixel, frame pixels a screen pixel, origin)
cases = [
    ("zoomed 4", "z4", 512, 4, 1, zoom_origin(512, 100, 200, 4)),
    ("zoomed 2", "z2", 512, 2, 1, zoom_origin(512, 300, 300, 2)),
    ("shrunk by 2", "s2", 1024, 1, 2, (0, 0)),
    ("shrunk by 4", "s4", 2048, 1, 4, (0, 0)),
    ("past the frame's edge", "e1", 512, 1, 1, (0, 0)),
]
if len(blocks) != len(cases):
    failures.append("%d box blocks in the log, not %d" % (len(blocks), len(cases)))
for (what, name, side, screen, frame, (x0, y0)), block in zip(cases, blocks):
    # (Colour indices: an outline over the image's border may show in the
    # border's colour.)
    before = read_screen_picture("%s/%sa.bmp" % (root, name))[0][:512, :512]
    after = read_screen_picture("%s/%sb.bmp" % (root, name))[0][:512, :512]
    ys, xs = np.nonzero(before != after)
    if xs.size == 0:
        failures.append("%s: no outline on the screen" % what)
        continue
    X1, X2, Y1, Y2 = xs.min(), xs.max(), ys.min(), ys.max()
    if screen > 1 and any(v % screen for v in (X1, X2 + 1, Y1, Y2 + 1)):
        failures.append("%s: the outline %d..%d x %d..%d cuts frame pixels" % (what, X1, X2, Y1, Y2))
    c1, c2 = x0 + X1 * frame // screen, x0 + (X2 + 1) * frame // screen - 1
    r1, r2 = y0 + Y1 * frame // screen, y0 + (Y2 + 1) * frame // screen - 1
    inside = counts(side)[r1:r2 + 1, c1:c2 + 1]
    total, area = int(inside.sum()), inside.size
    logged_total = int(block["X, Y, Total Counts"][2])
    centre = [int(v) for v in block["X, Y, Total Counts"][:2]]
    want_centre = [c1 + (c2 - c1 + 1) // 2, side - 1 - (r1 + (r2 - r1 + 1) // 2)]
    mean = float(block["Average counts"][0])
    peak = int(block["Maximum counts"][0])
    print("%s: outline over columns %d..%d, rows %d..%d: numpy sum %d, log %d; mean %.2f, log %.2f"
          % (what, c1, c2, r1, r2, total, logged_total, total / area, mean))
    if logged_total != total:
        failures.append("%s: the log's total %d is not the sum %d of the %d x %d pixels outlined"
                        % (what, logged_total, total, c2 - c1 + 1, r2 - r1 + 1))
    if abs(mean - total / area) > 0.006:
        failures.append("%s: the mean %.2f is not the total over %d pixels" % (what, mean, area))
    if peak != int(inside.max()):
        failures.append("%s: the maximum %d is not %d" % (what, peak, inside.max()))
    if centre != want_centre:
        failures.append("%s: the centre %r is not the outline's %r" % (what, centre, want_centre))

for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
PY
status=$?
if [[ $status -ne 0 ]]; then
    cat out.txt err.txt
    exit 1
fi
echo PASS
