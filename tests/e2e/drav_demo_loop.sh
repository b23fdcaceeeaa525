#!/usr/bin/env bash
# The User menu's Demo loop (USER 1, Ctrl+F1) runs the demonstration script
# shipped with the program: its collections on the simulated instrument,
# then the run ends.  A second run is stopped by the break key (Ctrl+C, as
# the console delivers it) during its first collection and ends without
# the other two.  Runs the real program unattended.  Argument: the program
# binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()

start=$(date +%s)
timeout 90 "$drav" "/COM=USER 1" >out.txt 2>err.txt
status=$?
whole=$(( $(date +%s) - start ))
[[ $status -eq 0 ]] || failures+=("the demo loop ended with status $status")
grep -q "ERROR_PATH_NOT_FOUND\|not found" err.txt && failures+=("the demo script was not found")
(( whole >= 14 )) || failures+=("the demo loop took ${whole} s: not its three collections of 5 s")

start=$(date +%s)
timeout 90 "$drav" "/COM=USER 1" >out_stop.txt 2>err_stop.txt &
pid=$!
sleep 3
kill -INT "$pid"
wait "$pid"
stopped=$(( $(date +%s) - start ))
(( stopped < 10 )) || failures+=("the break key did not stop the demo loop (${stopped} s)")
e2e_report out.txt err.txt out_stop.txt err_stop.txt
