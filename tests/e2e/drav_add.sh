#!/usr/bin/env bash
# Runs the real program unattended on the simulated instrument with silver
# behenate at the power-up stage position: three ADD collections, the first
# of which queues an auto-script (/SLAM) that writes a file and goes on with
# the rest of the run, each frame SAVEd.  Checks the saved frames: the header
# items the collection writes, the counts against the pixels, the shutter's
# effect.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
e2e_dir=$(cd "$OLDPWD" && cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PYTHONPATH="$e2e_dir${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1

# The stage stands at X = Y = 10 mm at power-up; the clock runs 20 times
# faster, so that the command-mode questions time out at once.
cat > world.sim <<'SIM'
holder = 9 11 9 11 agbeh
time_scale = 20
SIM
# The queued line runs once the first script has ended; it goes on with the
# rest of the run.
cat > add.slm <<'SCRIPT'
ADD 2 /CLEAR /SHUTTER /SLAM=@after
SCRIPT
cat > after.slm <<'SCRIPT'
ECHO queued /OUT=slam.txt
@rest
SCRIPT
cat > rest.slm <<'SCRIPT'
SAVE agbeh_1_001 /TITLE="ADD test"
ADD 4 /CLEAR /SHUTTER
SAVE agbeh_1_002
ADD 2 /CLEAR
SAVE agbeh_1_003
QUIT
SCRIPT

export DRAV_SIM_SETTINGS="$root/world.sim"
e2e_own_system
e2e_run_script add 120 </dev/null

if [[ "$(tr -d ' ' < slam.txt 2>/dev/null)" != "queued" ]]; then
    echo "FAIL: the auto-script did not run; slam.txt:"
    cat slam.txt 2>/dev/null
    exit 1
fi

python3 - "$root" <<'PY'
import struct, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []
frames = []
for name, seconds in (("agbeh_1_001", 2.0), ("agbeh_1_002", 4.0), ("agbeh_1_003", 2.0)):
    try:
        h, rows, cols, values = read_frame("%s/%s.mfrm" % (root, name))
    except (OSError, KeyError, ValueError, struct.error) as e:
        print("FAIL: %s: %r" % (name, e))
        sys.exit(1)
    frames.append((name, h, rows, cols, values))
    def num(key, i=0):
        return float(h[key].split()[i])
    if h["TYPE"] != "Add frame":
        failures.append("%s: TYPE %r" % (name, h["TYPE"]))
    if abs(num("ELAPSDR") - seconds) > 1e-4:
        failures.append("%s: ELAPSDR %r" % (name, h["ELAPSDR"]))
    if abs(num("DISTANC") - 12.0) > 1e-4:
        failures.append("%s: DISTANC %r" % (name, h["DISTANC"]))
    if len(h["CENTER"].split()) != 2 or len(h["WAVELEN"].split()) != 4:
        failures.append("%s: CENTER %r WAVELEN %r" % (name, h["CENTER"], h["WAVELEN"]))
    if abs(num("ENDING2") - 10.0) > 1e-3:
        failures.append("%s: ENDING2 %r (stage X 10)" % (name, h["ENDING2"]))
    ncounts = int(h["NCOUNTS"].split()[0])
    total = sum(values)
    if name != "agbeh_1_003" and (ncounts <= 0 or abs(total - ncounts) > 0.01 * ncounts):
        failures.append("%s: NCOUNTS %d, pixel sum %d" % (name, ncounts, total))
    border = [values[c] for c in range(cols)] + [values[(rows - 1) * cols + c] for c in range(cols)]
    border += [values[r * cols] for r in range(rows)] + [values[r * cols + cols - 1] for r in range(rows)]
    if any(border):
        failures.append("%s: the border is not cleared" % name)

first = int(frames[0][1]["NCOUNTS"].split()[0])
second = int(frames[1][1]["NCOUNTS"].split()[0])
third = int(frames[2][1]["NCOUNTS"].split()[0])
if not 1.8 * first < second < 2.2 * first:
    failures.append("NCOUNTS of 2 s and 4 s: %d, %d" % (first, second))
if third > 0.001 * first:
    failures.append("with the shutter closed NCOUNTS is %d (open: %d)" % (third, first))

if failures:
    print("FAIL: " + "; ".join(failures))
    sys.exit(1)
print("ADD end-to-end check passed")
PY
