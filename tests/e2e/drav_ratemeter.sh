#!/usr/bin/env bash
# Runs the real program unattended on the simulated instrument: DETECTOR
# /FE and /YVSX, then two
# RATEMETER runs, the first with the shutter opened, with the log and the
# script recording on.  Checks the recorded lines and the logged counts.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

cat > world.sim <<'SIM'
holder = 9 11 9 11 agbeh
SIM
cat > rate.slm <<'SCRIPT'
LOGFILE /NEW log.txt
LOGFILE /SCRNEW rec.slm
DETECTOR /FE
DETECTOR /YVSX
RATEMETER 2 /RESET=0.5 /SHUTTER
RATEMETER 1 /RESET=0.5
QUIT
SCRIPT

export DRAV_SIM_SETTINGS="$root/world.sim"
e2e_run_script rate 120 </dev/null

python3 - "$root" <<'PY' || exit 1
import sys
root = sys.argv[1]
failures = []
rec = [l.rstrip() for l in open(root + "/rec.slm", errors="replace")]
rate = [l for l in rec if l.startswith("RATEMETER ")]
for want in ("DETECTOR /FE", "DETECTOR /YVSX"):
    if want not in rec:
        failures.append("%s not recorded: %r" % (want, rec))
if len(rate) != 2:
    failures.append("recorded RATEMETER lines: %r" % rec)
log = [l.rstrip() for l in open(root + "/log.txt", errors="replace")]
if sum(1 for l in log if l.startswith("!> RATEMETER Statistics:")) != 2:
    failures.append("statistics lines: %r" % log)
counts = [int(l.split(":")[1]) for l in log if l.startswith("!> Ratemeter counts:")]
# 2 s in 0.5 s read-outs: three logged (the last ends the loop); 1 s: one.
if len(counts) != 4:
    failures.append("count lines: %r" % log)
else:
    opened, closed = counts[:3], counts[3]
    if min(opened) <= 10 * max(closed, 1):
        failures.append("open %r against closed %r" % (opened, closed))
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY

