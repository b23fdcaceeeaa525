#!/usr/bin/env bash
# Runs the real program unattended on a script that LOADs a frame file
# written here, DISPLAYs it, SAVEs it under a new name, prints the screen to
# a BMP file and QUITs; then checks that the saved frame holds the same
# pixels and that the screen shows the frame's levels.  Argument: the
# program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1

# The frame file helpers (frame_files.py) lie beside this script, whose path
# may be relative to the directory left by the cd above; no byte code is
# written into the checkout.
e2e_dir=$(cd "$OLDPWD" && cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PYTHONPATH="$e2e_dir${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1

# A 512 x 512 frame of 2-byte counts in the native layout: eight blocks of
# 128 columns x 256 rows, counts 0, 500, ..., 3500 (row 0 is the top row).
python3 - "$root/in_1_001.mfrm" <<'PY' || exit 1
import sys
from frame_files import write_frame
write_frame(sys.argv[1], 512, lambda r, c: 500 * (c // 128) + 2000 * (r // 256), npixelb=2,
            MAXIMUM="%10d" % 3500, FILENAM="in_1_001.mfrm")
PY

cat > roundtrip.slm <<'SCRIPT'
LOAD in_1_001.mfrm $null /DISPLAY=5600
DISPLAY /NEW $FRAME /QUADRANT=0 /LO=0 /HI=5600 /X=256 /Y=256 /MAG=1
SAVE out_1_001 /TITLE="Saved by the test"
PRINT screen.bmp /FORMAT=6 /GREYSCALE
QUIT
SCRIPT

e2e_run_script roundtrip 60

python3 - "$root" <<'PY'
import struct, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []

def pixels(path):
    h, rows, cols, values = read_frame(path)
    return rows, cols, int(h["NOVERFL"]), h["TITLE"], values

try:
    original = pixels(root + "/in_1_001.mfrm")
    saved = pixels(root + "/out_1_001.mfrm")
except (OSError, KeyError, struct.error) as e:
    print("FAIL: frame files: %r" % (e,))
    sys.exit(1)
if saved[:3] != (512, 512, 0):
    failures.append("saved frame has size/overflows %r" % (saved[:3],))
if saved[3] != "Saved by the test":
    failures.append("saved title is %r" % saved[3])
if saved[4] != original[4]:
    failures.append("saved pixels differ from the loaded frame")

# The screen: a 256-colour BMP, bottom row first.
from frame_files import read_screen
screen, width, height, bits = read_screen(root + "/screen.bmp")
if bits != 8:
    print("FAIL: the screen picture has %d bits a pixel" % bits)
    sys.exit(1)

# The full image area is the screen's top-left 512 x 512 pixels (inside a
# one-pixel border); at magnification 1 screen pixel (x, y) shows frame
# column x, row y (row 0 at the top).  Counts 0 to 5600 map linearly to the
# 64 image levels, level floor(63 count / 5600).  The points lie inside the
# blocks, clear of the colour bar and the panels drawn over the upper right.
points = [(64, 128), (200, 128), (300, 20), (450, 20),
          (64, 384), (200, 384), (300, 384), (450, 384)]
shown = []
for x, y in points:
    count = 500 * (x // 128) + 2000 * (y // 256)
    level = 63 * count // 5600
    shown.append(screen(x, y))
    if screen(x, y) != level:
        failures.append("screen pixel (%d, %d) shows %d, expected level %d of count %d"
                        % (x, y, screen(x, y), level, count))
if failures:
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1)
print("frame round trip passed: screen levels %r" % (shown,))
PY
