#!/usr/bin/env bash
# CONFIGURE /READ of a configuration file cut short fails with a text that
# names the file and says where it ends, and changes no setting (nor opens
# the log file the cut file names): CONFIGURE /WRITE before and after write
# the same records.  Then a damaged drav._sc at start is said to be damaged,
# the defaults are used, the damaged file is kept as drav._sc.damaged before
# EXIT writes a new one, and the run ends with status 1.  Runs the real program unattended
# (TEKO_ON=1: the script goes on after a failure).  Argument: the program
# binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1
export TEKO_ON=1
failures=()

# A configuration whose log file is on and named other._lg, cut short.
cat > one.slm <<'SCRIPT'
LOGFILE /NEW other._lg
CONFIGURE /WRITE full._sc
QUIT
SCRIPT
e2e_run_script one 60
rm -f other._lg
head -c 5000 full._sc > cut._sc

cat > two.slm <<'SCRIPT'
CONFIGURE /WRITE before._sc
CONFIGURE /READ cut._sc
CONFIGURE /WRITE after._sc
QUIT
SCRIPT
e2e_run_script two 60
grep -q "cut._sc is damaged (truncated at byte 5000): no setting changed" err.txt ||
    failures+=("CONFIGURE /READ: no text naming the cut file")
[[ -e other._lg ]] && failures+=("the cut file's log was opened")
# The records but the one naming the file written (record 3, text 1).
python3 - <<'PY' || failures+=("CONFIGURE /READ of a cut file changed settings")
import sys
a = bytearray(open("before._sc", "rb").read())
b = bytearray(open("after._sc", "rb").read())
for x in (a, b):
    x[3 * 4096 + 2:3 * 4096 + 82] = b" " * 80
sys.exit(0 if a == b else 1)
PY

# The project's own configuration file damaged before a start.
cp drav._sc own.copy
head -c 9000 own.copy > drav._sc
cp drav._sc damaged.copy
cat > three.slm <<'SCRIPT'
EXIT
SCRIPT
# The project cannot be used as it was: the unattended run ends with status 1.
timeout 60 "$drav" /COM=@three >out.txt 2>err.txt
status=$?
[[ $status -eq 1 ]] || failures+=("start with a damaged drav._sc: exit status $status, not 1")
grep -q "drav._sc is damaged (truncated at byte 9000): the defaults are used; the damaged file is kept as drav._sc.damaged" err.txt ||
    failures+=("start: no text saying drav._sc is damaged")
cmp -s damaged.copy drav._sc.damaged || failures+=("the damaged drav._sc was not kept")

e2e_report out.txt err.txt
