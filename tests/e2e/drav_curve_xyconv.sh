#!/usr/bin/env bash
# Runs the real program unattended on a script that loads a RAW 1.01 curve
# written here (PEAKS /LOAD) and writes it with INTEGRATE /WRITE as RAW 1.01,
# VESTRAL-AT V2 and V1, then integrates a frame along chi and writes that
# curve as RAW 1.01 too; and reads every written file back with an
# independent reader of the three layouts, xylib's xyconv: x start, step,
# points and every header field it reports.  Skipped (77) without xyconv.
# Argument: the program binary.
set -u
drav="$1"
command -v xyconv >/dev/null || { echo "xyconv not installed: skipped"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1

# The curve: 200 points from 2-theta 10.0 by 0.25 (scan type 2), theta 5.0,
# chi 12.5, phi 30.0, 2.5 s a step, 40 kV 30 mA; the values are exact in
# float32.
python3 - "$root/in.raw" <<'PY' || exit 1
import struct, sys
h = bytearray(712)
h[0:8] = b"RAW1.01\0"
struct.pack_into("<i", h, 12, 1)
h[16:24] = b"12/14/26"
h[26:34] = b"10:00:00"
h[36:44] = b"Operator"
h[108:116] = b"Lab nine"
h[326:335] = b"E2E curve"
h[386:403] = b"Round trip sample"
struct.pack_into("<iiii", h, 548, 5, 16, 9999, 16)
h[608:610] = b"Cu"
struct.pack_into("<ddddd", h, 616, 1.54184, 1.54056, 1.54439, 1.39222, 0.5)
h[656:657] = b"A"
r = bytearray(304)
struct.pack_into("<ii", r, 0, 304, 200)
struct.pack_into("<dddd", r, 8, 5.0, 10.0, 12.5, 30.0)
struct.pack_into("<d", r, 176, 0.25)
struct.pack_into("<fi", r, 192, 2.5, 2)
struct.pack_into("<ii", r, 224, 40, 30)
struct.pack_into("<d", r, 240, 1.54184)
struct.pack_into("<ii", r, 252, 4, 0)
points = [float(50 + (i * 37) % 400) for i in range(200)]
with open(sys.argv[1], "wb") as f:
    f.write(bytes(h) + bytes(r) + struct.pack("<200f", *points))
PY

# A flat frame for the integration: 1024 x 1024, the beam in the middle,
# detector and sample angles 0.
python3 - "$root/flat_1_001.mfrm" <<'PY' || exit 1
import sys
from frame_files import write_frame
write_frame(sys.argv[1], 1024, lambda r, c: 100, npixelb=4, TYPE="UNWARPED",
            DETTYPE="MULTIWIRE 47.5 2.0",
            CENTER="%14.7f%14.7f" % (512, 512), DISTANC="%14.7f" % 6,
            ANGLES="%14.7f" % 0 * 4, NEXP="%10d%10d%10d" % (1, 0, 0),
            BITMASK="$NULL", OCTMASK="%12d" % 0 * 3 + "%12d%12d%12d" % (1023, 1023, 2046) +
            "%12d%12d" % (1023, 1023), ZOOM="%14.7f%14.7f%14.7f" % (0.5, 0.5, 1),
            MAXIMUM="%10d" % 100)
PY

cat > xy.slm <<'SCRIPT'
PEAKS /LOAD in.raw /RANGE=1 /QUADRANT=0
INTEGRATE /WRITE $TITLE /FILENAME=out_doz /FORMAT=D /APPEND=N /SCALE=1.0
INTEGRATE /WRITE $TITLE /FILENAME=out_v2 /FORMAT=VESTRAL-AT /APPEND=N /SCALE=1.0
INTEGRATE /WRITE $TITLE /FILENAME=out_v1 /FORMAT=OLD_VESTRAL-AT /APPEND=N /SCALE=1.0
LOAD flat_1_001.mfrm $null /DISPLAY=1200
INTEGRATE /CHI 5 30 -170 170 /NORMAL=1 /STEPSIZE=0.05
INTEGRATE /WRITE $TITLE /FILENAME=chi_doz /FORMAT=D /APPEND=N
QUIT
SCRIPT

export TEKO_SERVICE=yes
e2e_run_script xy 120

for f in out_doz out_v2 out_v1 chi_doz; do
    xyconv "$f.raw" "$f.xy" >"$f.msg" 2>&1 || { echo "FAIL: xyconv $f.raw"; cat "$f.msg"; exit 1; }
done

python3 - "$root" <<'PY'
import sys
root = sys.argv[1]
failures = []
points = [float(50 + (i * 37) % 400) for i in range(200)]

def read(name):
    """The metadata (name: text) and the (x, y) rows xyconv wrote."""
    meta, rows = {}, []
    for line in open(root + "/" + name + ".xy"):
        if line.startswith("#"):
            if ": " in line:
                key, _, value = line[1:].strip().partition(": ")
                meta[key] = value
        elif line.strip():
            x, y = line.split()[:2]
            rows.append((float(x), float(y)))
    return meta, rows

def check(name, cond, what):
    if not cond:
        failures.append("%s: %s" % (name, what))

def near(a, b, tol=1e-5):
    return abs(a - b) <= tol * max(1.0, abs(b))

def fields(name, meta, want):
    for key, value in want.items():
        got = meta.get(key)
        if got is None:
            failures.append("%s: no %s" % (name, key))
        elif isinstance(value, float):
            check(name, near(float(got), value), "%s %s, not %s" % (key, got, value))
        else:
            check(name, got.strip() == value, "%s %r, not %r" % (key, got, value))

def curve(name, rows, start, step, values):
    check(name, len(rows) == len(values), "%d points" % len(rows))
    check(name, all(near(x, start + step * i) for i, (x, _) in enumerate(rows)),
          "x from %r by %r" % (rows[0][0] if rows else None,
                               rows[1][0] - rows[0][0] if len(rows) > 1 else None))
    check(name, [y for _, y in rows] == values, "intensities")

meta, rows = read("out_doz")
curve("RAW 1.01", rows, 10.0, 0.25, points)
fields("RAW 1.01", meta, {
    "format version": "3", "ALPHA1": 1.54056, "ALPHA2": 1.54439, "ALPHA_AVERAGE": 1.54184,
    "ALPHA_RATIO": 0.5, "BETA": 1.39222, "ANODE_MATERIAL": "Cu", "SAMPLE_ID": "E2E curve",
    "COMMENT": "Round trip sample", "USER": "Operator", "SITE": "Lab nine",
    "MEASURE_DATE": "12/14/26", "MEASURE_TIME": "10:00:00", "START_2THETA": 10.0,
    "START_THETA": 5.0, "STEPS": 200.0, "STEP_SIZE": 0.25, "TIME_PER_STEP": 2.5,
    "GENERATOR_VOLTAGE": 40.0, "GENERATOR_CURRENT": 30.0, "USED_LAMBDA": 1.54184})

meta, rows = read("out_v2")
curve("V2", rows, 10.0, 0.25, points)
fields("V2", meta, {
    "format version": "2", "LAMDA1": 1.54056, "LAMDA2": 1.54439, "INTENSITY_RATIO": 0.5,
    "CEMICAL SYMBOL FOR TUBE ANODE": "Cu", "DATE_TIME_MEASURE": "14-Dec-2026 10:00:00",
    "SEC_PER_STEP": 2.5})

meta, rows = read("out_v1")
curve("V1", rows, 10.0, 0.25, points)
fields("V1", meta, {
    "format version": "1", "K_ALPHA1": 1.54056, "K_ALPHA2": 1.54439, "SAMPLE_NAME": "E2E curve",
    "SCAN_MODE": "1024", "THETA_START": 5.0, "KHI_START": 12.5, "PHI_START": 30.0,
    "MEASUREMENT_TIME_PER_STEP": 2.5})

# The integrated curve: 2-theta 5 to 30 by 0.05; the sample angles of its
# range header are 8-byte reals (theta at the middle of the region is half
# its mid 2-theta for a frame with all angles 0).
meta, rows = read("chi_doz")
curve("integrated RAW 1.01", rows, 5.0, 0.05, [100.0] * 501)
fields("integrated RAW 1.01", meta, {"START_2THETA": 5.0, "STEP_SIZE": 0.05, "STEPS": 501.0,
                                     "START_THETA": 8.75})

for f in failures:
    print("FAIL:", f)
if failures:
    print(open(root + "/out.txt").read())
sys.exit(1 if failures else 0)
PY
