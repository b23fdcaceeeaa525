#!/usr/bin/env bash
# Settings read from another folder do not move where frames go: a frame is
# collected and SAVEd, the configuration written with CONFIGURE /WRITE into
# a folder "elsewhere" and read back from there with CONFIGURE /READ, and a
# second frame SAVEd.  Both frames must land in the project's folder, none
# in "elsewhere"; a second run in the same project then LOADs and SAVEs
# there.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
mkdir -p elsewhere

cat > world.sim <<'SIM'
holder = 9 11 9 11 agbeh
time_scale = 20
SIM
export DRAV_SIM_SETTINGS="$root/world.sim"
cat > read.slm <<SCRIPT
ADD 1 /CLEAR /SHUTTER /DISPLAY=0
SAVE before1
CONFIGURE /WRITE="$root/elsewhere/kept._sc"
CONFIGURE /READ="$root/elsewhere/kept._sc"
SAVE after1
EXIT
SCRIPT
cat > again.slm <<'SCRIPT'
LOAD after1
SAVE again1
QUIT
SCRIPT
e2e_own_system
e2e_run_script read 120 </dev/null
e2e_run_script again 60 </dev/null

failures=()
for frame in before1 after1 again1; do
    [[ -f "$root/$frame.mfrm" ]] || failures+=("$frame.mfrm is not in the project's folder")
    [[ -e "$root/elsewhere/$frame.mfrm" ]] && failures+=("$frame.mfrm went into elsewhere/")
done
e2e_report out.txt err.txt
