#!/usr/bin/env bash
# Runs the real program unattended on a script that opens a log file and
# runs TRANSMISSION, BACKGROUND and LPA on frames written here, then QUITs;
# checks the log's statistics block, the background-corrected frame's pixels
# against the formula and the LPA-corrected frame's pixels on grid nodes
# against the factors of the formulas in docs/architecture.md.  Argument:
# the program binary.
set -u
drav="$1"
# The frame file helpers (frame_files.py) beside this script; no byte code
# is written into the checkout.
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PYTHONPATH="$e2e_dir${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
source "$e2e_dir/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1


python3 - "$root" <<'PY' || exit 1
import sys
from frame_files import write_frame
out = sys.argv[1]

def write(name, side, pixel, elapsda, ncounts, type_="SAMPLE"):
    write_frame(out + "/" + name, side, pixel, TYPE=type_, FILENAM=name,
                NCOUNTS="%10d" % ncounts, CUMULAT="%14.7f" % elapsda,
                ELAPSDR="%14.7f" % elapsda, ELAPSDA="%14.7f" % elapsda,
                DISTANC="%14.7f" % 10, DETTYPE="MULTIWIRE PIXPERCM: 47.5 CMTOGRID: 2.0")

# TRANSMISSION: rates NCOUNTS / ELAPSDA of 400 (Ic), 100 (Isc), 20 (Is), 10 (Ia).
for name, rate in (("gc_bg.mfrm", 400), ("gc_s.mfrm", 100), ("s.mfrm", 20), ("bg.mfrm", 10)):
    write(name, 32, lambda r, c: 1, 10.0, rate * 10)
# BACKGROUND: sample (t 10), air (t 5), electronic (t 2), 128 x 128.
write("smp_1_001.mfrm", 128, lambda r, c: (r * 7 + c * 13) % 200, 10.0, 0, "SAMPLE")
write("air_1_001.mfrm", 128, lambda r, c: (r * 3 + c * 5) % 90, 5.0, 0, "SAMPLE AIR")
write("el_1_001.mfrm", 128, lambda r, c: (r + c) % 4, 2.0, 0, "SAMPLE DARK")
# LPA: 512 x 512 of 10000 counts, beam at column 256, 256 rows from the bottom.
write("lpa_1_001.mfrm", 512, lambda r, c: 10000, 60.0, 0)
# LPA of a frame whose counts fit NCOUNTS, written with its own sum.
write("lpn_1_001.mfrm", 256, lambda r, c: 400 + (r * 7 + c * 3) % 900, 60.0,
      sum(400 + (r * 7 + c * 3) % 900 for r in range(256) for c in range(256)))
PY

cat > corr.slm <<'SCRIPT'
LOGFILE /NEW corr._lg
TRANSMISSION gc_bg.mfrm gc_s.mfrm s.mfrm bg.mfrm /TRANSMISSION=0.5
BACKGROUND smp_1_001.mfrm air_1_001.mfrm el_1_001.mfrm /TRANSMISSION=0.5 /K=2 bgc_1_001
LPA lpa_1_001 1 lpa_1_101 /MONOCHROMATOR=26.6 /AIRMU=0.01
LPA lpn_1_001 1 lpn_1_101 /MONOCHROMATOR=26.6 /AIRMU=0.01
TRANSMISSION lpn_1_101 lpn_1_001 $null $null /TRANSMISSION=1
QUIT
SCRIPT

e2e_run_script corr 90

python3 - "$root" <<'PY'
import glob, math, struct, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []

def frame(path):
    h, rows, cols, values = read_frame(path)
    return h, cols, values

# The log: the statistics block of TRANSMISSION.
logs = glob.glob(root + "/**/corr._lg", recursive=True)
if not logs:
    failures.append("no log file")
else:
    lines = [l.rstrip("\n") for l in open(logs[0], encoding="latin-1")]
    want = ["!> Method:             Ts = (Isc/Tc-Is) / (Ic/Tc-Ip)",
            "!> Transmission Unk:        0.228"]
    for w in want:
        if w not in lines:
            failures.append("log lacks %r" % w)
    transmissions = [l for l in lines if l.startswith("!> Transmission Unk:")]
    if not any(l.startswith("!> TRANSMISSION Statistics:  ") for l in lines):
        failures.append("log lacks the statistics heading")

