#!/usr/bin/env bash
# Runs the real program unattended: fits the peaks of a clean curve (PEAKS
# /AUTO) and saves them, loads a curve of flat counting noise on which the
# search finds nothing and asks to save the peaks again, clears the table
# and saves; then loads a low-count curve (background about 3 counts) and
# takes its baseline off (PEAKS /BASELINE), writing the curve after it.
# Checks: the first report carries the clean curve's title and its peaks;
# the save with the other curve in memory is refused naming both curves and
# writes nothing; after PEAKS /CLEAR the report carries the noise curve's
# title and no peaks; the baseline taken off the low-count curve is its
# mean background within the statistical error.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

python3 - <<'PY' || exit 1
import math, random
from curve_checks import write_peak_curve, write_plot_text
write_peak_curve("clean.plt", "clean", [(25.0, 800.0), (33.0, 1500.0), (44.0, 600.0)])
rng = random.Random(116)

def poisson(mu):
    limit, k, p = math.exp(-mu), 0, 1.0
    while True:
        p *= rng.random()
        if p < limit:
            return k
        k += 1

flat = ["%.4f %d" % (20.0 + 0.05 * i, poisson(3.3)) for i in range(640)]
write_plot_text("flatnoise.plt", "flatnoise", flat)
low = []
for i in range(640):
    x = 20.0 + 0.05 * i
    mu = 3.3 + sum(40.0 * math.exp(-0.5 * ((x - c) / 0.1) ** 2) for c in (27.0, 38.0, 47.0))
    low.append("%.4f %d" % (x, poisson(mu)))
write_plot_text("low.plt", "lowcount", low)
PY

cat > other.slm <<'SCRIPT'
#ON ERR CONTINUE
PEAKS /SIMULATE /GAUSSIAN 30
PEAKS /PROFILE /NEW prof.pro 28.0 28.5 31.5 32.0
PEAKS /LOAD clean.plt /RANGE=1 /QUADRANT=0
PEAKS /AUTO prof.pro 20.0 51.95 /PEAKSIG=5 /BKGDSIG=3
PEAKS /SAVE clean.pks /APPEND=N
PEAKS /LOAD flatnoise.plt /RANGE=1 /QUADRANT=0
PEAKS /AUTO prof.pro 20.0 51.95 /PEAKSIG=5 /BKGDSIG=3
PEAKS /SAVE x.pks /APPEND=N
PEAKS /CLEAR -1 /DATA_SAVE /TRACE_SAVE
PEAKS /SAVE cleared.pks /APPEND=N
PEAKS /LOAD low.plt /RANGE=1 /QUADRANT=0
PEAKS /BASELINE 10 0
INTEGRATE /WRITE $TITLE /FILENAME=lowbase /FORMAT=TRACEO /APPEND=N
QUIT
SCRIPT

# The refusals are errors: the run's status is not looked at.
timeout 180 "$drav" /COM=@other >out.txt 2>err.txt

python3 - "$root" <<'PY'
import math, os, re, sys
from curve_checks import finish, read_plot_text
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

def report(name):
    try:
        return open(root + "/" + name, errors="replace").read()
    except OSError as e:
        failures.append("%s: %r" % (name, e))
        return ""

clean = report("clean.pks")
check(re.search(r"^Title: +clean$", clean, re.M), "clean.pks: no clean title")
check("|  25.000" in clean, "clean.pks: no peak at 25")
check(not os.path.exists(root + "/x.pks"), "x.pks written with another curve's peaks")
out = open(root + "/out.txt", errors="replace").read() + open(root + "/err.txt", errors="replace").read()
check('"clean"' in out and '"flatnoise"' in out, "the refusal does not name both curves")
cleared = report("cleared.pks")
check(re.search(r"^Title: +flatnoise$", cleared, re.M), "cleared.pks: title")
check("|  25.000" not in cleared, "cleared.pks still holds the clean curve's peaks")

# The baseline: where the curve stood above it, before - after is the
# background taken off; away from the peaks it is the mean background 3.3
# within its statistical error (about 0.3 for a level from some 40 points).
before = read_plot_text(root, "low", failures)
after = read_plot_text(root, "lowbase", failures)
check(len(before) == 640 and len(after) == 640, "%d and %d points" % (len(before), len(after)))
taken = [b[1] - a[1] for b, a in zip(before, after)
         if a[1] > 0 and all(abs(b[0] - c) > 1.0 for c in (27.0, 38.0, 47.0))]
check(len(taken) > 100, "%d background points above the baseline" % len(taken))
if taken:
    mean = sum(taken) / len(taken)
    check(abs(mean - 3.3) < 0.6, "baseline taken off: mean %.3f, background 3.3" % mean)
finish(failures, out)
PY
