#!/usr/bin/env bash
# Runs the real program unattended on a script that opens a log, LOADs and
# DISPLAYs an unwarped frame written here, runs the box, conic, circle,
# vector and rotated-box cursors at given pixels, prints the screen to a BMP
# file and QUITs; then checks the statistics blocks in the log against the
# frame and its geometry, and that the printed screen shows the frame with no
# cursor left behind.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1

# A 512 x 512 frame of 2-byte counts: 10 everywhere, a square of 1000 at
# rows 308..313 (row 0 the top row) and columns 96..103, and one of 500 at
# rows 108..112 and columns 430..437.  Beam centre
# (256, 300) with the row counted from the bottom, 12 cm, swing 15 degrees.
python3 - "$root/cur_1_001.mfrm" <<'PY' || exit 1
import struct, sys
items = [
    ("FORMAT :", "%10d" % 86), ("VERSION:", "%10d" % 8), ("HDRBLKS:", "%10d" % 15),
    ("TYPE   :", "UNWARPED"), ("SITE   :", "UNKNOWN"), ("MODEL  :", "UNKNOWN"),
    ("USER   :", "UNKNOWN"), ("SAMPLE :", "UNKNOWN"), ("SETNAME:", "UNKNOWN"),
    ("RUN    :", "%10d" % 0), ("SAMPNUM:", "%10d" % 0), ("TITLE  :", "Written by the test"),
] + [("TITLE  :", "")] * 7 + [
    ("NCOUNTS:", "%10d" % 0), ("NOVERFL:", "%10d" % 0), ("MINIMUM:", "%10d" % 10),
    ("MAXIMUM:", "%10d" % 1000), ("NONTIME:", "%10d" % 0), ("NLATE  :", "%10d" % 0),
    ("FILENAM:", "cur_1_001.mfrm"), ("CREATED:", "12/14/26   10:00:00"),
    ("CUMULAT:", "%14.7f" % 60), ("ELAPSDR:", "%14.7f" % 60), ("ELAPSDA:", "%14.7f" % 60),
    ("OSCILLA:", "%10d" % 0), ("NSTEPS :", "%10d" % 1), ("RANGE  :", "%14.7f" % 0.25),
    ("START  :", "%14.7f" % 0), ("INCREME:", "%14.7f" % 0.25), ("NUMBER :", "%10d" % 0),
    ("NFRAMES:", "%10d" % 1), ("ANGLES :", "%14.7f%14.7f%14.7f%14.7f" % (15, 0, 0, 0)),
    ("NOVER64:", "%10d" % 0),
    ("NPIXELB:", "%10d" % 2), ("NROWS  :", "%10d" % 512), ("NCOLS  :", "%10d" % 512),
    ("WORDORD:", "%10d" % 0), ("LONGORD:", "%10d" % 0), ("TARGET :", "CU"),
    ("SOURCEK:", "%14.7f" % 40), ("SOURCEM:", "%14.7f" % 40), ("FILTER :", "UNKNOWN"),
    ("CELL   :", "%14.7f" % 1 * 3 + "%14.7f" % 90 * 2), ("CELL   :", "%14.7f" % 90),
    ("MATRIX :", "%14.7f%14.7f%14.7f%14.7f%14.7f" % (1, 0, 0, 0, 1)),
    ("MATRIX :", "%14.7f%14.7f%14.7f%14.7f" % (0, 0, 0, 1)), ("LOWTEMP:", "%10d" % 0),
    ("ZOOM   :", "%14.7f%14.7f%14.7f" % (0, 0, 1)),
    ("CENTER :", "%14.7f%14.7f" % (256, 300)), ("DISTANC:", "%14.7f" % 12),
    ("TRAILER:", "%10d" % -1), ("COMPRES:", "NONE"), ("LINEAR :", "%14.7f%14.7f" % (1, 0)),
    ("PHD    :", "%14.7f" % 0 * 2), ("PREAMP :", "%14.7f" % 0), ("CORRECT:", "UNKNOWN"),
    ("WARPFIL:", "UNKNOWN"), ("WAVELEN:", "%14.7f%14.7f%14.7f%14.7f" % (1.54184, 1.54056, 1.54439, 1.39222)),
    ("MAXXY  :", "%14.7f" % 255 * 2), ("AXIS   :", "%10d" % 2), ("ENDING :", "%14.7f" % 0 * 4),
    ("DETPAR :", "%14.7f" % 0 * 5), ("DETPAR :", "%14.7f" % 0), ("LUT    :", "NONE"),
    ("DISPLIM:", "%14.7f" % 0 * 2), ("PROGRAM:", "UNKNOWN"), ("ROTATE :", "%10d" % 0),
    ("BITMASK:", "$NULL"), ("OCTMASK:", "%12d" % 0 * 6), ("OCTMASK:", "%12d" % 0 * 2),
    ("ESDCELL:", "%14.7f" % 0.02 * 5), ("ESDCELL:", "%14.7f" % 0.02),
    ("DETTYPE:", "CCD-PXL%10.3f%10.3f" % (47.5, 2.0)), ("NEXP   :", "%10d" % 1),
    ("CCDPARM:", "%14.7f" % 0 * 5),
    ("CHEM   :", "?"), ("MORPH  :", "?"), ("CCOLOR :", "?"), ("CSIZE  :", "?"),
    ("DNSMET :", "?"), ("DARK   :", "UNKNOWN"), ("AUTORNG:", "%14.7f" % 0 * 5),
    ("ZEROADJ:", "%14.7f" % 0 * 4), ("XTRANS :", "%14.7f" % 0 * 3), ("HKL&XY :", "%14.7f" % 0 * 5),
    ("AXES2  :", "%14.7f" % 0 * 4), ("ENDING2:", "%14.7f" % 0 * 4),
]
assert len(items) == 93, len(items)
header = b"".join((label + value).ljust(80).encode() for label, value in items)
header += (b"\x1a\x04" + b"." * 78) * 3
pixels = bytearray()
for r in range(512):
    for c in range(512):
        v = 10
        if 308 <= r <= 313 and 96 <= c <= 103:
            v = 1000
        elif 108 <= r <= 112 and 430 <= c <= 437:
            v = 500
        pixels += struct.pack("<H", v)
