#!/usr/bin/env bash
# Corrections that keep the signal, through the real program unattended.
# BACKGROUND of two air frames written here (mean 100 counts, 10 s each):
# the saved difference keeps its negative pixels, in 4-byte pixels read back
# exactly here and by the program (LOAD and SAVE again), and its mean is the
# mean difference.  LPA of a flat frame of 1 count leaves no interior pixel
# 0.  MASK /CREATE says what it masked, and MASK /OCTAGON after it that the
# pixel mask is replaced (both in the log).  Then FLOOD /NEW on the CCD
# detector kinds 2, 8 and 9 with the simulator's noise on and no flood
# source is refused with the counts needed and seen, nothing is written and
# the correction installed before stays.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
e2e_own_system
cd "$root" || exit 1

python3 - "$root" <<'PY'
import random, sys
from frame_files import write_frame
out = sys.argv[1]
def write(name, side, pixel, **items):
    items.setdefault("ELAPSDA", "%14.7f" % 10)
    write_frame(out + "/" + name, side, pixel, FILENAM=name, DISTANC="%14.7f" % 10,
                CENTER="%14.7f%14.7f" % (side / 2, side / 2),
                DETTYPE="MULTIWIRE PIXPERCM: 47.5 CMTOGRID: 2.0", **items)
# Two air frames: counts about 100 with their counting noise.
for name, seed in (("smp_1_001.mfrm", 1), ("air_1_001.mfrm", 2)):
    rng = random.Random(seed)
    values = [max(0, round(rng.gauss(100.0, 10.0))) for _ in range(256 * 256)]
    write(name, 256, lambda r, c, v=values: v[r * 256 + c], TYPE="AIR SCATTER")
# A flat frame of 1 count.
write("flat_1_001.mfrm", 512, lambda r, c: 1, TYPE="SAMPLE")
PY

cat > signal.slm <<'SCRIPT'
LOGFILE /NEW signal._lg
BACKGROUND smp_1_001.mfrm air_1_001.mfrm $null /TRANSMISSION=1.0 diff_1_001
LOAD diff_1_001.mfrm $null /DISPLAY=50
SAVE again_1_001
LPA flat_1_001 1 flat_1_101 /MONOCHROMATOR=26.6 /AIRMU=0.01
DISPLAY /NEW smp_1_001.mfrm /QUADRANT=0 /LO=0 /HI=200 /X=128 /Y=128 /MAG=1
MASK /CREATE 1 4096 /BORDER=0
MASK /OCTAGON 10 40 10 200 245 450 245 200
QUIT
SCRIPT
e2e_run_script signal 120 </dev/null

# FLOOD /NEW on each CCD kind: first with the flood source (a correction
# installed and kept in the configuration), then without one.
for kind in 2 8 9; do
    dir="$root/ccd$kind"
    mkdir -p "$dir/calib"
    cat > "$dir/good.slm" <<'SCRIPT'
FLOOD /NEW 60 /FILE=good /COUNTS=2000000000
EXIT
SCRIPT
    cat > "$dir/bad.slm" <<'SCRIPT'
#ON ERR CONTINUE
LOGFILE /NEW bad._lg
FLOOD /NEW 60 /FILE=bad /COUNTS=2000000000
EXIT
SCRIPT
    (
        cd "$dir" || exit 1
        export DRAV_CALIB="$dir/calib/" DRAV_FRAMES="$dir/frames/" DRAV_PROJECT="$dir/projects.txt"
        export DRAV_AUDIT_DIR="$dir" DRAV_SIM_SETTINGS="$dir/world.sim"
        e2e_startup_project "$dir"
        printf "detector_type = %s\nattachment = flood\nflux = 2e6\ntime_scale = 60\n" "$kind" > world.sim
        e2e_run_script good 300 </dev/null
        cp -r calib calib.before
        # No source, the noise on (read noise 5 counts).
        printf "detector_type = %s\ntime_scale = 60\n" "$kind" > world.sim
        timeout 300 "$drav" /COM=@bad >out.txt 2>err.txt </dev/null
        cp out.txt bad_out.txt
        cp err.txt bad_err.txt
    ) || exit 1
done

python3 - "$root" <<'PY'
import glob, os, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []

def log_text(pattern):
    logs = glob.glob(pattern, recursive=True)
    return open(logs[0], encoding="latin-1").read() if logs else ""

# BACKGROUND: K 0 stands for t_s x T = 10 s: the result is I_s - I_a.
_, _, _, s = read_frame(root + "/smp_1_001.mfrm")
_, _, _, a = read_frame(root + "/air_1_001.mfrm")
h, rows, cols, d = read_frame(root + "/diff_1_001.mfrm")
_, _, _, again = read_frame(root + "/again_1_001.mfrm")
want = [x - y for x, y in zip(s, a)]
if h["NPIXELB"].strip() != "4":
    failures.append("difference saved with NPIXELB %s" % h["NPIXELB"].strip())
if d != want:
    bad = sum(1 for x, y in zip(d, want) if x != y)
    failures.append("difference: %d of %d pixels are not I_s - I_a" % (bad, len(want)))
negative = sum(1 for v in d if v < 0)
if negative < len(d) // 4:
    failures.append("only %d pixels below 0 kept" % negative)
mean, mean_want = sum(d) / len(d), sum(want) / len(want)
if abs(mean - mean_want) > 0.05:
    failures.append("mean of the result %.3f, mean difference %.3f" % (mean, mean_want))
if again != d:
    failures.append("the program read the difference back as another frame")
signal_log = log_text(root + "/**/signal._lg")
if "clipped" in signal_log:
    failures.append("a clip report in the log")

# LPA of 1 count: the factor is above 0.5 everywhere, so no interior pixel is 0.
_, rows, cols, v = read_frame(root + "/flat_1_101.mfrm")
zeros = sum(1 for r in range(1, rows - 1) for c in range(1, cols - 1) if v[r * cols + c] == 0)
if zeros:
    failures.append("LPA left %d interior pixels of 1 count at 0" % zeros)

# MASK: what was masked (the 1020 edge pixels of 256 x 256, nothing else),
# then the octagon's notice.
for text in ("1020 masked = 0 low + 0 high + 1020 edge",
             "MASK /OCTAGON: the pixel mask is replaced; only the octagon limits the area"):
    if text not in signal_log:
        failures.append("log lacks %r" % text)

# FLOOD /NEW without a source: refused, nothing written, the old correction kept.
for kind in (2, 8, 9):
    dir = "%s/ccd%d" % (root, kind)
    said = open(dir + "/bad_out.txt", errors="replace").read() + \
        open(dir + "/bad_err.txt", errors="replace").read() + log_text(dir + "/**/bad._lg")
    if "Too few flood counts for the table: " not in said or " seen" not in said:
        failures.append("kind %d: no refusal with the counts; said %r" % (kind, said[-400:]))
    names = sorted(os.listdir(dir + "/calib"))
    if names != sorted(os.listdir(dir + "/calib.before")) or any(n.startswith("bad") for n in names):
        failures.append("kind %d: calibration files %r" % (kind, names))
    for name in names:
        if open(dir + "/calib/" + name, "rb").read() != open(dir + "/calib.before/" + name, "rb").read():
            failures.append("kind %d: %s changed" % (kind, name))
    configs = glob.glob(dir + "/**/*._sc", recursive=True)
    if not any(b"good" in open(c, "rb").read() for c in configs):
        failures.append("kind %d: the configuration no longer names good (%r)" % (kind, configs))

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print("corrections keep the signal: passed")
PY
