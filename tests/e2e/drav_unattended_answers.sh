#!/usr/bin/env bash
# Unattended runs of commands that would wait for an answer nobody can give:
# a bare WAIT, SYSTEM with no command, LOGFILE /NEW with no name, a user
# task missing its second parameter, a verb with no option (its menu), a
# list editor, and a script line that uses a parameter its call did not
# give.  Each fails in words ("... no one to answer in an unattended run",
# "%1 is not given"), never "Interrupted by user", the script stops there
# (no later line runs), and the run ends with status 1.  The same script
# called with its parameter runs the line, and a parameter given blank
# ("") leaves the items after it in place.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()
fail() { failures+=("$*"); }

mkdir -p "$root/tasks_sys"
printf '[3]\nmenu "Run B"\nslam "ECHO"\nparm "Run" "Run name"\nparm "Note" "A note"\n' \
    > "$root/tasks_sys/usertask.ini"
export DRAV_SYSDATA="$root/tasks_sys/"

# check NAME LINE WORDS: a script of LINE then a marker line, run unattended.
check() {
    local name="$1" line="$2" words="$3"
    printf '%s\nECHO after /OUT=after_%s.txt\n' "$line" "$name" > "$name.slm"
    timeout 60 "$drav" /COM=@"$name" </dev/null >"$name.out" 2>"$name.err"
    local status=$?
    [[ $status -eq 1 ]] || fail "$line: exit status $status; $(cat "$name.err")"
    grep -qF -- "$words" "$name.err" || fail "$line: no \"$words\": $(cat "$name.err")"
    grep -q "Interrupted by user" "$name.err" && fail "$line: said \"Interrupted by user\""
    [[ -e "after_$name.txt" ]] && fail "$line: the next line ran"
}

check wait 'WAIT' 'WAIT needs its delay seconds (parameter 1): no one to answer in an unattended run'
check system 'SYSTEM' 'SYSTEM needs its '
check logfile 'LOGFILE /NEW' 'LOGFILE needs its '
check user 'USER 3 runB' 'USER needs its note (parameter 3): no one to answer in an unattended run'
check flood 'FLOOD' 'FLOOD needs one of its options (/NEW, /LOAD'
check task 'USER' 'USER needs its task number (parameter 1): no one to answer in an unattended run'
check limits 'GONIOMETER /LIMITS' 'GONIOMETER needs its X-limit (mm) (parameter 2): no one to answer in an unattended run'
# Without the user-task file, the folder it was looked for in is said.
DRAV_SYSDATA="$root/" check notask 'USER 3 runB' "UserTask 3: usertask.ini not found in $root/ : notask @ line"
check runs 'SCAN /EDITRUNS' ': no one to answer in an unattended run'

# A line that uses a parameter its call did not give.
printf 'ECHO pct %%1 /OUT=a.txt\nECHO after /OUT=after_param.txt\n' > pct.slm
timeout 60 "$drav" /COM=@pct </dev/null >pct.out 2>pct.err
status=$?
[[ $status -eq 1 ]] || fail "ECHO pct %1 without %1: exit status $status; $(cat pct.err)"
grep -q '%1 is not given: the call of this script has no parameter 1 : pct @ line *1$' pct.err ||
    fail "ECHO pct %1 without %1: not said: $(cat pct.err)"
[[ -e a.txt || -e after_param.txt ]] && fail "ECHO pct %1 without %1: a line ran"
timeout 60 "$drav" '/COM=@pct 42' </dev/null >pct.out 2>pct.err ||
    fail "ECHO pct %1 with 42: exit status $?; $(cat pct.err)"
[[ "$(cat a.txt 2>/dev/null)" == "pct 42" ]] || fail "ECHO pct %1 with 42 wrote \"$(cat a.txt 2>/dev/null)\""
rm -f a.txt
printf '@pct ""\n' > blank.slm
timeout 60 "$drav" /COM=@blank </dev/null >blank.out 2>blank.err ||
    fail "@pct \"\": exit status $?; $(cat blank.err)"
[[ "$(cat a.txt 2>/dev/null)" == "pct" ]] || fail "@pct \"\": a.txt holds \"$(cat a.txt 2>/dev/null)\""

e2e_report
