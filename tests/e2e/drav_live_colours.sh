#!/usr/bin/env bash
# The live displays of the collections (ADD at frame sizes 512, 1024 and
# 2048, ADD onto the frame kept, SCAN, FLOOD /NEW and SPATIAL /NEW) after
# an earlier display or contrast left the palette stretched: each prints the
# screen, and every pixel of the picture must show the colour of the
# built-in table at the level its frame's count has between 0 and the
# collection's "Max display counts" (the largest count of each block of a
# shrunk frame, each count its own level from black at 0 to white at the
# maximum), and the colour bar the whole table.  The same counts therefore
# get the same colours at every frame size.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
e2e_own_system

run_world() {  # DIRECTORY SCRIPT WORLD-LINES...
    local dir="$root/$1" script="$2"
    shift 2
    mkdir -p "$dir/calib"
    printf '%s\n' "$@" > "$dir/world.sim"
    cp "$root/$script.slm" "$dir/"
    e2e_run_world "$dir" "$script" "$dir/calib/"
}

# A stretch made with nothing shown, then an automatic display (whose
# contrast is a stretch) before each collection.
cat > collections.slm <<'SCRIPT'
CONTRAST /LO=0 /HI=30
CONFIGURE /EDIT /FRAMESIZE=512
ADD 1 /SHUTTER /CLEAR /DISPLAY=7 /REALTIME=Y
PRINT "add512.bmp" /FORMAT=6
SAVE add512
DISPLAY /NEW $FRAME /HI=-1
CONFIGURE /EDIT /FRAMESIZE=1024
ADD 1 /SHUTTER /CLEAR /DISPLAY=7 /REALTIME=Y
PRINT "add1024.bmp" /FORMAT=6
SAVE add1024
DISPLAY /NEW $FRAME /HI=-1
CONFIGURE /EDIT /FRAMESIZE=2048
ADD 1 /SHUTTER /CLEAR /DISPLAY=7 /REALTIME=Y
PRINT "add2048.bmp" /FORMAT=6
SAVE add2048
CONFIGURE /EDIT /FRAMESIZE=512
ADD 1 /SHUTTER /CLEAR /DISPLAY=7 /REALTIME=N
DISPLAY /NEW $FRAME /LO=0 /HI=100
ADD 1 /SHUTTER /DISPLAY=7 /REALTIME=Y
PRINT "kept.bmp" /FORMAT=6
SAVE kept
DISPLAY /NEW $FRAME /HI=-1
SCAN /SINGLERUN 1 /START=5 /WIDTH=2.5 /FIXED=3 /AXIS=X /SCANTIME=1 /NAME=scan /RUN=1 /FRAMENO=001 /TITLE="t" /SAMPLE=s1 /DISPLAY=7 /REALTIME=Y
PRINT "scan.bmp" /FORMAT=6
QUIT
SCRIPT
cat > flood.slm <<'SCRIPT'
CONTRAST /LO=0 /HI=30
FLOOD /NEW 60 /FILE=flat /DISPLAY=31 /REALTIME=Y
PRINT "flood.bmp" /FORMAT=6
SAVE flood
QUIT
SCRIPT
cat > spatial.slm <<'SCRIPT'
CONTRAST /LO=0 /HI=30
SPATIAL /NEW 20 /COUNTS=2147483647 /DISPLAY=31 /FILE=plate /THRESHOLD=8 /REALTIME=Y
PRINT "spatial.bmp" /FORMAT=6
SAVE spatial
QUIT
SCRIPT

run_world ccd collections "detector_type = 2" "holder = 0 60 0 60 agbeh" "time_scale = 20"
run_world mw flood "detector_type = 1" "attachment = flood" "flux = 2e6" "read_noise = 0" "time_scale = 60"
run_world plate spatial "detector_type = 2" "attachment = plate" "wire_distortion = 8" "flux = 2e7" \
    "time_scale = 20"

