#!/usr/bin/env bash
# Runs the real program on the simulated instrument: a GONIOMETER /GENERATOR
# setting beyond the generator's range is refused and changes nothing, so
# the frame collected and saved next holds the generator's real 40 kV and
# 20 mA; a setting above the tube's power limit is taken with the current
# lowered, and the next frame holds what was set (50 kV, 40 mA).
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

# Silver behenate at the power-up stage position; the clock runs 20 times
# faster, so that the power-limit report's wait ends at once.
cat > world.sim <<'SIM'
holder = 9 11 9 11 agbeh
time_scale = 20
SIM
export DRAV_SIM_SETTINGS="$root/world.sim"
# The refused setting is an error; the script goes on after it.
export TEKO_ON=1

cat > gen.slm <<'SCRIPT'
GONIOMETER /GENERATOR 65 10
ADD 1 /CLEAR /SHUTTER
SAVE refused_1_001
GONIOMETER /GENERATOR 50 50
ADD 1 /CLEAR /SHUTTER
SAVE limited_1_001
QUIT
SCRIPT
e2e_own_system
e2e_run_script gen 120 </dev/null

python3 - "$root" <<'PY'
import struct, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []
for name, kv, ma in (("refused_1_001", 40.0, 20.0), ("limited_1_001", 50.0, 40.0)):
    try:
        h, rows, cols, values = read_frame("%s/%s.mfrm" % (root, name))
    except (OSError, KeyError, ValueError, struct.error) as e:
        print("FAIL: %s: %r" % (name, e))
        sys.exit(1)
    got = (float(h["SOURCEK"].split()[0]), float(h["SOURCEM"].split()[0]))
    if got != (kv, ma):
        failures.append("%s: SOURCEK %r SOURCEM %r, the generator holds %g kV %g mA"
                        % (name, h["SOURCEK"], h["SOURCEM"], kv, ma))
if failures:
    print("FAIL: " + "; ".join(failures))
    sys.exit(1)
print("generator header end-to-end check passed")
PY
