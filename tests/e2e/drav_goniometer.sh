#!/usr/bin/env bash
# Runs the real program three times on the simulated instrument (X, Y and
# the reference-sample wheel declared after start-up's probe).  Run 1 sets
# the software limits and the speeds of the three axes and the observed
# positions of X and Y alone (no form stops the script; the wheel keeps its
# position), toggles the shutter twice and the attenuator once, with the log
# and the script recording on; the recording and the log must hold the
# commands.  Run 2 starts from the configuration run 1 saved: a drive beyond
# the stored X limit is refused, one inside it (but beyond the built-in 20.4)
# succeeds and leaves the wheel alone, a third value drives the wheel, and a
# later X and Y drive leaves it there.  Run 3 collects TRANSMISSION's four
# frames with the glassy carbon brought into the beam by the wheel: the
# transmission found is the simulated sample's.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

cat > one.slm <<'SCRIPT'
LOGFILE /NEW one._lg
LOGFILE /SCRNEW rec.slm
GONIOMETER /LIMITS 30 2 25 2 350 0
GONIOMETER /SPEEDS 80 70 600
GONIOMETER /UPDATE 4.5 3.5
ECHO @5 /OUT=upd.txt
ECHO @8 /OUT=upd.txt /APPEND
SHUTTER
SHUTTER
GONIOMETER /ATTENUATOR
EXIT
SCRIPT
e2e_run_script one 120

python3 - "$root" <<'PY'
import glob, sys
root = sys.argv[1]
failures = []
def lines_of(name):
    found = glob.glob(root + "/**/" + name, recursive=True)
    if not found:
        failures.append("no file " + name)
        return []
    return [l.rstrip("\n").rstrip() for l in open(found[0], encoding="latin-1")]
rec = lines_of("rec.slm")
for want, count in (("GONIOMETER /LIMITS 30 2 25 2 350 0", 1), ("GONIOMETER /SPEEDS 80 70 600", 1),
                    ("GONIOMETER /SHUTTER", 2), ("GONIOMETER /ATTENUATOR", 1)):
    if rec.count(want) != count:
        failures.append("recording holds %r %d times, not %d" % (want, rec.count(want), count))
if any(l.startswith("GONIOMETER /UPDATE") for l in rec):
    failures.append("/UPDATE was recorded")
log = lines_of("one._lg")
blocks = 0
for i in range(len(log) - 2):
    if (log[i] == "!" + "=" * 52 and log[i + 1].startswith("!")
            and log[i + 2] in ("GONIOMETER /SHUTTER", "GONIOMETER /ATTENUATOR")):
        blocks += 1
if blocks != 3:
    failures.append("the log holds %d toggle blocks, not 3" % blocks)
if failures:
    print("FAIL:", *failures, sep="\n  ")
    print("recording:", *rec, sep="\n  ")
    print("log:", *log, sep="\n  ")
    sys.exit(1)
PY
[[ $? -eq 0 ]] || exit 1
if [[ "$(xargs < upd.txt 2>/dev/null)" != "4.500 0.000" ]]; then
    echo "FAIL: X and the wheel after GONIOMETER /UPDATE 4.5 3.5:"
    cat upd.txt
    exit 1
fi

cat > two.slm <<'SCRIPT'
#ON ERR CONTINUE
LOGFILE /NEW two._lg
GONIOMETER /DRIVE 35 5
ECHO @5 /OUT=pos.txt
GONIOMETER /DRIVE 25 5
ECHO @5 /OUT=pos.txt /APPEND
ECHO @8 /OUT=pos.txt /APPEND
GONIOMETER /DRIVE 25 5 5
ECHO @8 /OUT=pos.txt /APPEND
GONIOMETER /DRIVE 20 5
ECHO @5 /OUT=pos.txt /APPEND
ECHO @8 /OUT=pos.txt /APPEND
EXIT
SCRIPT
e2e_run_script two 120

# X refused at 35, then X 25 with the wheel at 0, the wheel at 5, X 20 with
# the wheel still at 5.
got="$(xargs < pos.txt 2>/dev/null)"
if [[ "$got" == "35.000"* || "${got#* }" != "25.000 0.000 5.000 20.000 5.000" ]]; then
    echo "FAIL: positions after the drives:"
    cat pos.txt
    exit 1
fi
if ! grep -rq "software limits" "$root" --include=two._lg; then
    echo "FAIL: the log does not name the refused drive"
    find "$root" -name two._lg -exec cat {} \;
    exit 1
fi

# Run 3: the wheel at 90 degrees puts the glassy carbon (transmission 0.5)
# behind the sample (0.7, at X = Y = 10) or the air (X = 50); at 0 it leaves
# the beam.  The clock runs 20 times faster.
cat > three.slm <<'SCRIPT'
LOGFILE /NEW three._lg
GONIOMETER /LIMITS 60 1 25 1 180 -10
GONIOMETER /SPEEDS 600 600 1000
GONIOMETER /DRIVE 10 10 90
ADD 2 /CLEAR /SHUTTER
SAVE gc_s
GONIOMETER /DRIVE 10 10 0
ADD 2 /CLEAR /SHUTTER
SAVE s
GONIOMETER /DRIVE 50 10 90
ADD 2 /CLEAR /SHUTTER
SAVE gc_bg
GONIOMETER /DRIVE 50 10 0
ADD 2 /CLEAR /SHUTTER
SAVE bg
TRANSMISSION gc_bg gc_s s bg /TRANSMISSION=0.5
EXIT
SCRIPT
DRAV_SIM_SETTINGS="$(dirname "${BASH_SOURCE[0]}")/../../data/sim/transmission.sim" \
    DRAV_SIM_TIME_SCALE=20 e2e_run_script three 120 </dev/null

python3 - "$root" <<'PY'
import glob, os, re, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []
for name, wheel in (("gc_s", 90.0), ("s", 0.0), ("gc_bg", 90.0), ("bg", 0.0)):
    path = os.path.join(root, name + ".mfrm")
    if not os.path.exists(path):
        failures.append("no frame " + name)
        continue
    h = read_frame(path)[0]
    aux = float(h["ENDING2"].split()[3])
    if abs(aux - wheel) > 0.01:
        failures.append("%s taken with the wheel at %g, not %g" % (name, aux, wheel))
logs = glob.glob(root + "/**/three._lg", recursive=True)
found = re.findall(r"!> Transmission Unk: +([0-9.]+)", open(logs[0], encoding="latin-1").read()) if logs else []
if len(found) != 1 or abs(float(found[0]) - 0.7) > 0.02:
    failures.append("transmission found %r, not 0.7" % found)
if failures:
    print("FAIL:", *failures, sep="\n  ")
    sys.exit(1)
PY
[[ $? -eq 0 ]] || exit 1
echo "goniometer end-to-end check passed"
