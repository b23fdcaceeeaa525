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
# its sectors used and left out.  Then CALIBRATE /MININT=99 from the first ring
# alone (20.5 pixels from the beam): the truth within three of the errors it
# states, and the warning that names the ring and the minimum that takes
# more rings, in the log and on the status line.  Then, in a system folder without the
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
CALIBRATE agbeh /AUTO=Y /MININT=99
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
import math, re, sys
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

# The first ring alone: the truth within three stated errors, and the
# warning naming the ring and what takes more rings.
blocks = "\n".join(log).split("!> CALIBRATE Statistics:")
check(len(blocks) == 3, "%d statistics blocks, not 2" % (len(blocks) - 1))
one = blocks[-1]
m = re.search(r"Detector distance:\s+(\S+)", one)
c = re.search(r"Detector center:\s+(\S+)\s+(\S+)", one)
u = re.search(r"Uncertainty:\s+centre (\S+) px, distance (\S+) %", one)
if m and c and u:
    cm, x, y = float(m.group(1)), float(c.group(1)), float(c.group(2))
    ce, de = float(u.group(1)), float(u.group(2))
    print("one ring: %.3f cm +- %.3f %%, centre %.3f %.3f +- %.3f px" % (cm, de, x, y, ce))
    check(abs(cm - 6.18) / 6.18 * 100 <= 3 * de, "one ring: %.3f cm, not 6.18 within 3 x %.3f %%" % (cm, de))
    check(math.hypot(x - 515.2, y - (1023 - 508.4)) <= 3 * ce,
          "one ring: centre %.3f %.3f, not 515.2 %.1f within 3 x %.3f px" % (x, y, 1023 - 508.4, ce))
else:
    check(False, "one ring: no distance, centre or uncertainty in %r" % one)
check(re.search(r"!> WARNING:            one ring, d 58\.380 A at 20\.\d px: too small a ring to give the "
                r"distance better than 0\.1\d %", one) is not None, "one ring: no warning naming the ring")
check("!>                     /MININT=43 takes 2 rings" in one, "one ring: no line with what takes more rings")
# The status line, as the log keeps it.
check(re.search(r"WARNING: one ring of 20\.\d px: centre \+-\S+ px, distance \+-\S+ %; /MININT=43$", one,
                re.M) is not None, "one ring: no warning on the status line")

# Without the profile: one prompt naming it and how to make one, then the
# command's error ends the script.
out = open(root + "/fresh_out.txt", encoding="latin-1").read() + open(root + "/fresh_err.txt", encoding="latin-1").read()
status = open(root + "/fresh_status.txt").read().strip()
prompts = out.count("No DRAV$SYSTEM:profile.pro: use PEAKS /PROFILE /NEW--Press ENTER")
check(prompts == 1, "%d prompts naming the profile, not 1" % prompts)
check("profile fitting error" not in out, "a message per sector")
check("Insufficient" not in out, "the run went on after the profile message")
check(status == "1", "exit status %s after the failed CALIBRATE, not 1" % status)

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    print("\n".join(l for l in log if l.startswith("!")))
    print(out[-3000:])
    print(open(root + "/calibrate_out.txt", encoding="latin-1").read()[-3000:])
    sys.exit(1)
print("PASS")
PY
