#!/usr/bin/env bash
# Runs the real program unattended on a frame of two rings: integrates it
# across 2-theta (INTEGRATE /2THETA, a curve against chi), writes that curve
# in every layout (RAW 1.01, plot text, both older binary layouts), plots
# each file back (PLOTS /PLOT) and exports the plot (PLOTS /EXPORT); prints
# the screen with format words in lower case (PRINT /FORMAT=tiff-color,
# bmp) and with a word that names no format; writes the profile of GRAPH
# /VECTOR through INTEGRATE /WRITE and through GRAPH /WRITE (the qualifiers
# of the form it shows typed).  Then checks: every export is "Chi (deg) vs I" with x the chi of
# the written curve, point by point; the vector profile's header holds its
# start, length, direction and unit and its x the distance along it; the
# two pictures are written; the unknown format is refused naming the
# formats and prints nothing.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

python3 -c 'import sys; from frame_files import write_ring_frame; write_ring_frame(sys.argv[1])' \
    "$root/in_1_001.mfrm" || exit 1

cat > chi.slm <<'SCRIPT'
#ON ERR CONTINUE
LOAD in_1_001.mfrm $null /DISPLAY=1200
INTEGRATE /2THETA 10 12.5 -170 170 /NORMAL=1 /STEPSIZE=1
INTEGRATE /WRITE $TITLE /FILENAME=chi_t /FORMAT=TRACEO /APPEND=N
INTEGRATE /WRITE $TITLE /FILENAME=chi_d /FORMAT=D /APPEND=N
INTEGRATE /WRITE $TITLE /FILENAME=chi_v1 /FORMAT=V1 /APPEND=N
INTEGRATE /WRITE $TITLE /FILENAME=chi_v2 /FORMAT=V2 /APPEND=N
PLOTS /PLOT chi_d.raw /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /EXPORT exp_d.txt
PLOTS /PLOT chi_v1.raw /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /EXPORT exp_v1.txt
PLOTS /PLOT chi_v2.raw /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /EXPORT exp_v2.txt
PLOTS /PLOT chi_t.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /EXPORT exp_t.txt
DISPLAY /NEW $FRAME /QUADRANT=0 /LO=0 /HI=1200 /X=512 /Y=512 /MAG=1
GRAPH /VECTOR /QUADRANT=0 500 500 30 40
INTEGRATE /WRITE $TITLE /FILENAME=vec /FORMAT=TRACEO /APPEND=N
GRAPH /WRITE $TITLE /FILENAME=vecg /FORMAT=TRACEO /APPEND=N
PRINT p.tif /FORMAT=tiff-color /GREYSCALE
PRINT q.bmp /FORMAT=bmp /GREYSCALE
PRINT r.tif /FORMAT=tiff-colour /GREYSCALE
QUIT
SCRIPT

# The refused PRINT is an error: the run's status is not looked at.
timeout 180 "$drav" /COM=@chi >out.txt 2>err.txt

python3 - "$root" <<'PY'
import os, sys
from curve_checks import finish, read_plot_text
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

written = read_plot_text(root, "chi_t", failures)
check(len(written) == 341, "%d points written" % len(written))
check(written and abs(written[0][0] + 170) < 1e-3, "written from %r" % (written[:1],))
for name in ("exp_d", "exp_v1", "exp_v2", "exp_t"):
    try:
        lines = open(root + "/" + name + ".txt").read().splitlines()
    except OSError as e:
        failures.append("%s: %r" % (name, e))
        continue
    check(len(lines) > 3 and lines[2] == "Chi (deg) vs I", "%s: axes %r" % (name, lines[2:3]))
    pairs = [tuple(map(float, l.split())) for l in lines[3:]]
    check(len(pairs) == len(written), "%s: %d pairs" % (name, len(pairs)))
    for (x, y), (cx, cy) in zip(pairs, written):
        if abs(x - cx) > 1e-3 or abs(y - cy) > 1e-3 * abs(cy) + 0.5:
            failures.append("%s: (%r, %r), written (%r, %r)" % (name, x, y, cx, cy))
            break
# The vector profile: from column 500, row 500 (from the bottom, as typed),
# 50 pixels long up to the right; its 41 samples 1.25 pixels apart.
try:
    vec = open(root + "/vec.plt", errors="replace").read().splitlines()
except OSError as e:
    vec = []
    failures.append("vec.plt: %r" % e)
check("!@!!Integration range: x: 500 y: 500 length: 50 width: 0  angle: 53.130" in vec,
      "vector header %r" % [l for l in vec if "range" in l])
check("!@!XPixels" in vec, "vector unit: %r" % [l for l in vec if l.startswith("!@!X")])
xs = [float(l.split()[0]) for l in vec if l.strip() and not l.startswith("!")]
check(len(xs) == 41 and abs(xs[-1] - 50.0) < 0.01 and abs(xs[1] - 1.25) < 0.01,
      "vector distances %r" % (xs[:3] + xs[-1:],))
try:
    check(open(root + "/vecg.plt", errors="replace").read().splitlines() == vec,
          "GRAPH /WRITE wrote another curve than INTEGRATE /WRITE")
except OSError as e:
    failures.append("vecg.plt: %r" % e)
for name in ("p.tif", "q.bmp"):
    check(os.path.getsize(root + "/" + name) > 1000 if os.path.exists(root + "/" + name) else False,
          "%s not written" % name)
check(not os.path.exists(root + "/r.tif"), "r.tif written with an unknown format")
out = open(root + "/out.txt", errors="replace").read() + open(root + "/err.txt", errors="replace").read()
check("tiff-colour" in out and "TIFF-color" in out, "the unknown format is not named with the formats")
finish(failures, out)
PY
