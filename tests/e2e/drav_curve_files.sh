#!/usr/bin/env bash
# Runs the real program unattended on a script that loads range 2 of a
# two-range RAW 1.01 file written here (PEAKS /LOAD), prints the screen,
# writes the curve with INTEGRATE /WRITE in every format (DOZIVEVized twice,
# the second time appended), loads each written file back with a print after
# each, and QUITs.  Then checks the written files at their offsets and that
# every print shows the same curve in the image area.  Argument: the program
# binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

# Range 1: 100 points from 5.0 by 0.5; range 2: 200 points from 10.0 by
# 0.25 (scan type 2: the 2-theta start, which every layout carries).  The x
# values are exact in float32, the intensities integers.
python3 - "$root/in.raw" <<'PY' || exit 1
import struct, sys

def file_header(ranges):
    h = bytearray(712)
    h[0:8] = b"RAW1.01\0"
    struct.pack_into("<i", h, 12, ranges)
    h[16:24] = b"12/14/26"
    h[26:34] = b"10:00:00"
    h[326:335] = b"E2E curve"
    struct.pack_into("<iiii", h, 548, 5, 16, 9999, 16)
    h[608:610] = b"Cu"
    struct.pack_into("<ddddd", h, 616, 1.54184, 1.54056, 1.54439, 1.39222, 0.5)
    return bytes(h)

def rng(start, step, points):
    r = bytearray(304)
    struct.pack_into("<ii", r, 0, 304, len(points))
    struct.pack_into("<d", r, 16, start)
    struct.pack_into("<d", r, 176, step)
    struct.pack_into("<fi", r, 192, 2.5, 2)
    struct.pack_into("<d", r, 240, 1.54184)
    struct.pack_into("<ii", r, 252, 4, 0)
    return bytes(r) + struct.pack("<%df" % len(points), *points)

one = [1000.0 + i for i in range(100)]
two = [float(50 + (i * 37) % 400) for i in range(200)]
with open(sys.argv[1], "wb") as f:
    f.write(file_header(2) + rng(5.0, 0.5, one) + rng(10.0, 0.25, two))
PY

cat > curves.slm <<'SCRIPT'
PEAKS /LOAD in.raw /RANGE=2 /QUADRANT=0
PRINT p_in.bmp /FORMAT=6 /GREYSCALE
INTEGRATE /WRITE $TITLE /FILENAME=out_doz /FORMAT=D /APPEND=N /SCALE=1.0
INTEGRATE /WRITE $TITLE /FILENAME=out_doz /FORMAT=DOZIVEVized /APPEND=Y /SCALE=1.0
INTEGRATE /WRITE $TITLE /FILENAME=out_v2 /FORMAT=VESTRAL-AT /APPEND=N /SCALE=1.0
INTEGRATE /WRITE $TITLE /FILENAME=out_v1 /FORMAT=OLD_VESTRAL-AT /APPEND=N /SCALE=1.0
INTEGRATE /WRITE $TITLE /FILENAME=out_tr /FORMAT=TRACEO /APPEND=N /SCALE=1.0
PEAKS /LOAD out_doz.raw /RANGE=2 /QUADRANT=0
PRINT p_doz.bmp /FORMAT=6 /GREYSCALE
PEAKS /LOAD out_v2.raw /RANGE=1 /QUADRANT=0
PRINT p_v2.bmp /FORMAT=6 /GREYSCALE
PEAKS /LOAD out_v1.raw /RANGE=1 /QUADRANT=0
PRINT p_v1.bmp /FORMAT=6 /GREYSCALE
PEAKS /LOAD out_tr.plt /RANGE=1 /QUADRANT=0
PRINT p_tr.bmp /FORMAT=6 /GREYSCALE
QUIT
SCRIPT

e2e_run_script curves 90

python3 - "$root" <<'PY'
import struct, sys
root = sys.argv[1]
failures = []
two = [float(50 + (i * 37) % 400) for i in range(200)]

def read(name):
    try:
        with open(root + "/" + name, "rb") as f:
            return f.read()
    except OSError as e:
        failures.append("%s: %r" % (name, e))
        return None

def floats(b, at, n):
    return list(struct.unpack_from("<%df" % n, b, at))

def check(name, cond, what):
    if not cond:
        failures.append("%s: %s" % (name, what))