# BACKGROUND with T 0.5, K 2, t_s 10, t_a 5, t_e 2, in one combination:
# round(K I_s / (t_s T) - K I_a / t_a + (T - 1) K I_e / (t_e T))
# = round(0.4 I_s - 0.4 I_a - I_e), negative differences kept.
def half_away(v):
    return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))
try:
    h, cols, values = frame(root + "/bgc_1_001.mfrm")
    if ", BACKCORR" not in h["TYPE"]:
        failures.append("background TYPE is %r" % h["TYPE"])
    bad = 0
    for r in range(128):
        for c in range(128):
            s = (r * 7 + c * 13) % 200
            a = (r * 3 + c * 5) % 90
            e = (r + c) % 4
            want = half_away(0.4 * s - 0.4 * a - e)
            if values[r * cols + c] != want:
                bad += 1
                if bad <= 5:
                    failures.append("background pixel (%d, %d) is %d, expected %d"
                                    % (c, r, values[r * cols + c], want))
except (OSError, KeyError, struct.error) as e:
    failures.append("background frame: %r" % (e,))

# LPA: 512 rows, step 16; d = (10 + 2) x 47.5 pixels, p = 47.5, c = cos^2 26.6,
# mu = 0.01 / 47.5 per pixel, face plate 0.8.  Node (i, j) lies at column
# 256 + 16 i, memory row 255 + 16 j; its factor is air x face x Lorentz x R.
def node_factor(i, j):
    d = 12.0 * 47.5
    x, y = 16.0 * i, -16.0 * j
    r = math.sqrt(d * d + x * x + y * y)
    two_theta = math.acos(d / r)
    c = math.cos(math.radians(26.6)) ** 2
    lorentz = (r / d) ** 3
    air = math.exp(0.01 / 47.5 * (r - d))
    face = math.exp(0.8 * (r / d - 1.0))
    reverse = 0.5 * (1.0 + c * math.cos(two_theta) ** 2)
    return air * face * lorentz * reverse
try:
    h, cols, values = frame(root + "/lpa_1_101.mfrm")
    if ", LPA" not in h["TYPE"]:
        failures.append("LPA TYPE is %r" % h["TYPE"])
    for i, j in ((0, 0), (3, -2), (-7, 5), (10, 10), (-15, -15)):
        x, y = 256 + 16 * i, 255 + 16 * j
        want = half_away(10000 * node_factor(i, j))
        got = values[y * cols + x]
        if abs(got - want) > 1:
            failures.append("LPA pixel (%d, %d) is %d, expected %d" % (x, y, got, want))
    for x, y in ((0, 0), (511, 100), (200, 511), (0, 300)):
        if values[y * cols + x] != 10000:
            failures.append("LPA border pixel (%d, %d) changed to %d" % (x, y, values[y * cols + x]))
except (OSError, KeyError, struct.error) as e:
    failures.append("LPA frame: %r" % (e,))

# Every correction leaves NCOUNTS the sum of its pixels (numpy-free: the
# frames' own counts summed here); TRANSMISSION then takes the corrected
# totals: Ts = Isc / Ic = the input's sum over the LPA output's (same time).
sums = {}
for name in ("bgc_1_001.mfrm", "lpn_1_001.mfrm", "lpn_1_101.mfrm"):
    try:
        h, cols, values = frame(root + "/" + name)
        sums[name] = sum(values)
        if int(h["NCOUNTS"]) != sums[name]:
            failures.append("%s: NCOUNTS %s, its pixels sum to %d" % (name, h["NCOUNTS"], sums[name]))
    except (OSError, KeyError, ValueError, struct.error) as e:
        failures.append("%s: %r" % (name, e))
if len(sums) == 3 and logs:
    want = "!> Transmission Unk:   %10.3f" % (sums["lpn_1_001.mfrm"] / sums["lpn_1_101.mfrm"])
    if len(transmissions) < 2 or transmissions[1] != want:
        failures.append("TRANSMISSION of the LPA output logged %r, expected %r" % (transmissions[1:], want))

if failures:
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1)
print("frame corrections passed")
PY
