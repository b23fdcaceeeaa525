#!/usr/bin/env bash
# Runs the real program unattended on a curve of 640 points (more than the
# 500 a plot holds): PLOTS /PLOT of the plot-text file, PLOTS /BASELINE,
# PLOTS /PLOT of the curve in memory, PLOTS /WRITE (typed with its
# /FILENAME= qualifier), PLOTS /SUBTRACT of a straight line, PLOTS /WRITE
# again, with the screen printed after each plotting step and the log on.
# Then checks: the line came off all 640 points (no step after the 500th),
# the written title is the curve's, the log says how many points were
# plotted, and the status line prints the same after the baseline and the
# subtraction as after the first plot (a tool that left its write mask or
# colours behind changes how it prints).  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

python3 - <<'PY' || exit 1
import math
from curve_checks import write_plot_text
points = []
for i in range(640):
    x = 0.2 + 0.008 * i
    y = 50.0 + 10.0 * x + 900.0 * math.exp(-0.5 * ((x - 1.5) / 0.03) ** 2) \
        + 1500.0 * math.exp(-0.5 * ((x - 4.6) / 0.03) ** 2)
    points.append("%.4f %.3f" % (x, y))
write_plot_text("curve.plt", "E2E baseline", points)
PY

cat > baseline.slm <<'SCRIPT'
LOGFILE /NEW plots.log
PLOTS /PLOT curve.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
ECHO Curve tools
PRINT p_plot.bmp /FORMAT=6 /GREYSCALE
PLOTS /BASELINE 0.85 1
ECHO Curve tools
PRINT p_base.bmp /FORMAT=6 /GREYSCALE
PLOTS /PLOT $DATA /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /WRITE $TITLE /FILENAME=before /FORMAT=TRACEO /APPEND=N /SCALE=1
PLOTS /SUBTRACT 100 5
ECHO Curve tools
PRINT p_sub.bmp /FORMAT=6 /GREYSCALE
PLOTS /WRITE $TITLE /FILENAME=after /FORMAT=TRACEO /APPEND=N /SCALE=1
QUIT
SCRIPT

e2e_run_script baseline 120

python3 - "$root" <<'PY'
import sys
from curve_checks import finish, q_of
from frame_files import read_screen
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

def curve(name):
    title, pts = "", []
    try:
        lines = open(root + "/" + name, errors="replace").read().splitlines()
    except OSError as e:
        failures.append("%s: %r" % (name, e))
        return title, pts
    for l in lines:
        if l.startswith("!@!!Title:"):
            title = l
        elif l.strip() and not l.startswith("!@!"):
            x, y = l.split()[:2]
            pts.append((float(x), float(y)))
    return title, pts

_, before = curve("before.plt")
title, after = curve("after.plt")
check(len(before) == 640, "before: %d points" % len(before))
check(len(after) == 640, "after: %d points" % len(after))
check("E2E baseline" in title, "title line %r" % title)
# Y scale I, x scale q: every intensity lowered by 100 q + 5, past the
# 500th point as well.
for i, ((x0, y0), (x1, y1)) in enumerate(zip(before, after)):
    want = y0 - (100.0 * q_of(x0) + 5.0)
    if abs(x1 - x0) > 1e-6 or abs(y1 - want) > 1e-3 * abs(want) + 0.01:
        failures.append("point %d at %.4f: %r, want %r (before %r)" % (i, x0, y1, want, y0))
        break

log = open(root + "/plots.log", errors="replace").read()
check("Plotted the first 500 of 640 points" in log, "the log does not say how many are plotted")

# The status line and the command line under it, printed after each step.
bands = {}
for name in ("p_plot", "p_base", "p_sub"):
    pixel, width, height, bits = read_screen(root + "/%s.bmp" % name)
    bands[name] = [[pixel(x, y) for x in range(width)] for y in range(height - 16, height)]
for name in ("p_base", "p_sub"):
    check(bands[name] == bands["p_plot"], "the status line prints otherwise after %s" % name)
finish(failures, open(root + "/out.txt").read())
PY
