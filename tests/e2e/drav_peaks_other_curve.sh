#!/usr/bin/env bash
# Runs the real program unattended: fits the peaks of a clean curve (PEAKS
# /AUTO) and saves them, reads the same curve again and saves, loads a
# curve of flat counting noise on which the search finds nothing and asks
# to save the peaks again, clears the table and saves; searches a curve of
# one strong peak on low-count noise with a narrow width, so that the
# search meets more regions than it keeps; then loads a low-count curve
# (background about 3 counts) and takes its baseline off (PEAKS /BASELINE),
# writing the curve after it.  A second run, with nothing in memory, asks
# for a search and a save, then reads the first report and writes it again;
# loads the clean curve, its report and the noise curve and asks to save;
# reads the second report of a file of two.
# Checks: the first report carries the clean curve's title and its peaks,
# and the save after the same curve was read again writes the same report;
# the save with the other curve in memory is refused naming both curves and
# writes nothing, also when the peaks came from a report loaded for the
# clean curve; the file of two reports says which one it read; after PEAKS /CLEAR, and in the fresh run, the save is
# refused for want of peaks and writes nothing; the stopped search says
# where it stopped and its summary names the range it searched; the search
# without a curve says so; the report read and written again holds every
# line of the first but its "File:" line; the baseline taken off the
# low-count curve is its mean background within the statistical error.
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
# One strong narrow peak at 30 degrees on a background of 20 counts.
noisy = []
rng = random.Random(5)
for i in range(800):
    x = 20.0 + 0.025 * i
    mu = 20 + 2000 * math.exp(-0.5 * ((x - 30.0) / 0.03) ** 2)
    noisy.append("%.4f %d" % (x, max(0, round(rng.gauss(mu, math.sqrt(mu)))) if mu > 50 else poisson(mu)))
write_plot_text("noisy.plt", "noisy 0.28", noisy)
PY

cat > other.slm <<'SCRIPT'
#ON ERR CONTINUE
LOGFILE /NEW other.log
PEAKS /SIMULATE /GAUSSIAN 30
PEAKS /PROFILE /NEW prof.pro 28.0 28.5 31.5 32.0
PEAKS /LOAD clean.plt /RANGE=1 /QUADRANT=0
PEAKS /AUTO prof.pro 20.0 51.95 /PEAKSIG=5 /BKGDSIG=3
PEAKS /SAVE clean.pks /APPEND=N
PEAKS /LOAD clean.plt /RANGE=1 /QUADRANT=0
PEAKS /SAVE again.pks /APPEND=N
PEAKS /LOAD flatnoise.plt /RANGE=1 /QUADRANT=0
PEAKS /AUTO prof.pro 20.0 51.95 /PEAKSIG=5 /BKGDSIG=3
PEAKS /SAVE x.pks /APPEND=N
PEAKS /CLEAR -1 /DATA_SAVE /TRACE_SAVE
PEAKS /SAVE cleared.pks /APPEND=N
PEAKS /LOAD noisy.plt /RANGE=1 /QUADRANT=0
PEAKS /AUTO prof.pro 20 39.975 /FWHM=0.05 /PEAKSIG=1 /BKGDSIG=0.5
PEAKS /LOAD low.plt /RANGE=1 /QUADRANT=0
PEAKS /BASELINE 10 0
INTEGRATE /WRITE $TITLE /FILENAME=lowbase /FORMAT=TRACEO /APPEND=N
QUIT
SCRIPT

cat > fresh.slm <<'SCRIPT'
#ON ERR CONTINUE
LOGFILE /NEW fresh.log
PEAKS /AUTO prof.pro 20 39.975
PEAKS /SAVE none.pks /APPEND=N
PEAKS /LOAD clean.pks
PEAKS /SAVE rep3.pks /APPEND=N
PEAKS /LOAD clean.plt /RANGE=1 /QUADRANT=0
PEAKS /LOAD clean.pks
PEAKS /LOAD flatnoise.plt /RANGE=1 /QUADRANT=0
PEAKS /SAVE rep4.pks /APPEND=N
PEAKS /LOAD two.pks /RANGE=2
QUIT
SCRIPT

# The refusals are errors: the runs' status is not looked at.
timeout 180 "$drav" /COM=@other >out.txt 2>err.txt
# A file of two reports one after the other.
cat clean.pks clean.pks > two.pks 2>/dev/null
timeout 60 "$drav" /COM=@fresh >out2.txt 2>err2.txt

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

def same_but_file_line(a, b, what):
    la, lb = a.splitlines(), b.splitlines()
    check(len(la) > 20 and len(la) == len(lb), "%s: %d lines, %d before" % (what, len(lb), len(la)))
    for i, (x, y) in enumerate(zip(la, lb)):
        if i != 1:
            check(x == y, "%s line %d: %r, before %r" % (what, i + 1, y, x))

def said(text, line, words):
    hits = [l for l in text.splitlines() if re.search(r"@ line +%d$" % line, l)]
    check(hits and words in hits[0], "line %d: %r does not say %r" % (line, hits[:1], words))

clean = report("clean.pks")
check(re.search(r"^Title: +clean$", clean, re.M), "clean.pks: no clean title")
check("|  25.000" in clean, "clean.pks: no peak at 25")
same_but_file_line(clean, report("again.pks"), "again.pks (the same curve read again)")
check(not os.path.exists(root + "/x.pks"), "x.pks written with another curve's peaks")
err = open(root + "/err.txt", errors="replace").read()
out = open(root + "/out.txt", errors="replace").read() + err
check('"clean"' in out and '"flatnoise"' in out, "the refusal does not name both curves")
check(not os.path.exists(root + "/cleared.pks"), "cleared.pks written without peaks")
said(err, 14, "No peaks in memory to save")
# The stopped search: where and why, and the range it searched.
log = open(root + "/other.log", errors="replace").read()
stop = re.search(r"Search stopped at (\d+\.\d+) degrees \(region 51\)", log)
check(stop, "the stopped search does not say where it stopped")
summary = re.search(r"in \d+ regions from 20\.000 to (\d+\.\d+) degrees", log)
check(summary and stop and summary.group(1) == stop.group(1),
      "the summary does not name the range searched: %r" % (summary.group(0) if summary else None))
# The fresh run.
err2 = open(root + "/err2.txt", errors="replace").read()
said(err2, 3, "No curve in memory")
said(err2, 4, "No peaks in memory to save")
check(not os.path.exists(root + "/none.pks"), "none.pks written without peaks")
same_but_file_line(clean, report("rep3.pks"), "rep3.pks (read and written again)")
# A report loaded for the clean curve, then another curve: refused as peaks
# found on it would be.
check(not os.path.exists(root + "/rep4.pks"), "rep4.pks written: a report's peaks saved for another curve")
said(err2, 10, "The peaks are those of")
# The second report of a file of two: said which one was read.
fresh = open(root + "/fresh.log", errors="replace").read()
check(re.search(r"Read report 2 of 2 in two\.pks", fresh), "loading a file of two reports says nothing")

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
finish(failures, out, err2)
PY
