#!/usr/bin/env bash
# Runs the real program unattended on a script that simulates a Gaussian
# peak (PEAKS /SIMULATE) and stores its lineshape (PEAKS /PROFILE /NEW),
# loads a plot-text curve of close pairs of peaks of that shape (0.30, 0.35
# and 0.5 degrees apart, a little more than one FWHM and more) on a sloping
# background, and searches and fits them (PEAKS /AUTO with its initial FWHM).
# Then checks from the final peak table in the log that every true peak is
# found at its place with its area, and that nothing else of note is.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

# The curve (curve_checks.write_peak_curve): whole counts without noise;
# the simulated Gaussian has FWHM 0.2818.
python3 - <<'PY' || exit 1
from curve_checks import write_peak_curve
write_peak_curve("curve.plt", "E2E close peaks",
                 [(27.10, 3000.0), (27.45, 1500.0), (35.00, 2000.0), (35.30, 2000.0),
                  (43.00, 2400.0), (43.50, 1200.0)])
PY

cat > close.slm <<'SCRIPT'
LOGFILE /NEW close.log
PEAKS /SIMULATE /GAUSSIAN 30
PEAKS /PROFILE /NEW prof.pro 28.0 28.5 31.5 32.0
PEAKS /LOAD curve.plt /RANGE=1 /QUADRANT=0
PEAKS /AUTO prof.pro 20.0 51.95 /PEAKSIG=10 /BKGDSIG=3
QUIT
SCRIPT

e2e_run_script close 120

python3 - "$root" <<'PY'
import re, sys
from curve_checks import finish
root = sys.argv[1]
failures = []
truth = [tuple(map(float, l.split())) for l in open(root + "/peaks.txt")]
log = open(root + "/close.log", errors="replace").read().splitlines()

# The peak lines after the last table header: number, d, two-theta and its
# flag, intensity and its flag, FWHM and its flag.
line = re.compile(r"\s+\d+\s+\S+\s+(-?\d+\.\d+)[A-Z ]\s*(-?\d+\.\d+)[A-Z ]\s*(\d+\.\d+)")
heads = [k for k, l in enumerate(log) if "Peak# D-Spacing   2-Theta" in l]
found = []
if not heads:
    failures.append("the log holds no peak table")
else:
    for l in log[heads[-1] + 1:]:
        m = line.match(l)
        if not m:
            break
        found.append(tuple(float(v) for v in m.groups()))

# The report's intensity is the area in counts x degrees.
for c, a in truth:
    near = sorted(found, key=lambda p: abs(p[0] - c))
    if not near or abs(near[0][0] - c) > 0.003:
        failures.append("no peak within 0.003 of %.4f: %r" % (c, found))
        continue
    t, area, fwhm = near[0]
    if abs(area - a) > 0.03 * a:
        failures.append("peak %.4f: area %r, want %r" % (c, area, a))
if found:
    strongest = max(p[1] for p in found)
    for p in found:
        if not any(abs(p[0] - c) <= 0.003 for c, _ in truth) and p[1] > 0.03 * strongest:
            failures.append("extra peak %r" % (p,))
finish(failures, "\n".join(log), open(root + "/out.txt").read())
PY
