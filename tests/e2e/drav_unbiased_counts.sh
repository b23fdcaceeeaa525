#!/usr/bin/env bash
# Runs the real program unattended on frames written here: BACKGROUND of a
# sample with the air frame exposed twice as long, T 0.7 and K 0, and
# INTEGRATE /2THETA over a full turn of chi and over its two halves on a
# flat frame (by walks and by bins).  Checks that the saved difference's
# mean equals the mean of the unrounded differences within 0.01 count (an
# exact half of a count rounds up as often as down), and that the full
# turn's total equals the halves' totals added within 0.05 % (no pixel
# counted twice at the seam).  Then a frame with a beam stop masked
# (MASK /CREATE 3 100000), INTEGRATE /CHI from 0.1 and /WRITE in every
# format: the curve starts at its first point with data and each file's
# record states its first and last point.  Argument: the program binary.
set -u
drav="$1"
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PYTHONPATH="$e2e_dir${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
source "$e2e_dir/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1

python3 - "$root" <<'PY' || exit 1
import sys
from frame_files import write_frame, write_ring_frame
out = sys.argv[1]

def write(name, pixel, elapsda, type_):
    write_frame(out + "/" + name, 128, pixel, TYPE=type_, FILENAM=name,
                NCOUNTS="%10d" % 0, CUMULAT="%14.7f" % elapsda,
                ELAPSDR="%14.7f" % elapsda, ELAPSDA="%14.7f" % elapsda,
                DISTANC="%14.7f" % 10, DETTYPE="MULTIWIRE PIXPERCM: 47.5 CMTOGRID: 2.0")

# Counts that scatter without a pattern: a hash of the pixel's place.
def noise(r, c, seed, top):
    return ((r * 7919 + c * 104729 + seed) * 2654435761 >> 7) % top

# Sample 10 s with a weak signal over its air scatter; air 20 s.
write("smp_1_001.mfrm", lambda r, c: 40 + noise(r, c, 1, 30), 10.0, "SAMPLE")
write("air_1_001.mfrm", lambda r, c: 60 + noise(r, c, 2, 80), 20.0, "SAMPLE AIR")
write_ring_frame(out + "/flat_1_001.mfrm", lambda r, c: 100)
# A beam stop: no counts within 40 pixels of the centre.
write_ring_frame(out + "/stop_1_001.mfrm",
                 lambda r, c: 0 if (r - 512) ** 2 + (c - 512) ** 2 < 1600 else 100)
PY

# A full turn and its two halves, by walks (w, /NORMAL=1) and by bins (b, 4).
{
    echo 'BACKGROUND smp_1_001.mfrm air_1_001.mfrm $null /TRANSMISSION=0.7 /K=0 bgc_1_001'
    echo 'LOAD flat_1_001.mfrm $null /DISPLAY=200'
    for way in w:1 b:4; do
        for part in "full:-180 180" "low:-180 -0.5" "high:0 179.5"; do
            echo "INTEGRATE /2THETA 10 12 ${part#*:} /NORMAL=${way#*:} /STEPSIZE=0.5"
            echo "INTEGRATE /WRITE \$TITLE /FILENAME=${way%%:*}_${part%%:*} /FORMAT=TRACEO /APPEND=N"
        done
    done
    echo 'LOAD stop_1_001.mfrm $null /DISPLAY=200'
    echo 'MASK /CREATE 3 100000'
    echo 'INTEGRATE /CHI 0.1 25 -180 180 /NORMAL=1 /STEPSIZE=0.05'
    for format in t:TRACEO d:D v1:V1 v2:V2; do
        echo "INTEGRATE /WRITE \$TITLE /FILENAME=s_${format%%:*} /FORMAT=${format#*:} /APPEND=N"
    done
    echo 'QUIT'
} > run.slm

e2e_run_script run 180

python3 - "$root" <<'PY'
import sys
from curve_checks import finish, read_plot_text
from frame_files import read_frame
root = sys.argv[1]
failures = []

def noise(r, c, seed, top):
    return ((r * 7919 + c * 104729 + seed) * 2654435761 >> 7) % top

# K 0 is t_s T: each pixel is I_s - (t_s / t_a) T I_a = I_s - 0.35 I_a.
try:
    h, rows, cols, got = read_frame(root + "/bgc_1_001.mfrm")
    want = [40 + noise(r, c, 1, 30) - 0.35 * (60 + noise(r, c, 2, 80))
            for r in range(128) for c in range(128)]
    mean, mean_want = sum(got) / len(got), sum(want) / len(want)
    if abs(mean - mean_want) > 0.01:
        failures.append("mean of the difference %.4f, unrounded %.4f" % (mean, mean_want))
    off = sum(1 for g, w in zip(got, want) if abs(g - w) > 0.5)
    if off:
        failures.append("%d pixels not rounded to nearest" % off)
except (OSError, KeyError) as e:
    failures.append("background frame: %r" % (e,))

for kind in ("w", "b"):
    totals = {}
    for part in ("full", "low", "high"):
        pts = read_plot_text(root, "%s_%s" % (kind, part), failures)
        totals[part] = sum(y for _, y in pts if y > 0)
        if part == "full" and pts and len(pts) != 720:
            failures.append("%s: full turn of %d points, not 720" % (kind, len(pts)))
    halves = totals["low"] + totals["high"]
    if not halves or abs(totals["full"] - halves) > 0.0005 * halves:
        failures.append("%s: full turn %.1f, halves %.1f" % (kind, totals["full"], halves))

# The beam-stop curve starts at its first point with data, and every file's
# record states the range the file holds.
import glob, struct
pts = read_plot_text(root, "s_t", failures)
if pts:
    first, last = pts[0][0], pts[-1][0]
    if first < 0.5 or pts[0][1] == -1.0:
        failures.append("beam-stop curve starts at %r" % (pts[0],))
    header = [l for l in open(glob.glob(root + "/s_t.*")[0], encoding="latin-1")
              if l.startswith("!@!!Integration range:")]
    want = "2Theta: %.3f to %.3f " % (first, last)
    if not header or want not in header[0]:
        failures.append("plot text record %r, not %r" % (header, want))
    limits = struct.pack("<ff", first, last)
    for name in ("s_d", "s_v1", "s_v2"):
        files = glob.glob(root + "/" + name + ".*")
        if not files or limits not in open(files[0], "rb").read():
            failures.append("%s: no record of %.3f to %.3f" % (name, first, last))
finish(failures)
PY
