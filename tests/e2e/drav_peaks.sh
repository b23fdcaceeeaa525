#!/usr/bin/env bash
# Runs the real program unattended on a script that simulates a Gaussian
# peak (PEAKS /SIMULATE) and stores its lineshape (PEAKS /PROFILE /NEW),
# loads a plot-text curve of four Gaussian peaks of that shape on a sloping
# background with counting noise (two of them two widths apart), searches
# and fits them (PEAKS /AUTO), saves the peaks (PEAKS /SAVE), zooms the plot
# (PEAKS /ZOOM); then plots the curve against q (PLOTS /PLOT), smooths it
# (PLOTS /SMOOTH), takes its baseline off (PLOTS /BASELINE), plots it again,
# fits a line to a stretch without peaks (PLOTS /LEASTSQ), exports the
# plotted pairs (PLOTS /EXPORT) and QUITs, with the log file on.  Then checks
# every true peak against the report, that nothing else of note was found,
# that the regions enclose the peaks and that the log holds the fit report;
# and the export: its header lines, the first 500 points at their q, the
# background gone, the maxima at the q of the peaks, and the log's line-fit
# block.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

# The curve: 640 points from 20.0 by 0.05; peaks (position, area in
# counts x degrees) of the simulated Gaussian (height 3333.3333 per 1000,
# exp(-pi x^2 / 0.09)).
python3 - <<'PY' || exit 1
import math, random
from curve_checks import write_peak_curve
rng = random.Random(84)
peaks = [(25.0, 800.0), (33.0, 1500.0), (33.0 + 2 * 0.2818, 1000.0), (44.0, 600.0)]
write_peak_curve("curve.plt", "E2E peaks", peaks,
                 lambda mu: max(0, round(rng.gauss(mu, math.sqrt(mu)))))
PY

cat > peaks.slm <<'SCRIPT'
LOGFILE /NEW peaks.log
PEAKS /SIMULATE /GAUSSIAN 30
PEAKS /PROFILE /NEW prof.pro 28.0 28.5 31.5 32.0
PEAKS /LOAD curve.plt /RANGE=1 /QUADRANT=0
PEAKS /AUTO prof.pro 20.0 51.95 /PEAKSIG=5 /BKGDSIG=3
PEAKS /SAVE peaks.pks /APPEND=N
PEAKS /ZOOM 24 46 0 3000
PLOTS /PLOT $DATA /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /SMOOTH 2
PLOTS /BASELINE 0.85 1
PLOTS /PLOT $DATA
PLOTS /LEASTSQ 1.95 2.15
PLOTS /EXPORT curve.txt
QUIT
SCRIPT

e2e_run_script peaks 120

python3 - "$root" <<'PY'
import re, sys
from curve_checks import check_leastsq_block, finish, q_of, read_export
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

truth = [tuple(map(float, l.split())) for l in open(root + "/peaks.txt")]
try:
    report = open(root + "/peaks.pks").read().splitlines()
except OSError as e:
    report = []
    failures.append("peaks.pks: %r" % e)

# Peak lines: "|" in columns 1, 12, 23, 33, 46, 55, 65, 79 and numbers in
# the fixed columns.
found = []
regions = []
table = 0
for l in report:
    if l.startswith("Table 1"):
        table = 1
    elif l.startswith("Table 2"):
        table = 2
    elif table == 1 and len(l) >= 79 and l[0] == "|" and l[11] == "|" and l[12:20].strip():
        try:
            found.append((float(l[12:20]), float(l[33:43]), float(l[55:62])))
        except ValueError:
            pass
    elif table == 2 and len(l) >= 49 and l[0] == "|" and l[1:9].strip():
        try:
            regions.append((float(l[1:9]), float(l[28:36])))
        except ValueError:
            pass

check(found, "no peaks in the report")
step = 0.05
for c, a in truth:
    near = [p for p in found if abs(p[0] - c) < 0.02]
    if not near:
        failures.append("no peak within 0.02 of %.4f: %r" % (c, found))
        continue
    t, area, fwhm = near[0]
    # The report's intensity is the area in counts x degrees or in counts x
    # points, whichever its scale is; both are compared.
    ok = abs(area - a) <= 0.05 * a or abs(area * step - a) <= 0.05 * a
    check(ok, "peak %.4f: area %r, want %r" % (c, area, a))
    check(abs(fwhm - 0.2818) <= 0.1 * 0.2818, "peak %.4f: FWHM %r" % (c, fwhm))
    check(any(lo < c < hi for lo, hi in regions), "peak %.4f outside every region %r" % (c, regions))
if found:
    strongest = max(p[1] for p in found)
    for p in found:
        if not any(abs(p[0] - c) < 0.02 for c, _ in truth):
            check(p[1] <= 0.05 * strongest, "extra peak %r" % (p,))

log = open(root + "/peaks.log", errors="replace").read()
check("Peak# D-Spacing" in log, "the log holds no fit report")
numbers = [float(v) for v in re.findall(r"-?\d+\.\d+", log)]
check(all(any(abs(v - p[0]) < 0.0006 for v in numbers) for p in found),
      "the log does not name every fitted position")

# The export of the last plot: q against the baseline-free, smoothed curve.
start, step, extent = 20.0, 0.05, 0.85
lines, pairs = read_export(root + "/curve.txt", "curve.txt", failures)
check(len(pairs) == 500, "export: %d pairs" % len(pairs))
for i, (x, y) in enumerate(pairs):
    want = q_of(start + step * i)
    if abs(x - want) > 1e-5 * want:
        failures.append("export pair %d: x %r, want %r" % (i, x, want))
        break
check(all(y >= 0 for _, y in pairs), "export: negative y")
tallest = max((y for _, y in pairs), default=0.0)
last = start + step * (len(pairs) - 1)
for i, (x, y) in enumerate(pairs):
    tt = start + step * i
    if tt - start > extent and all(abs(tt - c) > extent for c, _ in truth) and y >= 0.05 * tallest:
        failures.append("export: background left at %.2f: %r of %r" % (tt, y, tallest))
        break
inside = [c for c, _ in truth if c <= last]
check(len(inside) >= 2, "fewer than two peaks among the first 500 points")
for c in inside:
    near = [(y, x) for x, y in pairs if abs(x - q_of(c)) < q_of(c + 0.15) - q_of(c)]
    if not near:
        failures.append("export: nothing near the peak at %.4f" % c)
        continue
    _, x = max(near)
    check(abs(x - q_of(c)) <= 1.5 * (q_of(c + step) - q_of(c)),
          "export: maximum near %.4f at q %.5f, want %.5f" % (c, x, q_of(c)))
check_leastsq_block(log, failures)
finish(failures, "\n".join(report), "\n".join(lines[:10]), open(root + "/out.txt").read())
PY
