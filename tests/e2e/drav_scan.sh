#!/usr/bin/env bash
# Runs SCAN through the real program unattended on the simulated instrument:
# SCAN /SINGLERUN collects two frames stepping X with the script recording
# on; then two run lines are written into the run-list record of the saved
# configuration and a second run collects them with SCAN /MULTIRUN.  Checks
# the frame files, the recording and the form record the configuration
# keeps.  Argument: the program binary.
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
cat > single.slm <<'SCRIPT'
LOGFILE /SCRNEW rec.slm
SCAN /SINGLERUN 2 /START=5 /WIDTH=2.5 /FIXED=3 /AXIS=X /SCANTIME=1 /NAME=e2e /RUN=1 /FRAMENO=001 /TITLE="single title" /SAMPLE=s1 /DISPLAY=0
EXIT
SCRIPT
cat > multi.slm <<'SCRIPT'
SCAN /MULTIRUN e2m /STARTRUN=1 /ENDRUN=2 /YVAL=4 /TITLE="multi title" /SAMPLE=s2 /DISPLAY=0
ECHO scanned /OUT=multi_done.txt
EXIT
SCRIPT

export DRAV_SIM_SETTINGS="$root/world.sim"
e2e_own_system
e2e_run_script single 120 </dev/null

python3 - "$root" <<'PY' || exit 1
import os, struct, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []

def find(name):
    path = os.path.join(root, name)
    return path if os.path.exists(path) else None

for number, x in ((1, 5.0), (2, 7.5)):
    name = "e2e_1_%03d.mfrm" % number
    path = find(name)
    if path is None:
        failures.append("%s was not written" % name)
        continue
    h, rows, cols, values = read_frame(path)
    ending = [float(v) for v in h["ENDING2"].split()]
    checks = [
        ("TYPE", h["TYPE"] == "UNWARPED LINEAR"),
        ("SETNAME", h["SETNAME"] == "e2e"),
        ("RUN", int(h["RUN"].split()[0]) == 1),
        ("NUMBER", int(h["NUMBER"].split()[0]) == number),
        ("NFRAMES", int(h["NFRAMES"].split()[0]) == 2),
        ("AXIS", int(h["AXIS"].split()[0]) == 5),
        ("ENDING2", abs(ending[0] - x) < 1e-3 and abs(ending[1] - 3.0) < 1e-3),
        ("NCOUNTS", int(h["NCOUNTS"].split()[0]) > 0),
    ]
    for item, ok in checks:
        if not ok:
            failures.append("%s: %s %r" % (name, item, h.get(item)))

rec = [l.rstrip() for l in open(os.path.join(root, "rec.slm"), errors="replace")]
if not any(l.upper().startswith("SCAN /SINGLERUN") for l in rec):
    failures.append("SCAN /SINGLERUN not recorded: %r" % rec)

# The configuration: the SCAN /SINGLERUN form's record (20 texts, job name
# e2e) names the next frame; the run list follows it.
data = open(os.path.join(root, "drav._sc"), "rb").read()
single = None
for k in range(len(data) // 4096):
    rec_bytes = data[4096 * k: 4096 * (k + 1)]
    count = struct.unpack("<h", rec_bytes[:2])[0]
    if count == 20 and rec_bytes[2 + 80 * 13: 2 + 80 * 14].decode("latin-1").strip() == "e2e":
        single = k
if single is None:
    failures.append("no SCAN /SINGLERUN record with job name e2e")
else:
    texts = data[4096 * single + 2: 4096 * single + 2 + 1600].decode("latin-1")
    if texts[80 * 15: 80 * 16].strip() != "003":
        failures.append("record frame number %r" % texts[80 * 15: 80 * 16].strip())
    runs = bytearray(data[4096 * (single + 1): 4096 * (single + 2)])
    if struct.unpack("<h", runs[:2])[0] != 51:
        failures.append("the run list record does not follow")
    lines = ["1    001       20.000       1.00", "2    001       30.000       1.00"]
    flat = "".join(l.ljust(32) for l in lines).ljust(51 * 32)
    runs[2: 2 + 51 * 32] = flat.encode("latin-1")
    out = bytearray(data)
    out[4096 * (single + 1): 4096 * (single + 2)] = runs
    open(os.path.join(root, "drav._sc"), "wb").write(bytes(out))
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY

e2e_run_script multi 120 </dev/null
if [[ "$(tr -d ' ' < multi_done.txt 2>/dev/null)" != "scanned" ]]; then
    echo "FAIL: SCAN /MULTIRUN did not end with status 0"
    cat out.txt err.txt
    exit 1
fi

python3 - "$root" <<'PY'
import os, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []
for run, x in ((1, 20.0), (2, 30.0)):
    name = "e2m_%d_001.mfrm" % run
    path = os.path.join(root, name)
    if not os.path.exists(path):
        failures.append("%s was not written" % name)
        continue
    h, rows, cols, values = read_frame(path)
    ending = [float(v) for v in h["ENDING2"].split()]
    if abs(ending[0] - x) > 1e-3 or abs(ending[1] - 4.0) > 1e-3:
        failures.append("%s: ENDING2 %r" % (name, h["ENDING2"]))
    if h["SETNAME"] != "e2m" or int(h["RUN"].split()[0]) != run:
        failures.append("%s: SETNAME %r RUN %r" % (name, h["SETNAME"], h["RUN"]))
for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print("SCAN end-to-end check passed")
PY
