#!/usr/bin/env bash
# Script calls and start-up as a user meets them, unattended:
#   - a script call refuses a qualifier as a verb refuses an unknown one
#     ("BOGUS: Unrecognized qualifier", status 1), also the rest of an
#     unquoted path (@par data/run1); a path in double quotes is one
#     parameter;
#   - a script named on the command line with its folder (/COM=@sub/outer,
#     also written @"sub/outer") is found beneath the folder the program
#     was started in, although the program works in its project's;
#   - an unknown switch is refused before any command, named, status 1;
#   - SYSTEM names a command that ends with an exit code other than 0;
#   - LOGFILE /NEW into a folder that is not there names the folder;
#   - HELP /USERSGUIDE without its document says so and where it looked;
#   - #INC wrapping 9 -> 0 is said in the log.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
e2e_own_system

failures=()

# run NAME [ARGUMENT...]: the program with the arguments given, or on
# NAME.slm; its status in $status, its standard error in NAME.err.
run() {
    local name="$1"
    shift
    (($#)) || set -- /COM=@"$name"
    timeout 60 "$drav" "$@" </dev/null >"$name.out" 2>"$name.err"
    status=$?
}

printf 'ECHO "%%1" /OUT="%s/par.txt"\n' "$root" > par.slm

# 1. Qualifiers on a script call.
printf '@par x /BOGUS\n' > bogus.slm
run bogus
[[ $status -eq 1 ]] || failures+=("@par x /BOGUS: exit status $status")
grep -q "BOGUS: Unrecognized qualifier" bogus.err || failures+=("@par x /BOGUS: $(cat bogus.err)")
[[ ! -e par.txt ]] || failures+=("@par x /BOGUS ran par.slm")

printf '@par data/run1\n' > path.slm
run path
[[ $status -eq 1 ]] || failures+=("@par data/run1: exit status $status")
grep -q "run1: Unrecognized qualifier" path.err || failures+=("@par data/run1: $(cat path.err)")
[[ ! -e par.txt ]] || failures+=("@par data/run1 ran par.slm with: $(cat par.txt)")

printf '@par "data/run1"\n' > quoted.slm
run quoted
[[ $status -eq 0 ]] || failures+=("@par \"data/run1\": exit status $status; $(cat quoted.err)")
[[ "$(cat par.txt 2>/dev/null)" == "data/run1" ]] ||
    failures+=("@par \"data/run1\": %1 is: $(cat par.txt 2>/dev/null)")

# 2. A script path with its folder on the command line, started in the
# folder that holds sub/.
mkdir -p start/sub
printf '@inner\nECHO outer /OUT="%s/sub.txt" /APPEND\n' "$root" > start/sub/outer.slm
printf 'ECHO inner /OUT="%s/sub.txt"\n' "$root" > start/sub/inner.slm
for form in '@sub/outer' '@"sub/outer"'; do
    rm -f sub.txt
    (cd start && run sub "/COM=$form" && echo "$status" > ../sub.status)
    [[ "$(cat sub.status)" == 0 ]] || failures+=("/COM=$form: exit status $(cat sub.status); $(cat start/sub.err)")
    [[ "$(cat sub.txt 2>/dev/null)" == $'inner\nouter' ]] ||
        failures+=("/COM=$form: sub.txt is: $(cat sub.txt 2>/dev/null)")
done

# 3. An unknown switch.
printf 'ECHO ran /OUT="%s/ran.txt"\n' "$root" > s.slm
run s /BOGUS /COM=@s
[[ $status -eq 1 ]] || failures+=("/BOGUS: exit status $status")
[[ ! -e ran.txt ]] || failures+=("/BOGUS: a command ran")
grep -q "Unknown switch /BOGUS" s.err || failures+=("/BOGUS: $(cat s.err)")
run s /NODI /NODE /COM=@s
[[ $status -eq 0 && -e ran.txt ]] || failures+=("/NODI /NODE: exit status $status; $(cat s.err)")

# 4. SYSTEM: a failing command is named with its exit code; one that ends
# well runs on to the next line.
printf 'SYSTEM "touch system_ran"\nSYSTEM "exit 3"\nECHO after /OUT=after.txt\n' > system.slm
run system
[[ $status -eq 1 ]] || failures+=("SYSTEM \"exit 3\": exit status $status")
[[ -e system_ran ]] || failures+=("SYSTEM \"touch system_ran\" did not run")
grep -q 'Command "exit 3" ended with exit code 3' system.err ||
    failures+=("SYSTEM \"exit 3\": $(cat system.err)")
[[ ! -e after.txt ]] || failures+=("SYSTEM \"exit 3\": the script went on")

# 5. LOGFILE /NEW into a folder that is not there.
printf 'LOGFILE /NEW "%s/nosuch/deeper/run.log"\n' "$root" > logfile.slm
run logfile
[[ $status -eq 1 ]] || failures+=("LOGFILE /NEW: exit status $status")
grep -q "Folder $root/nosuch does not exist" logfile.err || failures+=("LOGFILE /NEW: $(cat logfile.err)")

# 6. HELP /USERSGUIDE without its document.
rm -f "$root/system/dravuse."*
printf 'HELP /USERSGUIDE\n' > guide.slm
run guide
grep -q "User's guide not found: looked for $root/system/dravuse.wnt, .pdf, .hlp" guide.err ||
    failures+=("HELP /USERSGUIDE: $(cat guide.err)")

# 7. #INC wrapping.
cat > count.slm <<SCRIPT
LOGFILE /NEW "$root/count.log"
#LET %A = 9
#INC %A
ECHO "%A" /OUT="$root/count.txt"
SCRIPT
run count
[[ $status -eq 0 ]] || failures+=("#INC: exit status $status; $(cat count.err)")
[[ "$(cat count.txt 2>/dev/null)" == "0" ]] || failures+=("#INC: %A is $(cat count.txt 2>/dev/null)")
grep -q "#INC %A wrapped 9 -> 0: start from 00 to count past 9" count.log ||
    failures+=("#INC: the wrap is not in the log: $(cat count.log 2>/dev/null)")

# 8. The system data folder named SYSDATA in the environment: a call finds
# the script there, by name and as SYSDATA:name.
mkdir -p sd
printf 'ECHO sd %%1 /OUT="%s/sd.txt" /APPEND\n' "$root" > sd/sdtest.slm
printf '@sdtest 1\n@SYSDATA:sdtest 2\n' > sdcall.slm
SYSDATA="$root/sd" run sdcall
[[ $status -eq 0 ]] || failures+=("SYSDATA: exit status $status; $(cat sdcall.err)")
[[ "$(cat sd.txt 2>/dev/null)" == $'sd 1\nsd 2' ]] || failures+=("SYSDATA: sd.txt is: $(cat sd.txt 2>/dev/null); $(cat sdcall.err)")

e2e_report