with open(sys.argv[1], "wb") as f:
    f.write(header + pixels + b"\0" * 512)
PY

cat > cursors.slm <<'SCRIPT'
LOGFILE /NEW cursors.log
LOAD cur_1_001.mfrm $null /DISPLAY=1200
DISPLAY /NEW $FRAME /QUADRANT=0 /LO=0 /HI=1200 /X=256 /Y=256 /MAG=1
CURSORS /BOX 100 200 20 10
CURSORS /CONIC 100 200
CURSORS /CIRCLE 256 256 64
CURSORS /VECTOR 100 100 -5 7
CURSORS /RBOX 434 400 20 10
PRINT screen.bmp /FORMAT=6 /GREYSCALE
QUIT
SCRIPT

unset TEKO_CURSWEIGHT
e2e_run_script cursors 60

python3 - "$root" <<'PY'
import glob, math, struct, sys
root = sys.argv[1]
failures = []

logs = glob.glob(root + "/cursors.log*") + glob.glob(root + "/CURSORS.LOG*")
if not logs:
    print("FAIL: no log file; files: %r" % (sorted(glob.glob(root + "/*")),))
    sys.exit(1)
with open(logs[0], encoding="latin-1") as f:
    lines = [l.rstrip("\r\n") for l in f]

def line(label, title="!>"):
    # The first line with the label after the block's title line.
    inside = False
    for l in lines:
        inside = inside or l.startswith(title)
        if inside and l.startswith(label):
            return l[len(label):]
    failures.append("no log line %r after %r" % (label, title))
    return ""

def fields(text, width):
    return [text[i:i + width] for i in range(0, len(text), width)]

# The box: columns 90..109, rows 306..315 from the top hold the whole square.
total = 200 * 10 + 48 * (1000 - 10)
box = fields(line("!> X, Y, Total Counts: "), 10)
if [f.strip() for f in box] != ["100", "200", str(total)]:
    failures.append("box X, Y, total %r, expected 100, 200, %d" % (box, total))
if line("!> Maximum counts:     ").strip() != "1000":
    failures.append("box maximum is not 1000")
if not any(l.startswith("!> BOX Statistics:  ") for l in lines):
    failures.append("no box title line")

# The conic: pixel (100, 311 from the top) on a detector swung by 15 degrees
# at (12 + 2) x 47.5 pixels, beam centre (256, 511 - 300).
conic = fields(line("!> X, Y, Counts (@cen):"), 10)
if [f.strip() for f in conic] != ["100", "200", "1000"]:
    failures.append("conic X, Y, counts %r" % (conic,))
