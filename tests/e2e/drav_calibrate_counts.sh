#!/usr/bin/env bash
# Runs the real program unattended on the simulated instrument of
# data/sim/calibration.sim with counting noise on: silver behenate at 6 cm
# on a CCD of 1024 rows, where the frame reaches 34 degrees and the first
# ring lies 20 pixels from the beam, the beam stop and its arm across the
# rings.  The world's centre_x, centre_y and distance_offset put the beam
# 3.2 and 2.6 pixels away from the configured centre and the detector 3 %
# further than the configured 6 cm.  A short ADD collects the standard and
# CALIBRATE /AUTO refines the geometry from the configured one in the
# frame's header, with the peak profile the program ships (no profile is
# made).  Checks that the saved DETPAR holds the truth within 0.2 pixel and
# 0.2 %, and that the log's statistics block names every measured ring with
# its sectors used and left out.  Then, in a system folder without the
# profile, the same CALIBRATE fails with one message that names the file and
# how to make one (one prompt, no prompt per sector), and the script ends
# there with the command's error.  Argument: the program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
e2e_own_system
cd "$root" || exit 1
# The geometry is typed at the service level.
export TEKO_SERVICE=1

export DRAV_SIM_SETTINGS="$here/../../data/sim/calibration.sim"
export DRAV_SIM_NOISE=1 DRAV_SIM_POSITIONS="0 0 0 0 10 10 0 0 6"
export DRAV_SIM_CENTRE_X=515.2 DRAV_SIM_CENTRE_Y=508.4 DRAV_SIM_DISTANCE_OFFSET=0.18
export DRAV_SIM_TIME_SCALE=20

cat > calibrate.slm <<'SCRIPT'
LOGFILE /NEW calibrate.log
CONFIGURE /ADMIN /DISTANCE=6
ADD 2 /CLEAR /SHUTTER
CALIBRATE agbeh /AUTO=Y
SAVE calibrated
QUIT
SCRIPT
e2e_run_script calibrate 200 </dev/null

# The same frame in a system folder without the profile.
rm -f "$root/system/profile.pro"
cp out.txt calibrate_out.txt
cat > fresh.slm <<'SCRIPT'
LOAD calibrated $null /DISPLAY=100
CALIBRATE agbeh /AUTO=Y
QUIT
SCRIPT
timeout 200 "$drav" /COM=@fresh >fresh_out.txt 2>fresh_err.txt </dev/null
echo "$?" > fresh_status.txt

python3 - "$root" <<'PY'
import sys
from frame_files import check_calibrated
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

h, distance = check_calibrated(root, 515.2, 508.4, 6.0 + 0.18, failures)

log = open(root + "/calibrate.log", encoding="latin-1").read().splitlines()
rings = [l for l in log if l.startswith("!> Ring sectors:       ")]
print("\n".join(rings))
check(len(rings) >= 3, "%d ring lines in the statistics" % len(rings))
for l in rings:
    check(" deg:" in l and " used; left out" in l and " no peak," in l and " faint," in l and " off the ring" in l,
          "ring line %r" % l)

# Without the profile: one prompt naming it and how to make one, then the
# command's error ends the script.
out = open(root + "/fresh_out.txt", encoding="latin-1").read() + open(root + "/fresh_err.txt", encoding="latin-1").read()
status = open(root + "/fresh_status.txt").read().strip()
prompts = out.count("No DRAV$SYSTEM:profile.pro: use PEAKS /PROFILE /NEW--Press ENTER")
check(prompts == 1, "%d prompts naming the profile, not 1" % prompts)
check("profile fitting error" not in out, "a message per sector")
check("Insufficent" not in out, "the run went on after the profile message")
check(status == "1", "exit status %s after the failed CALIBRATE, not 1" % status)

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    print("\n".join(l for l in log if l.startswith("!")))
    print(out[-3000:])
    print(open(root + "/calibrate_out.txt", encoding="latin-1").read()[-3000:])
    sys.exit(1)
print("PASS")
PY
