#!/usr/bin/env bash
# Runs collections through the real program unattended on the simulated
# instrument and checks what their frames say: a frame size of 512 typed on
# the command line gives headers whose CENTER lies on the rings' centre (the
# conic cursor reads silver behenate's fourth ring at its 2-theta); typed
# SCAN series with and without pre-clear give each frame its own START and
# AXIS, and an ELAPSDA and NCOUNTS that match its pixels; a collection after
# the generator was put to standby settings runs at the operating settings;
# FLOOD /NEW without a flood source is refused and the linear table stays;
# the simulated tube's rate, beyond the detector's linear range, is warned of.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

# Silver behenate on the holder below X = 15 mm, air beyond; the clock 20
# times faster; a failed command does not end the script.
cat > world.sim <<'SIM'
holder = 0 15 0 60 agbeh
time_scale = 20
SIM
cat > first.slm <<'SCRIPT'
LOGFILE /NEW run.log
CONFIGURE /EDIT /FRAMESIZE=512
FLOOD /LINEAR
GONIOMETER /DRIVE 10 10
ADD 10 /CLEAR /SHUTTER
SAVE f512
SCAN /SINGLERUN 2 /START=10 /WIDTH=5 /FIXED=10 /AXIS=X /SCANTIME=2 /NAME=pc /RUN=1 /FRAMENO=001 /TITLE=t /SAMPLE=s /DISPLAY=0
SCAN /SINGLERUN 2 /START=10 /WIDTH=5 /FIXED=10 /AXIS=X /SCANTIME=2 /NAME=cl /RUN=1 /FRAMENO=001 /TITLE=t /SAMPLE=s /CLEAR /DISPLAY=0
GONIOMETER /GENERATOR 20 5
GONIOMETER /DRIVE 10 10
ADD 2 /CLEAR /SHUTTER
SAVE standby
FLOOD /NEW 5 /FILE=nosource
ADD 1 /CLEAR /SHUTTER
SAVE afterflood
QUIT
SCRIPT

export DRAV_SIM_SETTINGS="$root/world.sim" TEKO_ON=1
e2e_own_system
e2e_run_script first 300 </dev/null

# The frames of the first run; the pixel of silver behenate's fourth ring
# to the right of the centre for the cursor run.
python3 - "$root" <<'PY' || exit 1
import math, os, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []

def frame(name):
    path = os.path.join(root, name + ".mfrm")
    if not os.path.exists(path):
        failures.append("%s was not written" % name)
        return None
    return read_frame(path)

def number(h, item, k=0):
    return float(h[item].split()[k])

# The 512 frame: CENTER of the 512 frame, octagon halved.
f = frame("f512")
if f:
    h, rows, cols, v = f
    cx, cy = number(h, "CENTER"), number(h, "CENTER", 1)
    if (rows, cols) != (512, 512) or abs(cx - 256) > 0.01 or abs(cy - 255.5) > 0.01:
        failures.append("f512: %dx%d CENTER %r" % (rows, cols, h["CENTER"]))
    if [int(x) for x in h["OCTMASK"].split()][:2] != [0, 60]:
        failures.append("f512: OCTMASK %r" % h["OCTMASK"])
    # The fourth ring along the centre row: the fourth peak right of the
    # centre, its centroid over +-3 pixels.
    row = 511 - int(round(cy + 0.25))
    prof = [(v[row * cols + x] + v[(row + 1) * cols + x]) / 2.0 for x in range(cols)]
    top = max(prof[int(cx) + 3:])
    peaks = [x for x in range(int(cx) + 3, cols - 3)
             if prof[x] == max(prof[x - 2:x + 3]) and prof[x] > 3 * min(prof[x - 8:x + 9])
             and prof[x] > 0.05 * top]
    if len(peaks) < 4:
        failures.append("f512: rings %r" % peaks)
    else:
        p = peaks[3]
        bg = min(prof[p - 6:p + 7])
        w = [(prof[x] - bg, x) for x in range(p - 3, p + 4)]
        centroid = sum(a * x for a, x in w) / sum(a for a, _ in w)
        x0 = int(math.floor(centroid))
        with open(os.path.join(root, "cursor.slm"), "w") as out:
            out.write("LOGFILE /NEW cursor.log\nLOAD f512 $null /DISPLAY=200\n"
                      "DISPLAY /NEW $FRAME /QUADRANT=0 /LO=0 /HI=200 /X=256 /Y=256 /MAG=1\n")
            out.write("CURSORS /CONIC %d 256\nCURSORS /CONIC %d 256\nQUIT\n" % (x0, x0 + 1))
        with open(os.path.join(root, "ring.txt"), "w") as out:
            lam = number(h, "WAVELEN")
            out.write("%.4f %d %.6f\n" % (centroid, x0,
                      2 * math.degrees(math.asin(4 * lam / (2 * 58.380)))))

