#!/usr/bin/env bash
# Runs the real program unattended on the simulated multiwire detector (a
# flat response apart from its wire pattern): FLOOD /NEW builds a table from
# the flood source, and a second one magnified twice over an off-centre
# window; an ADD of the flood source goes through the first.  Then, with
# silver behenate in the beam, one frame through each table and one through
# the linear tables.  Checks that the flood-corrected frame keeps the round
# active area and is flat within counting noise once the source's own
# fall-off is taken out, that the behenate rings keep their radii (within
# 0.3 pixel) through the table, and that 2-theta worked out from each
# frame's header (CENTER, DISTANC, CMTOGRID, PIXPERCM) is right within 0.02
# degrees, also for the magnified frame.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
e2e_own_system
cd "$root" || exit 1

# One world per run, each a project of its own; the clock 20 times faster.
run_world() {  # DIRECTORY SETTINGS SCRIPT
    mkdir -p "$root/$1"
    printf "%b" "$2" > "$root/$1/world.sim"
    e2e_run_world "$root/$1" "$3" "$root/calib/"
}

mkdir -p "$root/calib" "$root/flood" "$root/agbeh"
cat > "$root/flood/new.slm" <<'SCRIPT'
DETECTOR /FE
FLOOD /NEW 60 /FILE=flat
FLOOD /NEW 60 /FILE=zoom /MAG=2 /XMIN=4000 /YMIN=4000
FLOOD /LOAD flat
ADD 60 /CLEAR
SAVE floodadd
EXIT
SCRIPT
cat > "$root/agbeh/rings.slm" <<'SCRIPT'
DETECTOR /CU
FLOOD /LOAD flat
ADD 60 /CLEAR /SHUTTER
SAVE flat
FLOOD /LOAD zoom
ADD 60 /CLEAR /SHUTTER
SAVE zoom
FLOOD /LINEAR
ADD 60 /CLEAR /SHUTTER
SAVE linear
EXIT
SCRIPT
run_world flood "detector_type = 1\nattachment = flood\nflux = 2e5\ntime_scale = 20\n" new
run_world agbeh "detector_type = 1\nholder = 9 11 9 11 agbeh\ntime_scale = 20\n" rings

python3 - "$root" <<'PY'
import math, sys
from frame_files import read_frame_or_fail
root = sys.argv[1]
failures = []
LAMBDA, D_AGBEH = 1.54184, 58.38   # the tube's wavelength, the standard's long spacing

frame = read_frame_or_fail

def geometry(h, n):
    """Beam centre (column, row as held) and detector distance in pixels
    from the header alone."""
    cx, cy = (float(v) for v in h["CENTER"].split())
    scale = dict(w.split(":") for w in h["DETTYPE"].split()[1:])
    distance = (float(h["DISTANC"].split()[0]) + float(scale["CMTOGRID"])) * \
        float(scale["PIXPERCM"]) * n / 512
    return cx, n - 1 - cy, distance

def ring(v, n, cx, cy, r0, half=8.0, sectors=36):
    """A ring near radius r0 about (cx, cy): in each sector the centroid of
    the counts above the band's edges, then the least-squares circle
    through the sectors' points (radius, centre)."""
    acc = [[0.0] * int(4 * half) for _ in range(sectors)]
    num = [[0] * int(4 * half) for _ in range(sectors)]
    for y in range(max(0, int(cy - r0 - half)), min(n, int(cy + r0 + half) + 2)):
        dy = y - cy
        for x in range(max(0, int(cx - r0 - half)), min(n, int(cx + r0 + half) + 2)):
            r = math.hypot(x - cx, dy)
            b = int((r - r0 + half) * 2)
            if 0 <= b < 4 * half:
                s = int((math.atan2(dy, x - cx) % (2 * math.pi)) / (2 * math.pi) * sectors) % sectors
                acc[s][b] += v[y * n + x]
                num[s][b] += 1
    points = []
    for s in range(sectors):
        prof = [(r0 - half + (b + 0.5) / 2, acc[s][b] / num[s][b]) for b in range(int(4 * half)) if num[s][b]]
        edge = [p for r, p in prof if abs(r - r0) > half - 2]
        base = sum(edge) / len(edge)
        w = [(r, p - base) for r, p in prof if abs(r - r0) <= half - 2 and p > base]
        total = sum(p for _, p in w)
        if total <= 0:
            continue
        rc = sum(r * p for r, p in w) / total
        a = (s + 0.5) / sectors * 2 * math.pi
        points.append((cx + rc * math.cos(a), cy + rc * math.sin(a)))
    # The circle x^2 + y^2 + D x + E y + F = 0 by least squares.
    A = [[0.0] * 3 for _ in range(3)]
    b = [0.0] * 3
    for x, y in points:
        row, rhs = (x, y, 1.0), -(x * x + y * y)
        for i in range(3):
            b[i] += row[i] * rhs
            for j in range(3):
                A[i][j] += row[i] * row[j]
    for c in range(3):
        for k in range(3):
            if k != c:
                f = A[k][c] / A[c][c]
                A[k] = [A[k][j] - f * A[c][j] for j in range(3)]
                b[k] -= f * b[c]
    D, E, F = (b[i] / A[i][i] for i in range(3))
    x0, y0 = -D / 2, -E / 2
    return math.sqrt(x0 * x0 + y0 * y0 - F), x0, y0

