#!/usr/bin/env bash
# Runs the real program on a script that asks for PEAKS /MANUAL before any
# curve is loaded, then simulates a Gaussian peak (PEAKS /SIMULATE), stores
# its lineshape (PEAKS /PROFILE /NEW), fits it (PEAKS /AUTO), saves the
# peaks, opens the manual editor and saves the peaks again.  The editor
# waits for the pointer, so the run breaks it (SIGINT, the break key) once
# it waits; the script goes on to QUIT.  Then checks that the editor without
# a curve reported "No curve in memory", that the broken editor left the
# fitted table as it was (every region holds its peak) and that the program
# ended normally.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

cat > manual.slm <<'SCRIPT'
#ON ERR CONTINUE
LOGFILE /NEW manual.log
PEAKS /MANUAL
PEAKS /SIMULATE /GAUSSIAN 30
PEAKS /PROFILE /NEW prof.pro 28.0 28.5 31.5 32.0
PEAKS /AUTO prof.pro 20.0 40.0 /PEAKSIG=5 /BKGDSIG=3
PEAKS /SAVE before.pks /APPEND=N
ECHO editor /OUT=editor.txt
PEAKS /MANUAL
ECHO after /OUT=after.txt
PEAKS /SAVE after.pks /APPEND=N
QUIT
SCRIPT

e2e_start_script manual 120
for _ in $(seq 1 900); do
    [[ -e editor.txt ]] && break
    kill -0 "$e2e_pid" 2>/dev/null || break
    sleep 0.1
done
# One break a second (timeout hands it on to the program) until the script
# has gone past the editor.
for _ in $(seq 1 30); do
    sleep 1
    [[ -e after.txt ]] && break
    kill -INT "$e2e_pid" 2>/dev/null || break
done
e2e_wait_script

python3 - "$root" <<'PY'
import sys
root = sys.argv[1]
failures = []

def check(cond, what):
    if not cond:
        failures.append(what)

def tables(name):
    """The peak and region lines of a report ("|" in column 1)."""
    try:
        lines = open(root + "/" + name, errors="replace").read().splitlines()
    except OSError as e:
        failures.append("%s: %r" % (name, e))
        return [], []
    peaks, regions, table = [], [], 0
    for l in lines:
        if l.startswith("Table 1"):
            table = 1
        elif l.startswith("Table 2"):
            table = 2
        elif l.startswith("|") and l[1:9].strip():
            try:
                if table == 1 and len(l) >= 79:
                    peaks.append((float(l[12:20]), l.rstrip()))
                elif table == 2 and len(l) >= 49:
                    regions.append((float(l[1:9]), float(l[28:36]), l.rstrip()))
            except ValueError:
                pass
    return peaks, regions

check(__import__("os").path.exists(root + "/after.txt"), "the script did not go past the editor")
peaks, regions = tables("before.pks")
kept_peaks, kept_regions = tables("after.pks")
check(peaks, "no peak fitted before the editor")
check(kept_peaks == peaks, "the editor changed the peaks: %r -> %r" % (peaks, kept_peaks))
check(kept_regions == regions, "the editor changed the regions: %r -> %r" % (regions, kept_regions))
for lo, hi, _ in kept_regions:
    check(any(lo < p < hi for p, _ in kept_peaks), "region %r .. %r holds no peak" % (lo, hi))
log = open(root + "/manual.log", errors="replace").read()
out = open(root + "/out.txt", errors="replace").read()
check("No curve in memory" in log + out, "the editor without a curve did not say so")

for f in failures:
    print("FAIL:", f)
if failures:
    print(open(root + "/out.txt", errors="replace").read())
sys.exit(1 if failures else 0)
PY
