#!/usr/bin/env bash
# Runs the real program unattended on a script (/COM=@name) that uses
# variables, #IF, #WHILE, ECHO /OUT and WAIT and ends with QUIT, and checks
# the file the script wrote.  Argument: the program binary.
set -u
drav="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# The project database of the run lives here.
export DRAV_PROJECT="$root/projects.txt"
cd "$root" || exit 1
cat > demo.slm <<'SCRIPT'
#LET %I = 0
ECHO start /OUT=out.txt
#WHILE (%I < 3)
  #INC %I
  #IF (%I = 2)
    ECHO two /OUT=out.txt /APPEND
  #ELSE
    ECHO pass '%I' /OUT=out.txt /APPEND
  #ENDIF
#WEND
#LET %R = 7 / 2.
ECHO '%R' /OUT=out.txt /APPEND
WAIT 0.2
QUIT
SCRIPT
env -u TEKO_DBGLEVEL -u DRAV_SIM_FAULT timeout 60 "$drav" /COM=@demo >/dev/null 2>err.txt
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: exit status $status"
    cat err.txt
    exit 1
fi
expected=$'start\npass 1\ntwo\npass 3\n3.5000000'
if [[ "$(cat out.txt 2>/dev/null)" != "$expected" ]]; then
    echo "FAIL: out.txt is:"
    cat out.txt
    exit 1
fi
echo "script end-to-end check passed"