radii = {}
for name in ("linear", "flat", "zoom"):
    h, n, _, v = frame("%s/agbeh/%s.mfrm" % (root, name))
    cx, cy, distance = geometry(h, n)
    radii[name] = []
    for order in (3, 4, 5):
        two_theta = 2 * math.degrees(math.asin(order * LAMBDA / (2 * D_AGBEH)))
        r, x0, y0 = ring(v, n, cx, cy, distance * math.tan(math.radians(two_theta)))
        radii[name].append(r)
        seen = math.degrees(math.atan(r / distance))
        print("%s: ring %d radius %.2f about %.2f %.2f; 2-theta %.4f, true %.4f"
              % (name, order, r, x0, y0, seen, two_theta))
        if abs(seen - two_theta) > 0.02:
            failures.append("%s: ring %d at 2-theta %.4f from the header, not %.4f"
                            % (name, order, seen, two_theta))
        if math.hypot(x0 - cx, y0 - cy) > 0.5:
            failures.append("%s: ring %d about %.2f %.2f, CENTER says %.2f %.2f"
                            % (name, order, x0, y0, cx, cy))
for k, (a, b) in enumerate(zip(radii["linear"], radii["flat"])):
    if abs(a - b) > 0.3:
        failures.append("ring %d: radius %.2f through the table, %.2f through the linear map" % (k + 3, b, a))

# The flood source through the table: the point source's fall-off D / r^3
# inside the round active area, flat within counting noise pixel by pixel
# and over blocks of 32 x 32 pixels; outside it nothing but a rim of 3
# pixels, where the table's own counting noise may put a few counts.
h, n, _, v = frame(root + "/flood/floodadd.mfrm")
_, _, distance = geometry(h, n)
edge = n / 2
inside, rim, outside, total, expected = [], 0, 0, 0, 0.0
for y in range(n):
    for x in range(n):
        dx, dy = x + 0.5 - edge, y + 0.5 - edge
        r2 = dx * dx + dy * dy
        if r2 > (edge + 3) ** 2:
            outside += v[y * n + x]
        elif r2 > edge * edge:
            rim += v[y * n + x]
        elif r2 < (edge - 3) ** 2:
            e = distance / (distance * distance + r2) ** 1.5
            inside.append((x, y, e))
            total += v[y * n + x]
            expected += e
a = total / expected
chi = sum((v[y * n + x] - a * e) ** 2 / (a * e) for x, y, e in inside) / len(inside)
blocks = {}
for x, y, e in inside:
    b = blocks.setdefault((x // 32, y // 32), [0, 0.0, 0])
    b[0] += v[y * n + x]
    b[1] += a * e
    b[2] += 1
full = [b for b in blocks.values() if b[2] == 32 * 32]
block_chi = sum((s - m) ** 2 / m for s, m, _ in full) / len(full)
print("flood through the table: %.1f counts a pixel, chi2 %.3f a pixel, %.2f a block, %d on the rim"
      % (total / len(inside), chi, block_chi, rim))
if chi > 1.1 or block_chi > 2.0 or total / len(inside) < 5:
    failures.append("the flood-corrected frame is not flat: chi2 %.3f a pixel, %.2f over %d blocks"
                    % (chi, block_chi, len(full)))
if outside > 0 or rim > 0.003 * total:
    failures.append("%d counts outside the round active area, %d on its rim" % (outside, rim))

if failures:
    print("FAIL: " + "; ".join(failures))
    sys.exit(1)
print("FLOOD rings end-to-end check passed")
PY
