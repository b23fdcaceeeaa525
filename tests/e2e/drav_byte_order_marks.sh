#!/usr/bin/env bash
# Text files saved with a UTF-8 byte-order mark read as they show, through
# the real program: a script and the script it calls, the user-task file
# (whose sections [99] and [13], which belong to no task, stand before [3]:
# they are said with their lines and task 3 still runs), the simulator's
# settings, the project database and the target list written by a first
# run, and a plot-text curve.  Every line of the scripts must run, nothing
# may be set aside as damaged, and the curve must plot.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
bom=$'\xEF\xBB\xBF'
e2e_own_system

# A first run writes the project database and the target list.
printf 'CONFIGURE /WRITE drav\nQUIT\n' > first.slm
e2e_run_script first 60 </dev/null
for file in projects.txt targets.txt; do
    [[ -f $file ]] || { echo "FAIL: the first run wrote no $file"; exit 1; }
    printf '%s' "$bom" | cat - "$file" > marked && mv marked "$file"
done

mkdir -p sys
cp -r "$e2e_helpers/../../data/sysdata/." sys/ 2>/dev/null
export DRAV_SYSDATA="$root/sys/"
printf '%s[99]\nslam "ECHO ninetynine /OUT=99.txt"\n[13]\nmenu "Thirteen"\n[3]\nmenu "&Three"\nslam "ECHO three /OUT=three.txt"\n' \
    "$bom" > sys/usertask.ini
printf '%stime_scale = 20\n' "$bom" > world.sim
export DRAV_SIM_SETTINGS="$root/world.sim"

python3 - <<'PY' || exit 1
from curve_checks import write_plot_text
write_plot_text("curve.plt", "Marked", ["%.2f %.1f" % (1 + 0.01 * i, 100 + i) for i in range(200)])
PY
printf '%s' "$bom" | cat - curve.plt > marked && mv marked curve.plt

printf '%sECHO first /OUT=first.txt\n@called\nUSER 3\n' "$bom" > marked.slm
printf '%sECHO called /OUT=called.txt\nPLOTS /PLOT curve.plt /RANGE=1 /QUADRANT=0\nECHO plotted /OUT=plotted.txt\n' \
    "$bom" > called.slm
e2e_run_script marked 60 </dev/null

failures=()
for file in first called plotted three; do
    [[ -f $file.txt ]] || failures+=("$file.txt was not written")
done
[[ -e 99.txt ]] && failures+=("the section [99] ran as task 3")
for said in "usertask.ini line 1: section [99] is no user task (1 to 12)" \
    "usertask.ini line 3: section [13] is no user task (1 to 12)"; do
    grep -qF -- "$said" err.txt || failures+=("'$said' not said")
done
ls ./*.damaged* >/dev/null 2>&1 && failures+=("set aside as damaged: $(ls ./*.damaged*)")
grep -qi 'target list' err.txt && failures+=("the target list was not read: $(grep -i 'target list' err.txt)")
grep -qi 'simulator' err.txt && failures+=("the simulator settings were not read: $(grep -i simulator err.txt)")
e2e_report out.txt err.txt
