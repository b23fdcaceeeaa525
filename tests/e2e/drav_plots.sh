#!/usr/bin/env bash
# Runs the real program unattended on a script that plots a plot-text curve
# of 600 points with three Gaussian peaks against q (PLOTS /PLOT), smooths it
# (PLOTS /SMOOTH), plots the curve in memory again, fits a straight line to
# a stretch of it (PLOTS /LEASTSQ), exports the plotted pairs (PLOTS
# /EXPORT) and QUITs, with the log file on.  Then checks the export file:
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
peaks = [(1.5, 900.0), (2.6, 1500.0), (3.6, 700.0)]   # two-theta, height
with open("peaks.txt", "w") as f:
    for c, h in peaks:
        f.write("%.4f %.1f\n" % (c, h))
lines = ["!@!!MOLVA TRACEO FILE: 2th  integration type", "!@!!Title: E2E plots",
         "!@!!Wavelengths %10.5f%10.5f%10.5f" % (1.54184, 1.54056, 1.54439),
         "!@!N", "!@!XDegrees", "!@!YCounts"]
for i in range(600):
    x = 0.2 + 0.008 * i
    y = 50.0 + 10.0 * x
    for c, h in peaks:
        y += h * math.exp(-0.5 * ((x - c) / 0.03) ** 2)
    lines.append("%.4f %.3f" % (x, y))
with open("curve.plt", "w") as f:
    f.write("\r\n".join(lines) + "\r\n")
PY

cat > plots.slm <<'SCRIPT'
LOGFILE /NEW plots.log
PLOTS /PLOT curve.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /SMOOTH 2
PLOTS /PLOT $DATA
PLOTS /LEASTSQ 0.05 0.09
PLOTS /EXPORT curve.txt
QUIT
SCRIPT

e2e_run_script plots 120

python3 - "$root" <<'PY'
import math, sys
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

peaks = [tuple(map(float, l.split())) for l in open(root + "/peaks.txt")]
try:
    lines = open(root + "/curve.txt").read().splitlines()
except OSError as e:
    lines = []
    failures.append("curve.txt: %r" % e)

lam = 1.54184
if len(lines) >= 3:
    check(lines[0] == "curve.txt", "line 1: %r" % lines[0])
    check(len(lines[1]) == 18 and lines[1][8:10] == "  " and lines[1][2] == "/" and lines[1][12] == ":",
          "line 2: %r" % lines[1])
    check(lines[2] == "q vs I", "line 3: %r" % lines[2])
pairs = []
for l in lines[3:]:
    check(l == l.strip() and "  " not in l, "blanks in %r" % l)
    try:
        x, y = map(float, l.split())
        pairs.append((x, y))
    except ValueError:
        failures.append("not a pair: %r" % l)
check(len(pairs) == 500, "%d pairs" % len(pairs))
for i, (x, y) in enumerate(pairs):
    want = 4 * math.pi / lam * math.sin(math.radians(0.2 + 0.008 * i) / 2)
    if abs(x - want) > 1e-5 * want + 1e-6:
        failures.append("pair %d: x %r, want %r" % (i, x, want))
        break
    check(y >= 0, "pair %d: negative y %r" % (i, y))
# The maxima: at the q of each peak among the first 500 points (0.2 .. 4.192).
for c, h in peaks:
    if c > 0.2 + 0.008 * 499:
        continue
    q = 4 * math.pi / lam * math.sin(math.radians(c) / 2)
    near = [(y, x) for x, y in pairs if abs(x - q) < 0.01]
    check(near, "nothing near q %.5f" % q)
    if near:
        ymax, xmax = max(near)
        check(abs(xmax - q) < 0.0012, "peak at %.4f: maximum at q %.5f, want %.5f" % (c, xmax, q))
        # Smoothing over five points lowers a narrow peak a little, not more.
        check(0.8 * h < ymax < 1.1 * h + 100, "peak at %.4f: height %r" % (c, ymax))

log = open(root + "/plots.log", errors="replace").read()
for head in ("!> XXX PLOTS /LEASTSQ Statistics:", "!> X range:", "!> Slope:", "!> Sig of slope:",
             "!> Intercept:", "!> Sig of intercept:", "!> Correlation:"):
    check(head in log, "the log has no %r" % head)

for f in failures:
    print("FAIL:", f)
if failures:
    print("\n".join(lines[:10]))
    print(open(root + "/out.txt").read())
sys.exit(1 if failures else 0)
PY