# Typed series: each frame's START and AXIS, ELAPSDA and NCOUNTS its pixels';
# without pre-clear the frames add to the 10 s frame in memory.
for job, times in (("pc", (12.0, 14.0)), ("cl", (2.0, 2.0))):
    for k, (x, t) in enumerate(zip((10.0, 15.0), times), start=1):
        name = "%s_1_%03d" % (job, k)
        f = frame(name)
        if not f:
            continue
        h, rows, cols, v = f
        checks = [("size", (rows, cols) == (512, 512)),
                  ("START", abs(number(h, "START") - x) < 1e-3),
                  ("AXIS", int(number(h, "AXIS")) == 5),
                  ("ELAPSDA", abs(number(h, "ELAPSDA") - t) < 0.05),
                  ("NCOUNTS", int(number(h, "NCOUNTS")) == sum(v))]
        for item, ok in checks:
            if not ok:
                failures.append("%s: %s %r" % (name, item, h.get(item)))

# After standby settings: collected at the operating settings, at the rate
# of a frame taken there.
f, g = frame("standby"), frame("cl_1_001")
if f and g:
    h, _, _, v = f
    if (number(h, "SOURCEK"), number(h, "SOURCEM")) != (40.0, 20.0):
        failures.append("standby: SOURCEK %r SOURCEM %r" % (h["SOURCEK"], h["SOURCEM"]))
    if abs(sum(v) / sum(g[3]) - 1.0) > 0.05:
        failures.append("standby: %d counts in 2 s against %d" % (sum(v), sum(g[3])))

# The refused flood collection left the linear table in force.
f = frame("afterflood")
if f and f[0]["CORRECT"].strip() != "LINEAR":
    failures.append("afterflood: CORRECT %r" % f[0]["CORRECT"])
log = open(os.path.join(root, "run.log"), errors="replace").read()
for text in ("Pre-clear off: each frame adds to the frame in memory",
             "Generator back to operating settings: 40 kV 20 mA",
             "Too few flood counts for the table: 51200 needed in each projection",
             "beyond the detector's linear range"):
    if text not in log:
        failures.append("not in the log: %r" % text)
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY

# The conic cursor on both sides of the ring's centroid reads, interpolated
# to it, the ring's 2-theta.
e2e_run_script cursor 120 </dev/null
python3 - "$root" <<'PY' || exit 1
import glob, sys
root = sys.argv[1]
centroid, x0, want = [float(x) for x in open(root + "/ring.txt").read().split()]
logs = glob.glob(root + "/cursor.log*") + glob.glob(root + "/CURSOR.LOG*")
lines = open(logs[0], errors="replace").read().splitlines() if logs else []
read = [float(l.split(":", 1)[1]) for l in lines if l.startswith("!> 2-Theta in Degrees:")]
if len(read) != 2:
    print("FAIL: conic cursor read-outs %r" % read)
    sys.exit(1)
got = read[0] + (read[1] - read[0]) * (centroid - x0)
if abs(got - want) > 0.01:
    print("FAIL: fourth ring at 2-theta %.4f, standard %.4f (read %r)" % (got, want, read))
    sys.exit(1)
print("collection headers passed: fourth ring %.4f against %.4f" % (got, want))
PY
