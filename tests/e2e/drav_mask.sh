#!/usr/bin/env bash
# Runs the real program unattended on a script that LOADs and DISPLAYs a
# frame with a dead column, hot pixels and a low corner, builds its active
# pixel mask (MASK /CREATE), saves it, clears it, reads it back, views it,
# SAVEs the frame, prints the screen to a BMP file, then with the log file
# open replaces the mask by an octagon (MASK /OCTAGON), SAVEs again and
# QUITs; then checks the mask file's layout and bits against the mask
# computed here with the same rules, the saved frames' BITMASK and OCTMASK,
# the overlay colour on the masked pixels of the screen and the octagon's
# statistics block in the log.  Argument: the program binary.
set -u
drav="$1"
# The frame file helpers (frame_files.py) beside this script; no byte code
# is written into the checkout.
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PYTHONPATH="$e2e_dir${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
source "$e2e_dir/e2e_env.sh"
cd "$root" || exit 1

# 512 x 512 counts of 100; column 100 dead (0), hot pixels (60000), and the
# 40 x 40 corner at the lower left low (0).  Row 0 is the top row.
python3 - "$root/in_1_001.mfrm" <<'PY' || exit 1
import sys
from frame_files import write_frame
n = 512
hot = {(300, 50), (301, 50), (400, 300), (200, 450), (50, 200)}


def pixel(y, x):
    if x == 100 or (y >= n - 40 and x < 40):
        return 0
    return 60000 if (x, y) in hot else 100


write_frame(sys.argv[1], n, pixel, npixelb=2, MAXIMUM="%10d" % 60000,
            FILENAM="in_1_001.mfrm")
PY

cat > masking.slm <<'SCRIPT'
LOAD in_1_001.mfrm $null /DISPLAY=200
DISPLAY /NEW $FRAME /QUADRANT=0 /LO=0 /HI=200 /X=256 /Y=256 /MAG=1
MASK /CREATE 1 4096 /BORDER=1
MASK /SAVE test.msk
MASK /READ $NULL
MASK /READ test.msk
MASK /VIEW $MASK
SAVE out_1_001 /TITLE="Masked by the test"
PRINT screen.bmp /FORMAT=6 /GREYSCALE
LOGFILE /NEW mask.log
MASK /OCTAGON 0 60 0 451 511 962 511 451
SAVE oct_1_001 /TITLE="Octagon by the test"
QUIT
SCRIPT

e2e_run_script masking 60

python3 - "$root" <<'PY'
import struct, sys
root = sys.argv[1]
n = 512
failures = []

# The mask by the rules of MASK /CREATE 1 4096 /BORDER=1 without the filter:
# the outermost ring and every count below 1 or above 4096 inactive, then
# every interior pixel next to an inactive interior pixel inactive too.
def count(x, y):
    if x == 100:
        return 0
    if (x, y) in [(300, 50), (301, 50), (400, 300), (200, 450), (50, 200)]:
        return 60000
    if y >= n - 40 and x < 40:
        return 0
    return 100
first = set()
for y in range(n):
    for x in range(n):
        c = count(x, y)
        if x in (0, n - 1) or y in (0, n - 1) or c < 1 or c > 4096:
            first.add((x, y))
inactive = set(first)
for (x, y) in first:
    if 1 <= x <= n - 2 and 1 <= y <= n - 2:
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                u, v = x + dx, y + dy
                if 1 <= u <= n - 2 and 1 <= v <= n - 2:
                    inactive.add((u, v))

try:
    with open(root + "/test.msk", "rb") as f:
        msk = f.read()
except OSError as e:
    print("FAIL: no mask file: %r" % (e,))
    sys.exit(1)
if len(msk) != 512 + n * n // 8:
    failures.append("test.msk is %d bytes" % len(msk))
checks = [(0, b"MASK    File: test.msk"), (40, b"Date: "), (168, b"\r\nORIGIN  Program: "),
          (210, b"Frame: in_1_001.mfrm"), (338, b"\r\nDATA    Columns:   512"),
          (380, b"Rows:   512"), (412, b"Bitmask follows in binary format"),
          (508, b"\r\n\x1a\x04")]