D = 14 * 47.5
alpha = math.radians(15)
x, y = 100 - 256, (511 - 300) - 311
X = D * math.cos(alpha) + x * math.sin(alpha)
Y = D * math.sin(alpha) - x * math.cos(alpha)
two_theta = math.degrees(math.acos(X / math.sqrt(X * X + Y * Y + y * y)))
try:
    logged = float(line("!> 2-Theta in Degrees: "))
    if abs(logged - two_theta) > 0.002:
        failures.append("2-theta %.3f, expected %.3f" % (logged, two_theta))
    d = float(line("!> Angstroms:          "))
    expected_d = 1.54184 / (2 * math.sin(math.radians(two_theta / 2)))
    if abs(d - expected_d) > 0.0005 * expected_d:
        failures.append("d-spacing %.4f, expected %.4f" % (d, expected_d))
    float(line("!> Chi:                "))
except ValueError as e:
    failures.append("conic values do not read: %r" % (e,))

# The screen: at magnification 1 screen pixel (x, y) shows frame column x,
# row y; level floor(63 count / 1200).  Around the two cursors every pixel
# shows the frame's level: nothing was left behind.
from frame_files import read_screen
screen, width, height, bits = read_screen(root + "/screen.bmp")
def frame_count(x, y):
    if 308 <= y <= 313 and 96 <= x <= 103:
        return 1000
    if 108 <= y <= 112 and 430 <= x <= 437:
        return 500
    return 10
wrong = 0
for yy in range(2, 510):
    for xx in range(2, 510):
        if screen(xx, yy) != 63 * frame_count(xx, yy) // 1200:
            wrong += 1
if wrong:
    failures.append("%d screen pixels differ from the frame's levels" % wrong)
# The circle: centre (256, 255 from the top), radius 64 pixels; its 2-theta
# that of a ring of 64 pixels on a detector square to the beam at 665 pixels
# (the distance is not scaled below 1024 columns).
circle = fields(line("!> X, Y, Counts (@cen):", "!> CIRCLE Statistics:  "), 10)
if [f.strip() for f in circle] != ["256", "256", "10"]:
    failures.append("circle X, Y, counts %r" % (circle,))
if line("!> Radius in pixels:   ", "!> CIRCLE Statistics:  ") != "    64.000":
    failures.append("circle radius is not 64.000")
try:
    ring = math.degrees(math.atan(64 / (12 + 2) / 47.5))
    logged = float(line("!> Radius in degrees:  ", "!> CIRCLE Statistics:  "))
    if abs(logged - ring) > 0.002:
        failures.append("circle 2-theta %.3f, expected %.3f" % (logged, ring))
except ValueError as e:
    failures.append("circle values do not read: %r" % (e,))

# The vector from (100, 100) by (-5, 7): its end at (95, 107).
origin = fields(line("!> Origin X,Y,Counts:  ", "!> VECTOR Statistics:  "), 10)
end = fields(line("!> Endpnt X,Y,Counts:  ", "!> VECTOR Statistics:  "), 10)
if [f.strip() for f in origin] != ["100", "100", "10"]:
    failures.append("vector origin %r" % (origin,))
if [f.strip() for f in end] != ["95", "107", "10"]:
    failures.append("vector end %r" % (end,))
length = line("!> Distance(pixels):   ", "!> VECTOR Statistics:  ").strip()
if length != "%.2f" % math.hypot(5, 7):
    failures.append("vector length %r" % length)

# The rotated box in the primary beam's column X0 = NINT(256 + tan 15 x 665)
# and above the beam stands upright: display and frame columns 424..444 and
# rows 106..116 from the top (half-sizes 10 and 5 either side of the centre).
x0 = int(math.floor(256 + math.tan(math.radians(15)) * (12 + 2) * 47.5 + 0.5))
if x0 != 434:
    failures.append("the script's column %d is not the primary beam's" % x0)
rbox_total = sum(frame_count(c, r) for r in range(106, 117) for c in range(424, 445))
rbox = fields(line("!> X, Y, Total Counts: ", "!> RBOX Statistics:  "), 10)
if [f.strip() for f in rbox] != ["434", "400", str(rbox_total)]:
    failures.append("rotated box X, Y, total %r, expected 434, 400, %d" % (rbox, rbox_total))
if failures:
    for f in failures:
        print("FAIL: " + f)
    print("\n".join(lines[-20:]))
    sys.exit(1)
print("cursors passed: 2-theta %.3f" % two_theta)
PY
