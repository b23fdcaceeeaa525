#!/usr/bin/env bash
# CONFIGURE refusing what it cannot do, unattended: /READ of a file that is
# not there names the file and its cause, says that nothing was read and
# nothing changed (no "Using default parameters": none are used), ends the
# run with status 1 and changes no setting; a frame-number base other than
# 10 or 36, a frame size not in the form's list and a timeout that is no
# number are refused with what is allowed, and the configuration keeps its
# values.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()

run() {  # run SCRIPT: the run's status in $status
    env -u TEKO_ON -u TEKO_USERNAME -u TEKO_SERVICE timeout 60 "$drav" /COM=@"$1" >out.txt 2>err.txt
    status=$?
}

# A script stops at the failed read: its status is 1 and the next line
# never runs.
cat > missing.slm <<'SCRIPT'
CONFIGURE /EDIT /USER=Keeper
CONFIGURE /READ "nosuch"
ECHO after the read
QUIT
SCRIPT
run missing
[[ $status -eq 1 ]] || failures+=("CONFIGURE /READ of a missing file: exit status $status, not 1")
grep -qF "Using default parameters" err.txt &&
    failures+=("CONFIGURE /READ of a missing file: \"Using default parameters\" although none are")
grep -qF "nosuch._sc: not found: nothing read, no setting changed" err.txt ||
    failures+=("CONFIGURE /READ of a missing file: the file and its cause are not named")
grep -qF "after the read" out.txt err.txt && failures+=("the script went on after the failed read")
cp err.txt missing.err

# Going on after the failure: the settings written before and after the
# failed read are the same, the user included.
cat > same.slm <<'SCRIPT'
#ON ERR CONTINUE
CONFIGURE /EDIT /USER=Keeper
CONFIGURE /WRITE before
CONFIGURE /READ "nosuch"
CONFIGURE /EDIT /NUMBASE=12
CONFIGURE /EDIT /RUNBASE=20
CONFIGURE /EDIT /FRAMESIZE=700
CONFIGURE /EDIT /TIMEOUT=abc
CONFIGURE /WRITE after
CONFIGURE /EDIT /NUMBASE=36
CONFIGURE /WRITE base36
QUIT
SCRIPT
run same
cp err.txt same.err
for message in "nosuch._sc: not found: nothing read, no setting changed" \
    "Base of Frame # (/NUMBASE) 12: the allowed values are 10 and 36" \
    "Base of Run # (/RUNBASE) 20: the allowed values are 10 and 36" \
    "Framesize (/FRAMESIZE) 700: the allowed sizes are 512" \
    "Timeout (/TIMEOUT): \"abc\" is not a number"; do
    grep -qF "$message" err.txt || failures+=("no message '$message'")
done
python3 - <<'PY' || failures+=("a refused CONFIGURE changed the settings")
import sys
a = bytearray(open("before._sc", "rb").read())
b = bytearray(open("after._sc", "rb").read())
# The record naming the file written (record 3, text 1) differs.
for x in (a, b):
    x[3 * 4096 + 2:3 * 4096 + 82] = b" " * 80
user = a[3 * 4096 + 2 + 160:3 * 4096 + 2 + 240].decode("latin-1").rstrip()
sys.exit(0 if a == b and user == "Keeper" else 1)
PY
numbase=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read()[3 * 4096:4 * 4096]
print(d[2 + 12 * 80:2 + 13 * 80].decode("latin-1").strip())' base36._sc)
[[ "$numbase" == "36" ]] || failures+=("/NUMBASE=36 was not taken: '$numbase'")

e2e_report out.txt missing.err same.err
