#!/usr/bin/env bash
# Runs SCAN through the real program unattended on the simulated instrument
# after CONFIGURE has made the frame size smaller: the flood table still has
# the old size, so SCAN fails at once with a message (in the log); once the
# flood table is reset to linear at the new size, the same SCAN completes
# with frames of the new size, and the run ends.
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
# The refused SCAN is an error; the script goes on after it.
export TEKO_ON=1

cat > smaller.slm <<'SCRIPT'
LOGFILE /NEW scan._lg N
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
if "doesn't match flood table size" not in log:
    failures.append("the refused SCAN left no message in the log")
if os.path.exists(os.path.join(root, "small_1_001.mfrm")):
    failures.append("the refused SCAN wrote a frame")
try:
    h, rows, cols, values = read_frame(os.path.join(root, "small_2_001.mfrm"))
    if (rows, cols) != (512, 512):
        failures.append("the frame is %d x %d" % (rows, cols))
except (OSError, KeyError, ValueError, struct.error) as e:
    failures.append("small_2_001.mfrm: %r" % (e,))
if failures:
    print("FAIL: " + "; ".join(failures))
    sys.exit(1)
print("SCAN after CONFIGURE end-to-end check passed")
PY
