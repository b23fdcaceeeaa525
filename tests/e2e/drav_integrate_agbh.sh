#!/usr/bin/env bash
# Runs the real program unattended on silver-behenate frames made here from
# the calibrant alone (agbh_frames.py, pixel centres): 512, 1024 and 2048
# pixels square at 6 and 12 cm, the beam half a pixel off a row.  Each is
# integrated along chi over the whole turn with the average (/NORMAL=1) and
# the binned normalisation (/NORMAL=5) from 0.1 degrees to near the frame's
# corner.  Checks that every curve starts where it was asked to; that it
# ends where it was asked, or, asked past the usable pixels (the default
# octagon, kept for 1024 rows, cuts the corners of a 1024 frame and, scaled,
# of a 2048 one), where they end, with a notice; that its file header states
# the range it covers; and that every ring of the calibrant within it lies
# where the calibrant puts it: within 0.1 pixel, binned and averaged (0.15
# averaged near the usable corners).  Argument: the program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
cd "$root" || exit 1

# The frames need numpy: the first Python that has it.
py=""
for p in python3 /usr/bin/python3; do
    if "$p" -c "import numpy" 2>/dev/null; then py="$p"; break; fi
done
if [[ -z "$py" ]]; then
    echo "FAIL: no Python with numpy (tools/deps.sh installs python3-numpy)"
    exit 1
fi

# Sizes, distances and the end asked: past the usable corner, inside the
# form's limit (the frame's own corner).
cases="512:6:43 512:12:28 1024:6:43 1024:12:28 2048:6:43 2048:12:28"
"$py" - $cases <<'PY' || exit 1
import sys
from agbh_frames import write_agbh
for case in sys.argv[1:]:
    side, cm, _ = (int(v) for v in case.split(":"))
    write_agbh("agbh_%d_%d.mfrm" % (side, cm), side, cm, side / 2.0, side / 2.0 - 0.5)
PY

{
    echo "LOGFILE /NEW agbh.log"
    for c in $cases; do
        IFS=: read -r side cm end <<<"$c"
        echo "LOAD agbh_${side}_${cm}.mfrm \$null /DISPLAY=1200"
        for n in 1 5; do
            echo "INTEGRATE /CHI 0.1 $end -180 180 /NORMAL=$n /STEPSIZE=0.02"
            echo "INTEGRATE /WRITE \$TITLE /FILENAME=c${side}_${cm}_$n /FORMAT=TRACEO /APPEND=N"
        done
    done
    echo "QUIT"
} > agbh.slm
e2e_run_script agbh 120

python3 - "$root" $cases <<'PY'
import glob, math, sys
root = sys.argv[1]
from agbh_frames import ring_angles, distance_pixels, WIDTH_PX
from curve_checks import read_plot_text
failures = []

def usable_reach(side, d):
    """The largest 2-theta of a usable pixel's centre: the default octagon
    (kept for 1024 rows) scaled to a larger frame, strict limits."""
    o = [round(v * max(side, 1024) / 1024.0) for v in (0, 120, 0, 902, 1023, 1924, 1023, 902)]
    cx, cy = side / 2.0, side / 2.0 - 0.5
    best = 0.0
    for y in range(o[2] + 1, min(o[6], side)):
        lo = max(o[0] + 1, o[1] - y + 1, y - o[7] + 1, 0)
        hi = min(o[4], o[5] - y, o[3] + y, side) - 1
        for x in {lo, hi}:
            if lo <= hi:
                best = max(best, math.hypot(x - cx, y - cy))
    return math.degrees(math.atan2(best, d)), best

def ring_position(pts, t, sigma):
    """The centroid over 3 sigma of a ring above the line through the mean
    points of its two sides (out to 4.5 sigma), taken about itself again."""
    c = t
    for _ in range(3):
        near = [(x, y) for x, y in pts if abs(x - c) <= 4.5 * sigma and y != -1.0]
        left = [(x, y) for x, y in near if x < c - 3 * sigma]
        right = [(x, y) for x, y in near if x > c + 3 * sigma]
        if not left or not right:
            return None
        xl, yl = (sum(v) / len(left) for v in zip(*left))
        xr, yr = (sum(v) / len(right) for v in zip(*right))
        w = [(x, y - (yl + (yr - yl) * (x - xl) / (xr - xl))) for x, y in near if abs(x - c) <= 3 * sigma]
        w = [(x, v) for x, v in w if v > 0]
        total = sum(v for _, v in w)
        if total <= 0:
            return None
        c = sum(x * v for x, v in w) / total
    return c

with open(glob.glob(root + "/agbh.log*")[0], encoding="latin-1") as f:
    log = f.read()
for case in sys.argv[2:]:
    side, cm, asked = (int(v) for v in case.split(":"))
    d = distance_pixels(side, cm)
    reach, radius = usable_reach(side, d)
    # Near the far corners only short arcs, cut by a straight edge of the
    # octagon, are left: the usable arc shrinks steeply outwards, so the mean
    # over a pixel's width there leans inwards and a ring reads outwards
    # (40.16 degrees at 2048 and 6 cm: +0.07 pixel binned, +0.11 averaged
    # over the two whole-pixel circles around each point; the same with an
    # octagon centred on the beam).  The averages get 0.15 pixel there.
    for n, tolerance, edge_tolerance in ((1, 0.1, 0.15), (5, 0.1, 0.1)):
        name = "c%d_%d_%d" % (side, cm, n)
        pts = read_plot_text(root, name, failures)
        if not pts:
            continue
        first, last = pts[0][0], pts[-1][0]
        if abs(first - 0.1) > 1e-6 or pts[0][1] == -1.0:
            failures.append("%s starts at %r, not at 0.10 with data" % (name, pts[0]))
        # Asked past the usable pixels, the last point with data lies within
        # 1.5 pixel of the farthest usable pixel centre (a pixel's area or a
        # path of whole pixels), and a notice says so; else the curve ends
        # where it was asked to.
        lo = math.degrees(math.atan2(radius - 1.5, d)) - 0.02
        hi = math.degrees(math.atan2(radius + 1.5, d)) + 0.02
        cut = asked > hi
        if (not (lo <= last <= hi) if cut else abs(last - asked) > 1e-6) or pts[-1][1] == -1.0:
            failures.append("%s ends at %r, asked %d, the usable pixels at %.3f" % (name, pts[-1], asked, reach))
        header = [l for l in open(glob.glob(root + "/" + name + ".*")[0], encoding="latin-1")
                  if l.startswith("!@!!Integration range:")]
        want = "2Theta: %.3f to %.3f " % (first, last)
        if not header or want not in header[0]:
            failures.append("%s header %r, not %r" % (name, header, want))
        # The configured octagon leaves the frame's corners out.
        notice = "Curve cut to the active area (octagon): it covers %.2f to %.2f degrees" % (first, last)
        if cut and notice not in log:
            failures.append("%s: no notice %r" % (name, notice))
        for t in ring_angles(last):
            r = d * math.tan(math.radians(t))
            per_pixel = math.degrees(d / (d * d + r * r))
            sigma = WIDTH_PX * per_pixel
            if t - 4.5 * sigma < first or t + 4.5 * sigma > last:
                continue
            c = ring_position(pts, t, sigma)
            near_edge = r > 0.92 * radius
            if c is None or abs(c - t) > (edge_tolerance if near_edge else tolerance) * per_pixel:
                failures.append("%s: ring %.4f at %s (%s pixel)" %
                                (name, t, c, None if c is None else "%+.3f" % ((c - t) / per_pixel)))
if failures:
    for f in failures:
        print("FAIL:", f)
    sys.exit(1)
print("PASS")
PY
