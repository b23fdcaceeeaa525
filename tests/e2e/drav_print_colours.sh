#!/usr/bin/env bash
# Runs the real program unattended on a script that shows a frame, then a
# curve on the plots screen (PLOTS /PLOT), and prints each screen as BMP and
# as colour TIFF the way a user types it, without /GREYSCALE, and with it.
# Then reads every picture with ImageMagick and checks that the pictures of
# one screen are the same, pixel by pixel, whatever the flag and the format:
# the colours of the screen (the frame's levels and the plot's curve), not a
# picture folded into 16 colours (a plot area in one colour, a frame in a few
# of its levels).
# Argument: the program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1

python3 - "$root" "$here" <<'PY' || exit 1
import math, sys
sys.path.insert(0, sys.argv[2])
from frame_files import write_frame
from curve_checks import write_plot_text
# A frame with a ramp over every display level.
write_frame(sys.argv[1] + "/pc_1_001.mfrm", 512, lambda r, c: (3 * r + 2 * c) % 1200,
            npixelb=2, TYPE="UNWARPED", ZOOM="%14.7f%14.7f%14.7f" % (0, 0, 1))
points = []
for i in range(400):
    x = 0.2 + 0.01 * i
    points.append("%.4f %.3f" % (x, 50 + 10 * x + 900 * math.exp(-0.5 * ((x - 2) / 0.05) ** 2)))
write_plot_text("curve.plt", "E2E print", points)
PY

cat > print.slm <<'SCRIPT'
LOAD pc_1_001.mfrm $null /DISPLAY=1200
DISPLAY /NEW $FRAME /QUADRANT=0 /LO=0 /HI=1200 /X=256 /Y=256 /MAG=1
PRINT frame_a.bmp /FORMAT=BMP
PRINT frame_b.tif /FORMAT=TIFF-color
PRINT frame_c.bmp /FORMAT=BMP /GREYSCALE
PLOTS /PLOT curve.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PRINT plot_a.bmp /FORMAT=BMP
PRINT plot_b.tif /FORMAT=TIFF-color
PRINT plot_c.bmp /FORMAT=BMP /GREYSCALE
QUIT
SCRIPT

e2e_run_script print 60

python3 - "$root" <<'PY'
import subprocess, sys
from curve_checks import finish
root = sys.argv[1]
failures = []

def pixels(name):
    # The picture as ImageMagick reads it: width, height, RGB bytes.
    try:
        size = subprocess.run(["identify", "-format", "%w %h", root + "/" + name],
                              capture_output=True, text=True, check=True).stdout.split()
        rgb = subprocess.run(["convert", root + "/" + name, "-depth", "8", "rgb:-"],
                             capture_output=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        failures.append("%s not read: %r" % (name, e))
        return None
    return int(size[0]), int(size[1]), rgb

for screen in ("frame", "plot"):
    ref = pixels(screen + "_c.bmp")
    if ref is None:
        continue
    w, h, rgb = ref
    for other in (screen + "_a.bmp", screen + "_b.tif"):
        got = pixels(other)
        if got is None:
            continue
        if got[:2] != (w, h):
            failures.append("%s is %dx%d, %s %dx%d" % (other, got[0], got[1], screen + "_c.bmp", w, h))
            continue
        differ = sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != got[2][i:i + 3])
        if differ:
            failures.append("%s: %d pixels differ from the screen's colours" % (other, differ))
    colours = {rgb[i:i + 3] for i in range(0, len(rgb), 3)}
    if screen == "frame" and len(colours) < 40:
        failures.append("frame picture has only %d colours" % len(colours))
    # The plot area (left half of the screen) holds the curve and the axes in
    # another colour than its background.
    left = [rgb[3 * (y * w + x):3 * (y * w + x) + 3] for y in range(h) for x in range(w // 2)]
    if screen == "plot":
        counts = {}
        for c in left:
            counts[c] = counts.get(c, 0) + 1
        if len(counts) < 2 or sorted(counts.values())[-2] < 500:
            failures.append("plot area in one colour: %r" % (counts,))

finish(failures)
PY
