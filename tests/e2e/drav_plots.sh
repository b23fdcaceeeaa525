#!/usr/bin/env bash
# Runs the real program unattended on a script that plots a plot-text curve
# of 600 points with three Gaussian peaks against q (PLOTS /PLOT), smooths it
# (PLOTS /SMOOTH), plots the curve in memory again, fits a straight line to
# a stretch of it (PLOTS /LEASTSQ), exports the plotted pairs (PLOTS
# /EXPORT), zooms with x-max typed before x-min and then the right way
# round (PLOTS /ZOOM) and QUITs, with the log file on.  Then checks the export file:
# its three header lines, 500 pairs (the first 500 points of the curve),
# x = 4 pi / lambda sin(two-theta / 2), the maxima at the q of the peaks
# among the first 500 points, and the log's statistics block.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

python3 - <<'PY' || exit 1
import math
from curve_checks import write_plot_text
peaks = [(1.5, 900.0), (2.6, 1500.0), (3.6, 700.0)]   # two-theta, height
with open("peaks.txt", "w") as f:
    for c, h in peaks:
        f.write("%.4f %.1f\n" % (c, h))
points = []
for i in range(600):
    x = 0.2 + 0.008 * i
    y = 50.0 + 10.0 * x
    for c, h in peaks:
        y += h * math.exp(-0.5 * ((x - c) / 0.03) ** 2)
    points.append("%.4f %.3f" % (x, y))
write_plot_text("curve.plt", "E2E plots", points)
PY

cat > plots.slm <<'SCRIPT'
LOGFILE /NEW plots.log
PLOTS /PLOT curve.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /SMOOTH 2
PLOTS /PLOT $DATA
PLOTS /LEASTSQ 0.05 0.09
PLOTS /EXPORT curve.txt
PLOTS /ZOOM 0.09 0.05 20 800
PLOTS /ZOOM 0.05 0.09 0 800
QUIT
SCRIPT

e2e_run_script plots 120

python3 - "$root" <<'PY'
import re
import sys
from curve_checks import check_leastsq_block, finish, q_of, read_export
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

peaks = [tuple(map(float, l.split())) for l in open(root + "/peaks.txt")]
lines, pairs = read_export(root + "/curve.txt", "curve.txt", failures)
check(len(pairs) == 500, "%d pairs" % len(pairs))
for i, (x, y) in enumerate(pairs):
    want = q_of(0.2 + 0.008 * i)
    if abs(x - want) > 1e-5 * want + 1e-6:
        failures.append("pair %d: x %r, want %r" % (i, x, want))
        break
    check(y >= 0, "pair %d: negative y %r" % (i, y))
# The maxima: at the q of each peak among the first 500 points (0.2 .. 4.192).
for c, h in peaks:
    if c > 0.2 + 0.008 * 499:
        continue
    q = q_of(c)
    near = [(y, x) for x, y in pairs if abs(x - q) < 0.01]
    check(near, "nothing near q %.5f" % q)
    if near:
        ymax, xmax = max(near)
        check(abs(xmax - q) < 0.0012, "peak at %.4f: maximum at q %.5f, want %.5f" % (c, xmax, q))
        # Smoothing over five points lowers a narrow peak a little, not more.
        check(0.8 * h < ymax < 1.1 * h + 100, "peak at %.4f: height %r" % (c, ymax))

# The zoom given high before low is taken in order, and so is the right
# one after it, its y range from 0 on this curve of counts.
err = open(root + "/err.txt", errors="replace").read()
for line in (7, 8):
    check(not re.search(r"@ line +%d$" % line, err, re.M), "zoom on line %d failed: %s" % (line, err))

log = open(root + "/plots.log", errors="replace").read()
check_leastsq_block(log, failures)
finish(failures, "\n".join(lines[:10]), open(root + "/out.txt").read())
PY
