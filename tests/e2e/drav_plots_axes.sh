#!/usr/bin/env bash
# Runs the real program unattended: writes the profile of GRAPH /VECTOR
# (pixels, 201 samples along a line 200 pixels long) with INTEGRATE /WRITE,
# plots it back with PLOTS /PLOT ... /SYMBOL=3 and exports it, then asks it
# for the scale k^2 (which needs an angle); does the same with the column
# profile of INTEGRATE /RECTANGLE (x: columns 300-500); fits the ring's two
# crossings of a wider rectangle (columns 362 and 662) with PEAKS /PROFILE
# and /AUTO at those columns; plots a 2-theta curve with zeros
# in it on the ln I scale, asks PLOTS /LEASTSQ for a range upside down and
# exports the curve, with the log on.  Then checks: the profile's export is
# "Pixels vs I" with x the written pixels (increasing, past 180, no fold);
# the k^2 plot of it is refused with the reason; the rectangle profile
# reads back as columns 300-500 ("Pixels vs I"); the wide one's report
# holds the two peaks at their columns; the reversed range is
# refused with the reason and logs no line; the ln plot and its export say
# in the log how many points had no logarithm and leave them out.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

python3 -c 'import sys; from frame_files import write_ring_frame; write_ring_frame(sys.argv[1])' \
    "$root/ax_1_001.mfrm" || exit 1
python3 - <<'PY' || exit 1
from curve_checks import write_plot_text
# 2-theta 1.0 to 4.95 by 0.05; every tenth point 0 counts.
points = ["%.2f %.1f" % (1.0 + 0.05 * i, 0.0 if i % 10 == 3 else 1000.0 / (1 + 0.1 * i))
          for i in range(80)]
write_plot_text("zeros.plt", "E2E zeros", points)
PY

cat > axes.slm <<'SCRIPT'
#ON ERR CONTINUE
LOGFILE /NEW axes.log
LOAD ax_1_001.mfrm $null /DISPLAY=1200
DISPLAY /NEW $FRAME /QUADRANT=0 /LO=0 /HI=1200 /X=512 /Y=512 /MAG=1
GRAPH /VECTOR /QUADRANT=0 300 512 200 0
INTEGRATE /WRITE $TITLE /FILENAME=vec /FORMAT=TRACEO /APPEND=N
PLOTS /PLOT vec.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /EXPORT vec_exp.txt
PLOTS /PLOT vec.plt /RANGE=1 /QUADRANT=0 /XSCALE=1 /YSCALE=0 /SYMBOL=3
DISPLAY /NEW $FRAME /QUADRANT=0 /LO=0 /HI=1200 /X=512 /Y=512 /MAG=1
INTEGRATE /RECTANGLE 300 500 250 260 /VERTICAL=Y
INTEGRATE /WRITE $TITLE /FILENAME=rect /FORMAT=TRACEO /APPEND=N
PLOTS /PLOT rect.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /EXPORT rect_exp.txt
INTEGRATE /RECTANGLE 300 700 505 515 /VERTICAL=Y
INTEGRATE /WRITE $TITLE /FILENAME=wide /FORMAT=TRACEO /APPEND=N
PEAKS /LOAD wide.plt
PEAKS /PROFILE /NEW prof.pro 640 645 679 684
PEAKS /AUTO prof.pro 300 700 /FWHM=4.7 /GRAPH=N
PEAKS /SAVE wide.pks /APPEND=N
PLOTS /PLOT zeros.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=1 /SYMBOL=3
PLOTS /LEASTSQ 0.3 0.1
PLOTS /EXPORT ln_exp.txt
QUIT
SCRIPT

# The refused commands are errors: the run's status is not looked at.
# INTEGRATE /RECTANGLE is a service option.
TEKO_SERVICE=1 timeout 180 "$drav" /COM=@axes >out.txt 2>err.txt

python3 - "$root" <<'PY'
import glob, re, sys
from curve_checks import finish, read_plot_text
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

out = open(root + "/out.txt", errors="replace").read() + open(root + "/err.txt", errors="replace").read()
logs = glob.glob(root + "/axes.log*") + glob.glob(root + "/AXES.LOG*")
log = open(logs[0], errors="replace").read() if logs else ""
check(log, "no log file")

def exported_in_pixels(name):
    """The lines of an export, checked to be of a curve in pixels."""
    try:
        lines = open(root + "/" + name).read().splitlines()
    except OSError as e:
        lines = []
        failures.append("%s: %r" % (name, e))
    check(len(lines) > 3 and lines[2] == "Pixels vs I", "%s axes %r" % (name, lines[2:3]))
    return lines

written = read_plot_text(root, "vec", failures)
check(len(written) == 201, "%d points written" % len(written))
lines = exported_in_pixels("vec_exp.txt")
pairs = [tuple(map(float, l.split())) for l in lines[3:]]
check(len(pairs) == len(written), "%d pairs exported" % len(pairs))
xs = [x for x, _ in pairs]
check(all(b > a for a, b in zip(xs, xs[1:])), "x not increasing: %r" % xs[175:185])
check(xs and abs(xs[-1] - 200.0) < 1e-3, "last x %r" % xs[-1:])
for (x, y), (cx, cy) in zip(pairs, written):
    if abs(x - cx) > 1e-3 or abs(y - cy) > 1e-3 * abs(cy) + 1e-3:
        failures.append("export (%r, %r), written (%r, %r)" % (x, y, cx, cy))
        break
check("A pixel profile has no scattering vector" in out, "the k^2 plot of the profile is not refused")

rect = read_plot_text(root, "rect", failures)
check(len(rect) == 201, "%d rectangle points written" % len(rect))
xs = [float(l.split()[0]) for l in exported_in_pixels("rect_exp.txt")[3:]]
check(xs == [300.0 + i for i in range(201)], "rectangle x %r" % (xs[:3] + xs[-3:]))

try:
    report = open(root + "/wide.pks").read().splitlines()
except OSError as e:
    report = []
    failures.append("wide.pks: %r" % e)
# The peak table's rows: d (blank), 2T with its flag, ...
fitted = [float(l.split("|")[2].rstrip("FV ")) for l in report
          if l.count("|") == 8 and re.fullmatch(r" *[0-9.]+[FV] *", l.split("|")[2])]
check(len(fitted) == 2 and abs(fitted[0] - 362.0) < 0.5 and abs(fitted[1] - 662.0) < 0.5,
      "the wide rectangle's peaks %r (want 362 and 662)" % fitted)

check("L.S. x-max 0.1 is below x-min 0.3: no line fitted" in out,
      "the reversed range is not refused with its reason")
check("!> PLOTS /LEASTSQ Statistics:" not in log, "a line was logged for the reversed range")

check("8 of 80 points have no logarithm (not above 1e-10) and are left out of the plot" in log,
      "the log does not say which points the plot left out: %r"
      % [l for l in log.splitlines() if "logarithm" in l])
check("Exported 72 of 80 points: 8 have no logarithm (not above 1e-10), as in the plot"
      in log, "the log does not say which points the export left out: %r"
      % [l for l in log.splitlines() if "xport" in l])
try:
    ln = open(root + "/ln_exp.txt").read().splitlines()
except OSError as e:
    ln = []
    failures.append("ln_exp.txt: %r" % e)
check(len(ln) == 3 + 72 and not any("-23.02585" in l for l in ln), "exported points %r" % ln[3:8])
finish(failures, out, log[-2000:])
PY
