#!/usr/bin/env bash
# Runs SCAN through the real program unattended on the simulated instrument
# after a typed CONFIGURE has made the frame size smaller: the typed road
# loads the flood table and spatial map of the new size as the form's does
# (its question answered yes unattended), so SCAN completes at once with a
# frame of the new size and no size refusal in the log; after FLOOD /LINEAR
# the same SCAN completes again, and the run ends.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

# The clock runs 20 times faster, so that the command-mode questions (the
# flood warning of a linear flood table) time out at once.
cat > world.sim <<'SIM'
holder = 0 60 0 60 agbeh
time_scale = 20
SIM
export DRAV_SIM_SETTINGS="$root/world.sim"
# An error would not end the script: the checks below tell.
export TEKO_ON=1

cat > smaller.slm <<'SCRIPT'
LOGFILE /NEW scan._lg
CONFIGURE /EDIT /FRAMESIZE=512
SCAN /SINGLERUN 1 /START=5 /WIDTH=2.5 /FIXED=3 /AXIS=X /SCANTIME=1 /NAME=small /RUN=1 /FRAMENO=001 /TITLE=t /SAMPLE=s /DISPLAY=0
FLOOD /LINEAR
SCAN /SINGLERUN 1 /START=5 /WIDTH=2.5 /FIXED=3 /AXIS=X /SCANTIME=1 /NAME=small /RUN=2 /FRAMENO=001 /TITLE=t /SAMPLE=s /DISPLAY=0
QUIT
SCRIPT
e2e_own_system
e2e_run_script smaller 60 </dev/null

python3 - "$root" <<'PY'
import os, struct, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []
log = open(os.path.join(root, "scan._lg"), encoding="latin-1").read()
if "doesn't match flood table size" in log:
    failures.append("a SCAN was refused for the flood table's size")
for name in ("small_1_001.mfrm", "small_2_001.mfrm"):
    try:
        h, rows, cols, values = read_frame(os.path.join(root, name))
        if (rows, cols) != (512, 512):
            failures.append("%s is %d x %d" % (name, rows, cols))
    except (OSError, KeyError, ValueError, struct.error) as e:
        failures.append("%s: %r" % (name, e))
if failures:
    print("FAIL: " + "; ".join(failures))
    sys.exit(1)
print("SCAN after CONFIGURE end-to-end check passed")
PY