for offset, text in checks:
    if msk[offset:offset + len(text)] != text:
        failures.append("test.msk at %d holds %r, expected %r"
                        % (offset, msk[offset:offset + len(text)], text))
bits = msk[512:]
wrong = 0
for y in range(n):
    for x in range(n):
        i = x + y * n
        bit = (bits[i // 8] >> (i % 8)) & 1 if i // 8 < len(bits) else 0
        if bit != ((x, y) in inactive):
            wrong += 1
if wrong:
    failures.append("%d pixels of test.msk differ from the expected mask" % wrong)

def header_items(data):
    items = {}
    for i in range(96):
        line = data[80 * i:80 * i + 80].decode("latin-1")
        items.setdefault(line[:7].strip(), []).append(line[8:].strip())
    return items
try:
    with open(root + "/out_1_001.mfrm", "rb") as f:
        saved = header_items(f.read(7680))
except OSError as e:
    print("FAIL: no saved frame: %r" % (e,))
    sys.exit(1)
if saved.get("BITMASK") != ["test.msk"]:
    failures.append("saved BITMASK is %r" % (saved.get("BITMASK"),))
octmask = " ".join(saved.get("OCTMASK", [])).split()
if octmask != ["0", "0", "0", "511", "511", "1022", "511", "511"]:
    failures.append("saved OCTMASK is %r" % (octmask,))

# The screen: a 256-colour BMP, bottom row first; at magnification 1 screen
# pixel (x, y) shows frame column x, row y.  Masked pixels show the overlay
# colour 128; the upper right (colour bar and panels) and the caption at the
# top left are left out.
from frame_files import read_screen
screen, width, height, bpp = read_screen(root + "/screen.bmp")
points = [(100, 300), (99, 300), (101, 300), (400, 300), (399, 299), (200, 450), (50, 200),
          (10, 500), (41, 480), (0, 300), (300, 511), (150, 300), (250, 400), (102, 300)]
for x, y in points:
    expected = (x, y) in inactive
    if (screen(x, y) == 128) != expected:
        failures.append("screen pixel (%d, %d) shows %d; masked %r" % (x, y, screen(x, y), expected))

# MASK /OCTAGON: the frame saved after it holds the octagon and no mask file,
# and the log holds the statistics block.
try:
    with open(root + "/oct_1_001.mfrm", "rb") as f:
        octagon = header_items(f.read(7680))
except OSError as e:
    print("FAIL: no frame saved after MASK /OCTAGON: %r" % (e,))
    sys.exit(1)
if octagon.get("BITMASK") != ["$NULL"]:
    failures.append("BITMASK after MASK /OCTAGON is %r" % (octagon.get("BITMASK"),))
values = " ".join(octagon.get("OCTMASK", [])).split()
if values != ["0", "60", "0", "451", "511", "962", "511", "451"]:
    failures.append("OCTMASK after MASK /OCTAGON is %r" % (values,))
try:
    with open(root + "/mask.log", encoding="latin-1") as f:
        log = [line.rstrip("\r\n").rstrip() for line in f]
except OSError as e:
    log = []
    failures.append("no log file: %r" % (e,))
starts = [i for i, line in enumerate(log) if line.startswith("!> MASK Integrate Statistics:  ")]
if not starts:
    failures.append("no octagon statistics block in the log: %r" % (log,))
else:
    i = starts[0]
    expected = ["!> Min X:                       0", "!> Min X+Y:                    60",
                "!> Min Y:                       0", "!> Max X-Y:                   451",
                "!> Max X:                     511", "!> Max X+Y:                   962",
                "!> Max Y:                     511", "!> Max Y-X:                   451"]
    if log[i - 1] != "!>" or log[i + 1:i + 9] != expected:
        failures.append("octagon statistics block is %r" % (log[i - 1:i + 9],))
if failures:
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1)
print("mask end-to-end check passed: %d inactive pixels" % len(inactive))
PY
