#!/usr/bin/env bash
# Runs the real program unattended on a script that simulates a Gaussian
# peak and stores its lineshape, loads the noisy four-peak curve, fits it
# with the peaks' own width and saves the report twice into one file, then
# fits it with a tenth of that width; reads a report data set beyond the
# file's last, reads the report back and saves it again; asks for a
# pseudo-Voigt of Cauchy fraction 2; and plots a plot-text curve whose x are
# not evenly spaced.  Then checks that the fit with the right width says
# nothing of a misfit while the one with a tenth of it names, in the log and
# on the status line, the regions it does not describe (each true peak it
# misses lies in one of them); that the data set beyond the last is named
# with the count the file holds; that the report read and written again is
# the same line for line; that the fraction is refused with its range; and
# that the uneven curve is refused naming the line where its spacing
# breaks, leaving no export behind.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

python3 - <<'PY' || exit 1
import math, random
from curve_checks import write_peak_curve, write_plot_text
rng = random.Random(84)
peaks = [(25.0, 800.0), (33.0, 1500.0), (33.0 + 2 * 0.2818, 1000.0), (44.0, 600.0)]
write_peak_curve("curve.plt", "E2E peaks", peaks,
                 lambda mu: max(0, round(rng.gauss(mu, math.sqrt(mu)))))
write_plot_text("uneven.plt", "Uneven", ["5.00 100", "5.05 110", "5.20 120", "7.00 130"])
PY

cat > numbers.slm <<'SCRIPT'
#ON ERR CONTINUE
LOGFILE /NEW numbers.log
PEAKS /SIMULATE /GAUSSIAN 30
PEAKS /PROFILE /NEW prof.pro 28.0 28.5 31.5 32.0
PEAKS /LOAD curve.plt /RANGE=1 /QUADRANT=0
PEAKS /AUTO prof.pro 20.0 51.95 /PEAKSIG=5 /BKGDSIG=3 /FWHM=0.2818 /VERBOSE=Y
PEAKS /SAVE two.pks /APPEND=N
PEAKS /SAVE two.pks /APPEND=Y
PEAKS /AUTO prof.pro 20.0 51.95 /PEAKSIG=5 /BKGDSIG=3 /FWHM=0.03 /VERBOSE=Y
PEAKS /LOAD two.pks /RANGE=3
PEAKS /LOAD two.pks /RANGE=2
PEAKS /SAVE again.pks /APPEND=N
PEAKS /SIMULATE /PSEUDO 26.6 /FRACTION=2
PLOTS /PLOT uneven.plt /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /EXPORT uneven.txt
QUIT
SCRIPT

e2e_run_script numbers 120

python3 - "$root" <<'PY'
import os, re, sys
from curve_checks import finish
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

log = open(root + "/numbers.log", errors="replace").read().splitlines()
def part(start, end):
    a = next((k for k, l in enumerate(log) if start in l), None)
    b = next((k for k, l in enumerate(log) if end in l), len(log)) if end else len(log)
    check(a is not None, "the log lacks %r" % start)
    return log[a or 0:b]

# The log records each command with its values: the parts of the two fits
# and of what follows.
right = part("/FWHM=0.2818", "/FWHM=0.03")
tenth = part("/FWHM=0.03", "/RANGE=3")
rest = part("/RANGE=3", None)
said = "the fit does not describe the curve"
check(not any(said in l for l in right), "the fit with the peaks' width is said to miss the curve")
regions = []
for l in tenth:
    m = re.match(r"\*\*\*\*\* Region #\s*(\d+)\s+(\S+) -\s+(\S+): " + said, l)
    if m:
        regions.append((float(m.group(2)), float(m.group(3))))
check(regions, "the fit with a tenth of the width names no region it does not describe")
check(any("PEAKS:" in l and said + " in" in l for l in tenth),
      "the status line does not say that the fit does not describe the curve")
# Each true peak the table misses lies in a region named.
peaks = [float(l.split()[0]) for l in open(root + "/peaks.txt")]
heads = [k for k, l in enumerate(tenth) if "Peak# D-Spacing   2-Theta" in l]
found = []
for l in tenth[heads[-1] + 1:] if heads else []:
    m = re.match(r"\s+\d+\s+\S+\s+(-?\d+\.\d+)", l)
    if not m:
        break
    found.append(float(m.group(1)))
for p in peaks:
    if not any(abs(f - p) < 0.14 for f in found):
        check(any(a <= p <= b for a, b in regions), "peak %.3f missed in no region named %r" % (p, regions))

check(any("two.pks holds 2 reports; /RANGE=3 asked" in l for l in rest),
      "the data set beyond the last is not named with the count")
try:
    one = open(root + "/two.pks").read().splitlines()
    again = open(root + "/again.pks").read().splitlines()
    second = one[len(one) // 2:]
    check(len(second) == len(again), "the report read and written again has %d lines, not %d"
          % (len(again), len(second)))
    for k, (a, b) in enumerate(zip(second, again)):
        if k != 1:
            check(a == b, "report line %d: %r written again as %r" % (k + 1, a, b))
except OSError as e:
    failures.append("reports: %r" % e)
check(any("Cauchy fraction (/FRACTION): 2 given, allowed range is 0 to 1" in l for l in rest),
      "the Cauchy fraction 2 is not refused with its range")
check(any("uneven.plt: line 9: x 5.20 breaks the even spacing" in l for l in rest),
      "the uneven curve is not refused naming its line")
check(not os.path.exists(root + "/uneven.txt"), "the uneven curve was exported")
finish(failures, open(root + "/out.txt", errors="replace").read())
PY
