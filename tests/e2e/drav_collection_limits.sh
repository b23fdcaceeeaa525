#!/usr/bin/env bash
# Runs collections that end before their time or add up through the real
# program unattended on the simulated instrument, with silver behenate in
# the beam:
# - a multiwire ADD that reaches its count limit says so in the log and its
#   header's ELAPSDR is the time it really took (ELAPSDA's), not the time
#   asked;
# - on a CCD kind an ADD below its count limit takes the time asked, and an
#   ADD that reaches it holds to it (the read noise included) and says so;
# - a typed SCAN without /CLEAR says on the status line of every frame that
#   it adds to the frame in memory, and logs it.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

run_world() {  # DIRECTORY DETECTOR-TYPE SCRIPT
    local dir="$root/$1" type="$2"
    mkdir -p "$dir"
    cat > "$dir/world.sim" <<SIM
detector_type = $type
holder = 0 60 0 60 agbeh
time_scale = 20
SIM
    (
        cd "$dir" || exit 1
        export DRAV_SIM_SETTINGS="$dir/world.sim" TEKO_DBGLEVEL=3
        export DRAV_FRAMES="$dir/frames/" DRAV_PROJECT="$dir/projects.txt" DRAV_AUDIT_DIR="$dir"
        e2e_startup_project "$dir"
        e2e_run_script "$3" 300 </dev/null
    ) || exit 1
}

e2e_own_system
mkdir -p "$root/mw" "$root/ccd"
cat > "$root/mw/capped.slm" <<'SCRIPT'
LOGFILE /NEW run._lg
ADD 30 /CLEAR /SHUTTER /COUNTS=500000
SAVE capped
SCAN /SINGLERUN 2 /START=5 /WIDTH=1 /FIXED=3 /AXIS=X /SCANTIME=1 /NAME=adds /RUN=1 /FRAMENO=001 /TITLE=t /SAMPLE=s /DISPLAY=0
EXIT
SCRIPT
cat > "$root/ccd/ccd.slm" <<'SCRIPT'
LOGFILE /NEW run._lg
ADD 2 /CLEAR /SHUTTER /COUNTS=100000000
SAVE timed
ADD 30 /CLEAR /SHUTTER /COUNTS=3000000
SAVE capped
EXIT
SCRIPT
run_world mw 1 capped
run_world ccd 2 ccd

python3 - "$root" <<'PY'
import os, re, struct, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []

def header(path):
    try:
        h, rows, cols, values = read_frame(path)
    except (OSError, KeyError, ValueError, struct.error) as e:
        failures.append("%s: %r" % (path, e))
        return None, None
    return h, values

def num(h, key):
    return float(h[key].split()[0])

def log_of(world):
    try:
        return open(os.path.join(root, world, "run._lg"), errors="replace").read()
    except OSError as e:
        failures.append("%s: no log: %r" % (world, e))
        return ""

limit_line = re.compile(r"Stopped at the count limit of (\d+) after ([0-9.]+) s")

# Multiwire: the count limit of 500000 ends the 30 s ADD early.
h, values = header(os.path.join(root, "mw", "capped.mfrm"))
log = log_of("mw")
if h is not None:
    elapsdr, elapsda = num(h, "ELAPSDR"), num(h, "ELAPSDA")
    if not elapsda < 29.0:
        failures.append("multiwire: the count limit did not end the ADD (ELAPSDA %r)" % elapsda)
    if abs(elapsdr - elapsda) > 1.0:
        failures.append("multiwire: ELAPSDR %r, ELAPSDA %r" % (elapsdr, elapsda))
    m = limit_line.search(log)
    if not m or m.group(1) != "500000" or abs(float(m.group(2)) - elapsda) > 0.01:
        failures.append("multiwire: the log does not say the count limit ended it "
                        "(ELAPSDA %r): %r" % (elapsda, log[-600:]))
# The typed SCAN without /CLEAR: its notice in the log, and on the status
# line of each frame it collects (the console shows the status line).
if "Pre-clear off: each frame adds to the frame in memory" not in log:
    failures.append("SCAN: the pre-clear notice is not in the log")
# (at debug level 3 the console, stdout.txt, shows the status line)
out = ""
for name in ("out.txt", "stdout.txt"):
    if os.path.exists(os.path.join(root, "mw", name)):
        out += open(os.path.join(root, "mw", name), errors="replace").read()
collecting = [l for l in out.splitlines() if l.lstrip().startswith("Collecting")]
if len(collecting) < 2 or not all("ESC stops after this frame, Ctrl+C now.  Pre-clear off" in l
                                  for l in collecting):
    failures.append("SCAN: the status line of the frames: %r" % collecting)

# CCD: the 2 s ADD takes its 2 s; the capped one holds to 3 000 000 counts
# (the read noise of a 1024 frame alone is about 2 000 000 of them).
h, values = header(os.path.join(root, "ccd", "timed.mfrm"))
if h is not None:
    if abs(num(h, "ELAPSDA") - 2.0) > 1e-3 or abs(num(h, "ELAPSDR") - 2.0) > 1e-3:
        failures.append("CCD: 2 s ADD with ELAPSDA %r, ELAPSDR %r" % (h["ELAPSDA"], h["ELAPSDR"]))
    timed_counts = int(h["NCOUNTS"].split()[0])
    if abs(sum(values) - timed_counts) > 0.01 * timed_counts:
        failures.append("CCD: NCOUNTS %d, pixel sum %d" % (timed_counts, sum(values)))
h, values = header(os.path.join(root, "ccd", "capped.mfrm"))
log = log_of("ccd")
if h is not None:
    ncounts = int(h["NCOUNTS"].split()[0])
    elapsdr, elapsda = num(h, "ELAPSDR"), num(h, "ELAPSDA")
    if not 2_250_000 <= ncounts <= 3_000_000 or sum(values) > 3_000_000:
        failures.append("CCD: %d counts (pixel sum %d) for a limit of 3000000" % (ncounts, sum(values)))
    if not elapsda < 29.0 or abs(elapsdr - elapsda) > 1.0:
        failures.append("CCD: ELAPSDR %r, ELAPSDA %r" % (elapsdr, elapsda))
    m = limit_line.search(log)
    if not m or m.group(1) != "3000000":
        failures.append("CCD: the log does not say the count limit ended it: %r" % log[-600:])

if failures:
    print("FAIL: " + "; ".join(failures))
    sys.exit(1)
print("collection limits end-to-end check passed")
PY