python3 - "$root" <<'PY'
import os, sys
import numpy as np
from frame_files import read_frame_or_fail, read_screen_colours, default_colour_table
root = sys.argv[1]
failures = []
table = default_colour_table()

def colour_bar(rgb):
    # The colour bar right of the picture, as the part of the screen from
    # the column whose colours run through the table's, black at the bottom
    # to white at the top, to the right edge, over the rows of its bands and
    # the labels above them; None when no column does.
    colours = [tuple(c) for c in table]
    steps = [c for i, c in enumerate(colours) if i == 0 or c != colours[i - 1]]
    for x in range(520, rgb.shape[1]):
        column = [tuple(c) for c in rgb[::-1, x]]
        runs = []  # (colour, first row from the bottom)
        for y, c in enumerate(column):
            if not runs or c != runs[-1][0]:
                runs.append((c, y))
        seq = [c for c, _ in runs]
        if steps[0] in seq:
            k = seq.index(steps[0])
            if seq[k:k + len(steps)] == steps:
                bottom = rgb.shape[0] - 1 - runs[k][1]
                top = rgb.shape[0] - 1 - runs[k + len(steps) - 1][1]
                return rgb[max(top - 40, 0):bottom + 1, x:]
    return None

def check(what, screen, frame, white, overlay=False):
    rgb = read_screen_colours(os.path.join(root, screen))
    _, rows, cols, values = read_frame_or_fail(os.path.join(root, frame))
    counts = np.array(values, dtype=np.int64).reshape(rows, cols)
    k = max(1, cols // 512)
    shown = counts.reshape(rows // k, k, cols // k, k).max(axis=(1, 3))
    level = np.clip(np.floor(shown * 63.0 / white + 0.5), 0, 63).astype(int)
    want = table[level][1:-1, 1:-1]  # the border drawn round the picture aside
    got = rgb[1:shown.shape[0] - 1, 1:shown.shape[1] - 1]
    wrong = np.any(got != want, axis=2)
    if overlay:  # the marks drawn over the picture are black or white
        wrong &= ~(np.all(got == 0, axis=2) | np.all(got == 255, axis=2))
    graded = int(np.count_nonzero((shown > 0) & (shown < white)))
    print("%s: %d of %d pixels off their colour, %d between 0 and %d counts"
          % (what, wrong.sum(), wrong.size, graded, white))
    if wrong.any():
        failures.append("%s: %d pixels not in the colour of their count" % (what, wrong.sum()))
    if graded < 1000:
        failures.append("%s: only %d pixels between 0 and %d counts" % (what, graded, white))
    bar = colour_bar(rgb)
    if bar is None:
        failures.append("%s: the colour bar is not the colour table" % what)
    return bar

add512 = check("ADD at 512", "ccd/add512.bmp", "ccd/add512.mfrm", 7)
check("ADD at 1024", "ccd/add1024.bmp", "ccd/add1024.mfrm", 7)
check("ADD at 2048", "ccd/add2048.bmp", "ccd/add2048.mfrm", 7)
kept = check("ADD onto the frame kept", "ccd/kept.bmp", "ccd/kept.mfrm", 7)
check("SCAN", "ccd/scan.bmp", "ccd/scan_1_001.mfrm", 7)
check("FLOOD /NEW", "mw/flood.bmp", "mw/flood.mfrm", 31)
check("SPATIAL /NEW", "plate/spatial.bmp", "plate/spatial.mfrm", 31, overlay=True)
# The bar of the counts added to the frame kept is labelled as that of a
# live display of 0..7, not with the limits the frame was shown with.
if kept is None or add512 is None or not np.array_equal(kept, add512):
    failures.append("the colour bar of ADD onto the frame kept is not that of 0..7")

for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
PY
status=$?
if [[ $status -ne 0 ]]; then
    cat "$root"/*/err.txt
    exit 1
fi
echo PASS
