#!/usr/bin/env bash
# Runs the real program twice on the simulated instrument (X and Y installed
# after start-up's probe).  Run 1 sets the software limits, the speeds and the
# observed positions, toggles the shutter twice and the attenuator once, with
# the log and the script recording on; the recording and the log must hold
# the commands.  Run 2 starts from the configuration run 1 saved: a drive
# beyond the stored X limit is refused, one inside it (but beyond the
# built-in 20.4) succeeds.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

cat > one.slm <<'SCRIPT'
LOGFILE /NEW one._lg N
LOGFILE /SCRNEW rec.slm N
GONIOMETER /LIMITS 30 2 25 2
GONIOMETER /SPEEDS 80 70
GONIOMETER /UPDATE 4.5 3.5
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
for want, count in (("GONIOMETER /LIMITS 30 2 25 2", 1), ("GONIOMETER /SPEEDS 80 70", 1),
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

cat > two.slm <<'SCRIPT'
#ON ERR CONTINUE
LOGFILE /NEW two._lg N
GONIOMETER /DRIVE 35 5
ECHO @5 /OUT=pos.txt
GONIOMETER /DRIVE 25 5
ECHO @5 /OUT=pos.txt /APPEND
EXIT
SCRIPT
e2e_run_script two 120

got="$(tr -s ' ' < pos.txt 2>/dev/null | sed 's/^ //')"
if [[ "$got" == "35.000"* || "$(sed -n 2p <<<"$got")" != "25.000" ]]; then
    echo "FAIL: positions after the drives:"
    cat pos.txt
    exit 1
fi
if ! grep -rq "software limits" "$root" --include=two._lg; then
    echo "FAIL: the log does not name the refused drive"
    find "$root" -name two._lg -exec cat {} \;
    exit 1
fi
echo "goniometer end-to-end check passed"
