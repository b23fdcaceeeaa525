#!/usr/bin/env bash
# Runs the real program unattended on the simulated instrument with the
# service options on: DETECTOR /FE, then DETECTOR /ADD (a collection through
# the temporary linear flood table with its bar-graph profile), with the
# script recording on; then a second run with the PDC set to manual, where
# DETECTOR /CU fails with the library's text and the script goes on.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

cat > world.sim <<'SIM'
holder = 9 11 9 11 agbeh
time_scale = 20
SIM
cat > det.slm <<'SCRIPT'
LOGFILE /NEW log.txt
LOGFILE /SCRNEW rec.slm
DETECTOR /FE
DETECTOR /ADD 2 /CLEAR /SHUTTER /BARTIME=1
QUIT
SCRIPT

export DRAV_SIM_SETTINGS="$root/world.sim"
e2e_own_system
TEKO_SERVICE=1 e2e_run_script det 120 </dev/null

python3 - "$root" <<'PY' || exit 1
import sys
root = sys.argv[1]
failures = []
rec = [l.rstrip() for l in open(root + "/rec.slm", errors="replace")]
if "DETECTOR /FE" not in rec:
    failures.append("DETECTOR /FE not recorded")
add = [l for l in rec if l.startswith("DETECTOR /ADD ")]
if len(add) != 1:
    failures.append("recorded DETECTOR /ADD lines")
elif "/SLAM" in add[0].upper():
    failures.append("DETECTOR /ADD recorded with /SLAM")
if any(l.startswith("ADD ") for l in rec):
    failures.append("recorded as ADD")
try:
    bar = [l.rstrip("\r\n") for l in open(root + "/bargraph.dat", errors="replace")]
except OSError as e:
    bar = []
    failures.append("bargraph.dat: %r" % e)
if bar:
    if len(bar) != 523 or bar[0] != "!@!!Title Bar Graph":
        failures.append("bargraph.dat: %d lines, first %r" % (len(bar), bar[0]))
    elif sum(int(l.split(",")[1]) for l in bar[11:]) <= 0:
        failures.append("bargraph.dat: an empty profile")
for f in failures:
    print("FAIL:", f)
if failures:
    print("recording:", *rec, sep="\n  ")
sys.exit(1 if failures else 0)
PY

# The PDC set to manual: the set-up fails with the library's text, which the
# console trace and the log show; the script goes on to its end.
cat > man.slm <<'SCRIPT'
#ON ERR CONTINUE
LOGFILE /NEW manual.txt
DETECTOR /CU
ECHO went on /OUT=after.txt
QUIT
SCRIPT
DRAV_SIM_FAULT=pdc-manual TEKO_DBGLEVEL=1 e2e_run_script man 60 </dev/null
# (Its full stop gives way to the colon of the script's place after it.)
text="Can't set up PDC. It's set to MANUAL : man @ line   3"
for file in stdout.txt manual.txt; do
    if ! grep -qF -- "$text" "$file" 2>/dev/null; then
        echo "FAIL: $file does not hold the manual-PDC text"
        cat "$file" out.txt err.txt 2>/dev/null
        exit 1
    fi
done
# The library's text is the whole report: the line that carries it has no
# number for an unknown status.
if grep -hF -- "$text" stdout.txt manual.txt | grep -qF "Unknown Error Message"; then
    echo "FAIL: the report of the manual PDC carries an unknown-status text"
    grep -hF -- "$text" stdout.txt manual.txt
    exit 1
fi
if [[ "$(tr -d ' ' < after.txt 2>/dev/null)" != "wenton" ]]; then
    echo "FAIL: the script did not go on after the failure"
    exit 1
fi
