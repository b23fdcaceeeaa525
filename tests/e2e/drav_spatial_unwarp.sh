#!/usr/bin/env bash
# Runs the real program unattended: SPATIAL /LOAD of a spot index file
# written here (the nominal hole grid moved by a known smooth distortion),
# SPATIAL /UNWARP of three frames with isolated bright pixels, and the
# configuration written; a second start reads the configuration back,
# unwarps the first frame again, resets to LINEAR and unwarps it once more;
# a third refuses a frame of another size with both sizes.
# Checks where the counts land, the headers, the series names, that the
# reloaded tables give the same pixels and that the LINEAR copy keeps them.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/calib"
export DRAV_CALIB="$root/calib/"
cd "$root" || exit 1

e2e_dir=$(cd "$OLDPWD" && cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PYTHONPATH="$e2e_dir${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1

python3 - "$root" <<'PY' || exit 1
import sys
from frame_files import write_frame
root = sys.argv[1]
N = 1024
S = (2.0 / 12.0 + 1.0) * 0.508 * 47.5 * (N / 512)   # hole pitch in pixels at 12 cm
def distort(x, y):
    u, v = (x - N / 2) / (N / 2), (y - N / 2) / (N / 2)
    return x + 3.0 * (0.6 * u * v + 0.4 * u ** 3), y + 3.0 * (0.5 * u * u - 0.5 * v ** 3)
lines = ["!INDEX of the test plate", "!DISTANCE(cm)=     12.00", "!FLOOD=LINEAR",
         "!FRAMESIZE= 1024", "!VERSION 6", "!DETTYPE=QUELTAR"]
for j in range(1, 64):
    for i in range(1, 64):
        x, y = distort(N / 2 + (i - 32) * S, N / 2 + (j - 32) * S)
        if 8 <= x <= N - 9 and 8 <= y <= N - 9:
            lines.append("%12.3f%12.3f%12.3f%5d%5d" % (x, N - 1 - y, 50.0, i, j))
lines.append("!@!P")
with open(root + "/calib/plate._ix", "w") as f:
    f.write("\n".join(lines) + "\n")
for k in range(3):
    bright = {(100 + 97 * a + 13 * k, 90 + 89 * b + 7 * k): 3000 + 211 * a + 97 * b
              for a in range(9) for b in range(10)}
    write_frame("%s/frame_0_%03d.mfrm" % (root, k), N, lambda r, c: bright.get((r, c), 0),
                DETTYPE="Multiwire", ZOOM="%14.7f%14.7f%14.7f" % (0.5, 0.5, 1),
                CENTER="%14.7f%14.7f" % (512, 511), FILENAM="frame_0_%03d.mfrm" % k)
write_frame("%s/small_0_000.mfrm" % root, 64, lambda r, c: 1, DETTYPE="Multiwire", FILENAM="small_0_000.mfrm")
PY

cat > first.slm <<'SCRIPT'
SPATIAL /LOAD plate
SPATIAL /UNWARP frame_0_000 3 frame_u_0_000 /NOBEAMCENTER=Y /DISPLAY=16
CONFIGURE /WRITE spatcfg
EXIT
SCRIPT
e2e_run_script first 120
cat > second.slm <<'SCRIPT'
CONFIGURE /READ spatcfg
SPATIAL /UNWARP frame_0_000 1 frame_v_0_000 /NOBEAMCENTER=Y /DISPLAY=16
SPATIAL /LINEAR
SPATIAL /UNWARP frame_0_000 1 frame_l_0_000 /NOBEAMCENTER=Y /DISPLAY=16
EXIT
SCRIPT
e2e_run_script second 120
# A frame of another size than the correction is refused with both sizes.
printf 'CONFIGURE /READ spatcfg\nSPATIAL /UNWARP small_0_000 1 small_u_0_000 /NOBEAMCENTER=Y\nQUIT\n' > small.slm
TEKO_ON=1 e2e_run_script small 60
grep -qF "small_0_000 is 64 x 64, the correction 1024 x 1024: Frame size does not match spatial correction size" err.txt ||
    { echo "FAIL: a frame of another size is not said with both sizes"; cat err.txt; exit 1; }

python3 - "$root" <<'PY'
import struct, sys
from frame_files import read_frame
root = sys.argv[1]
N = 1024
failures = []

def inverse(x, y):
    # The nominal position the distortion moves to (x, y).
    px, py = x, y
    for _ in range(50):
        u, v = (px - N / 2) / (N / 2), (py - N / 2) / (N / 2)
        dx, dy = 3.0 * (0.6 * u * v + 0.4 * u ** 3), 3.0 * (0.5 * u * u - 0.5 * v ** 3)
        px, py = x - dx, y - dy
    return px, py

def load(name):
    try:
        return read_frame("%s/%s.mfrm" % (root, name))
    except (OSError, KeyError, struct.error) as e:
        failures.append("%s: %r" % (name, e))
        return None

for k in range(3):
    f = load("frame_u_0_%03d" % k)
    if f is None:
        continue
    h, rows, cols, values = f
    # The file is packed on saving (1, 2 or 4 bytes with overflow records).
    if h["TYPE"] != "UNWARPED" or (rows, cols) != (N, N):
        failures.append("frame_u_0_%03d: TYPE %r size %r" % (k, h["TYPE"], (rows, cols)))
    flat = [v for row in values for v in row] if isinstance(values[0], list) else list(values)
    if int(h["NCOUNTS"]) != sum(flat):
        failures.append("frame_u_0_%03d: NCOUNTS %s, pixels sum to %d" % (k, h["NCOUNTS"], sum(flat)))
    if [float(t) for t in h["CENTER"].split()[:2]] != [512.0, 511.0]:
        failures.append("frame_u_0_%03d: CENTER %r" % (k, h["CENTER"]))
    pix = lambda r, c: flat[r * N + c] if 0 <= r < N and 0 <= c < N else 0
    for a in range(9):
        for b in range(10):
            r, c = 100 + 97 * a + 13 * k, 90 + 89 * b + 7 * k
            count = 3000 + 211 * a + 97 * b
            ex, ey = inverse(c, r)
            ey -= 1.0  # the tables' one-pixel row shift
            cr, cc = int(round(ey)), int(round(ex))
            box = [(rr, cc2, pix(rr, cc2)) for rr in range(cr - 1, cr + 2) for cc2 in range(cc - 1, cc + 2)]
            total = sum(v for _, _, v in box)
            if not (count <= total <= count + 9):
                failures.append("frame %d pixel (%d,%d): %d counts near (%.2f,%.2f), want %d" % (k, c, r, total, ex, ey, count))
                continue
            mx = sum(cc2 * v for _, cc2, v in box) / total
            my = sum(rr * v for rr, _, v in box) / total
            if abs(mx - ex) > 1.0 or abs(my - ey) > 1.0:
                failures.append("frame %d pixel (%d,%d): centroid (%.2f,%.2f), want (%.2f,%.2f)" % (k, c, r, mx, my, ex, ey))

u = load("frame_u_0_000")
v = load("frame_v_0_000")
if u and v and u[3] != v[3]:
    failures.append("the reloaded tables give other pixels")
l = load("frame_l_0_000")
o = load("frame_0_000")
if l and o:
    if l[0]["TYPE"] != "UNWARPED LINEAR":
        failures.append("LINEAR copy TYPE %r" % l[0]["TYPE"])
    if l[3] != o[3]:
        failures.append("the LINEAR copy changed the pixels")

if failures:
    for f in failures[:30]:
        print("FAIL:", f)
    sys.exit(1)
print("PASS")
PY
