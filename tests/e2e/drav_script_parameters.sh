#!/usr/bin/env bash
# A script called without the parameter it uses: the command that needed it
# fails naming the parameter ("%1 is not given"), not as an interruption,
# and a call that gives it runs the command.  Runs the real program
# unattended (TEKO_ON=1: the script goes on after a failure).  Argument:
# the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1
export TEKO_ON=1
printf 'ECHO %%1 /OUT=echoed.txt\n' > inner.slm
cat > outer.slm <<'SCRIPT'
@inner
@inner given
QUIT
SCRIPT
timeout 60 "$drav" /COM=@outer >out.txt 2>err.txt
status=$?
failures=()
[[ $status -eq 124 ]] && failures+=("the run hung")
grep -q "%1 is not given.*inner @ line *1\$" err.txt || failures+=("no failure naming %1")
grep -q "Interrupted by user" err.txt && failures+=("reported as an interruption")
[[ "$(cat echoed.txt 2>/dev/null)" == "given" ]] || failures+=("the call with the parameter did not run")
e2e_report out.txt err.txt
