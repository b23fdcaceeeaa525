#!/usr/bin/env bash
# Runs the real program unattended on a script that simulates a Cauchy peak
# (PEAKS /SIMULATE), writes it as a RAW 1.01 file, stores its lineshape into
# two new profile files (PEAKS /PROFILE /NEW), simulates a Gaussian peak and
# adds its lineshape to both (/ADD), deletes the first profile of the second
# file (/DELETE), loads the second profile of the first file (PEAKS /LOAD)
# with a print, and QUITs.  Then checks the curve file and both profile
# files record by record, and that the print shows a plot.  Argument: the
# program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

cat > shapes.slm <<'SCRIPT'
PEAKS /SIMULATE /CAUCHY 26.6
INTEGRATE /WRITE $TITLE /FILENAME=sim /FORMAT=D /APPEND=N /SCALE=1.0
PEAKS /PROFILE /NEW a.pro 20.3 20.8 32.4 32.9
PEAKS /PROFILE /NEW b.pro 20.3 20.8 32.4 32.9
PEAKS /SIMULATE /GAUSSIAN 40
PEAKS /PROFILE /ADD a.pro 33.7 34.2 45.8 46.3
PEAKS /PROFILE /ADD b.pro 33.7 34.2 45.8 46.3
PEAKS /PROFILE /DELETE b.pro 1
PEAKS /LOAD a.pro /RANGE=2 /QUADRANT=0
PRINT p.bmp /FORMAT=6 /GREYSCALE
QUIT
SCRIPT

e2e_run_script shapes 90

python3 - "$root" <<'PY'
import struct, sys
root = sys.argv[1]
failures = []

def read(name):
    try:
        with open(root + "/" + name, "rb") as f:
            return f.read()
    except OSError as e:
        failures.append("%s: %r" % (name, e))
        return None

def check(name, cond, what):
    if not cond:
        failures.append("%s: %s" % (name, what))

# The simulated curve as RAW 1.01: one range of 255 points from 20.25.
b = read("sim.raw")
if b is not None:
    check("sim.raw", b[:7] == b"RAW1.01", "magic %r" % b[:8])
    length, n = struct.unpack_from("<ii", b, 712)
    supp = struct.unpack_from("<i", b, 712 + 256)[0]
    check("sim.raw", n == 255, "%d points" % n)
    start = struct.unpack_from("<d", b, 712 + 16)[0]
    check("sim.raw", abs(start - 20.25) < 1e-5, "x start %r" % start)
    pts = struct.unpack_from("<255f", b, 712 + length + supp)
    check("sim.raw", abs(pts[127] - 2122.0657) < 1e-3, "point 128 is %r" % pts[127])

# A profile block: records of 4 bytes from offset o (in records).
def block(name, b, o, peak, fwhm, count_field):
    rec = lambda r, f="<f": struct.unpack_from(f, b, 4 * (o + r - 1))[0]
    check(name, b[4 * o:4 * o + 4] == b"PRO ", "block at %d: magic" % o)
    n = rec(2, "<i")
    check(name, n == 256, "block at %d: %d points" % (o, n))
    check(name, abs(rec(29) - peak) < 1e-3, "block at %d: peak %r" % (o, rec(29)))
    check(name, abs(rec(30) - fwhm) < 0.005, "block at %d: FWHM %r" % (o, rec(30)))
    check(name, rec(39, "<i") == count_field, "block at %d: record 39 = %r" % (o, rec(39, "<i")))
    check(name, b[40 + 4 * o:40 + 4 * o + 32] == b"MURLO profile shape for PEAKS co", "title")
    p = struct.unpack_from("<256f", b, 4 * (o + 39))
    check(name, abs(sum(p) - 1.0) < 1e-4, "block at %d: sum %r" % (o, sum(p)))
    check(name, max(p) == p[127], "block at %d: largest not at point 128" % o)
    first = rec(7)
    check(name, abs(first - (peak - 127 * 0.05)) < 1e-3, "block at %d: first 2-theta %r" % (o, first))
    return 39 + n

a = read("a.pro")
if a is not None:
    size1 = block("a.pro", a, 0, 26.6, 0.3, 1)
    size2 = block("a.pro", a, size1, 40.0, 0.2818, 1)
    check("a.pro", len(a) == 4 * (size1 + size2), "size %d" % len(a))
bb = read("b.pro")
if bb is not None and a is not None:
    block("b.pro", bb, 0, 40.0, 0.2818, 0)
    second = a[4 * 295:]
    check("b.pro", len(bb) == len(second), "size %d" % len(bb))
    check("b.pro", bb[:4 * 38] == second[:4 * 38] and bb[4 * 39:] == second[4 * 39:],
          "not a.pro's second block")

# The print: the image area (top-left 512 x 512 inside a one-pixel border)
# holds the plot.
bmp = read("p.bmp")
if bmp is not None:
    offset, = struct.unpack_from("<I", bmp, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", bmp, 18)
    stride = (width + 3) & ~3
    rows = [bytes(bmp[offset + (height - 1 - y) * stride + 1: offset + (height - 1 - y) * stride + 513])
            for y in range(1, 513)]
    check("p.bmp", bits == 8, "%d bits a pixel" % bits)
    check("p.bmp", len(set(b"".join(rows))) >= 2, "the image area is uniform")

for f in failures:
    print("FAIL:", f)
if failures:
    print(open(root + "/out.txt").read())
sys.exit(1 if failures else 0)
PY