# RAW 1.01: the first write and the appended one, each a copy of range 2.
b = read("out_doz.raw")
if b is not None:
    check("out_doz.raw", b[:7] == b"RAW1.01", "magic %r" % b[:8])
    check("out_doz.raw", struct.unpack_from("<i", b, 12)[0] == 2, "range count")
    check("out_doz.raw", b[326:335] == b"E2E curve", "title %r" % b[326:340])
    at = 712
    for r in (1, 2):
        length, n = struct.unpack_from("<ii", b, at)
        supp = struct.unpack_from("<i", b, at + 256)[0]
        check("out_doz.raw", n == 200, "range %d has %d points" % (r, n))
        check("out_doz.raw", struct.unpack_from("<d", b, at + 16)[0] == 10.0, "range %d start" % r)
        check("out_doz.raw", struct.unpack_from("<d", b, at + 176)[0] == 0.25, "range %d step" % r)
        check("out_doz.raw", floats(b, at + length + supp, 200) == two, "range %d points" % r)
        at += length + supp + 4 * n
    check("out_doz.raw", at == len(b), "size %d, ranges end at %d" % (len(b), at))

# VESTRAL-AT V2: 256-byte file header, one range of a 60-byte header and
# its extension records.
b = read("out_v2.raw")
if b is not None:
    check("out_v2.raw", b[:4] == b"RAW2", "magic %r" % b[:4])
    check("out_v2.raw", struct.unpack_from("<i", b, 4)[0] == 1, "range count")
    length, n = struct.unpack_from("<hh", b, 256)
    check("out_v2.raw", n == 200, "%d points" % n)
    check("out_v2.raw", struct.unpack_from("<f", b, 256 + 12)[0] == 0.25, "step")
    check("out_v2.raw", floats(b, 256 + length, 200) == two, "points")
    check("out_v2.raw", 256 + length + 800 == len(b), "size %d" % len(b))

# VESTRAL-AT V1: one 156-byte range header with the magic, no further range.
b = read("out_v1.raw")
if b is not None:
    check("out_v1.raw", b[:4] == b"RAW ", "magic %r" % b[:4])
    check("out_v1.raw", struct.unpack_from("<i", b, 4)[0] == 200, "points")
    check("out_v1.raw", struct.unpack_from("<f", b, 12)[0] == 0.25, "step")
    check("out_v1.raw", struct.unpack_from("<f", b, 24)[0] == 10.0, "2-theta start")
    check("out_v1.raw", struct.unpack_from("<i", b, 152)[0] == 0, "further ranges")
    check("out_v1.raw", floats(b, 156, 200) == two, "points")
    check("out_v1.raw", 156 + 800 == len(b), "size %d" % len(b))

# TRACEO: "!@!" lines, then one line per point beginning with x and y.
b = read("out_tr.plt")
if b is not None:
    lines = b.decode("latin-1").splitlines()
    check("out_tr.plt", bool(lines) and lines[0].startswith("!@!"), "first line %r" % lines[:1])
    check("out_tr.plt", any(l.startswith("!@!!Title: E2E curve") for l in lines), "title line")
    data = [l.split() for l in lines if l.strip() and not l.startswith("!@!")]
    check("out_tr.plt", len(data) == 200, "%d data lines" % len(data))
    if len(data) == 200:
        xs = [float(d[0]) for d in data]
        ys = [float(d[1]) for d in data]
        check("out_tr.plt", all(abs(x - (10.0 + 0.25 * i)) < 1e-4 for i, x in enumerate(xs)), "x values")
        check("out_tr.plt", ys == two, "intensities")

# The prints: 256-colour BMPs, bottom row first; the image area is the
# screen's top-left 512 x 512 pixels inside a one-pixel border.
def image_area(name):
    bmp = read(name)
    if bmp is None:
        return None
    offset, = struct.unpack_from("<I", bmp, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", bmp, 18)
    if bits != 8:
        failures.append("%s: %d bits a pixel" % (name, bits))
        return None
    stride = (width + 3) & ~3
    return [bytes(bmp[offset + (height - 1 - y) * stride + 1: offset + (height - 1 - y) * stride + 513])
            for y in range(1, 513)]

first = image_area("p_in.bmp")
if first is not None:
    values = set(b"".join(first))
    check("p_in.bmp", len(values) >= 2, "the image area is uniform")
    for name in ("p_doz.bmp", "p_v2.bmp", "p_v1.bmp", "p_tr.bmp"):
        other = image_area(name)
        if other is not None and other != first:
            rows = [y for y in range(512) if other[y] != first[y]]
            failures.append("%s: image area differs from the first print in %d rows (first %d)"
                            % (name, len(rows), rows[0]))

for f in failures:
    print("FAIL:", f)
if failures:
    print(open(root + "/out.txt").read())
sys.exit(1 if failures else 0)
PY
