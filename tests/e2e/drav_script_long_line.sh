#!/usr/bin/env bash
# A script line of 100,000 characters runs nothing: the report names the
# script, the line and the limit, and the script's error action decides what
# follows (#ON ERR CONTINUE goes on with the next line; the default stops
# the script, which ends the unattended run with status 1).  Runs the real
# program unattended.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()
long="ECHO $(head -c 100000 /dev/zero | tr '\0' x)"

{
    echo '#ON ERR CONTINUE'
    echo "$long"
    echo 'ECHO "after" /OUT=after.txt'
    echo QUIT
} > goes.slm
e2e_run_script goes 120
e2e_expect_report 2 "Item too long: ECHO xxx"
e2e_expect_report 2 "(longer than 512 characters) : goes @ line   2"
[[ "$(cat after.txt 2>/dev/null)" == after ]] || failures+=("#ON ERR CONTINUE: the next line did not run")
mv err.txt err_goes.txt

{
    echo "$long"
    echo 'ECHO "after" /OUT=after_stop.txt'
    echo QUIT
} > stops.slm
timeout 120 "$drav" /COM=@stops >out.txt 2>err.txt
status=$?
[[ $status -eq 1 ]] || failures+=("the default error action: exit status $status, not 1")
e2e_expect_report 1 "(longer than 512 characters) : stops @ line   1"
[[ ! -e after_stop.txt ]] || failures+=("the default error action: the script went on")

e2e_report err_goes.txt err.txt
