#!/usr/bin/env bash
# Three SCAN /SINGLERUN lines in one script, run unattended on the simulated
# instrument with a linear flood table at a short distance: the flood-field
# question is asked once for the whole script (its text goes to the standard
# error stream each time it is asked) and every SCAN collects its frame.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

cat > world.sim <<'SIM'
holder = 0 60 0 60 agbeh
time_scale = 20
SIM
{
    for run in 1 2 3; do
        echo "SCAN /SINGLERUN 1 /START=5 /WIDTH=2.5 /FIXED=3 /AXIS=X /SCANTIME=1 /NAME=fq /RUN=$run /FRAMENO=001 /TITLE=t /SAMPLE=s /DISPLAY=0"
    done
    echo "EXIT"
} > three.slm

export DRAV_SIM_SETTINGS="$root/world.sim"
e2e_own_system
e2e_run_script three 120 </dev/null

failures=()
asked=$(grep -c "no flood-field correction" err.txt)
[[ $asked -eq 1 ]] || failures+=("the flood-field question was asked $asked times")
for run in 1 2 3; do
    [[ -f fq_${run}_001.mfrm ]] || failures+=("fq_${run}_001.mfrm was not written")
done
e2e_report out.txt err.txt
