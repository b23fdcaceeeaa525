#!/usr/bin/env bash
# Damaged project databases and projects that cannot be used now, at start:
# no entry is ever lost, the reason is said in words, and the project can be
# opened again.  Rows: the last line cut, NUL bytes, a list far longer than
# the 33024 entries the program holds (a damaged database is kept whole as
# projects.txt.damaged and the entries that read stay), a directory in place
# of the last project's configuration file (put back afterwards), the last
# project's folder missing (a disk not mounted; the new project's folder
# already holds a configuration, which is taken back).  Runs the real
# program unattended.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
export DRAV_SCRIPTS="$root/scripts"
mkdir -p "$root/scripts" "$root/far"
cd "$root" || exit 1
failures=()

# run NAME SCRIPT-LINES...: one start with a script; its status in $status.
run() {
    local name="$1"
    shift
    printf '%s\n' "$@" QUIT > "scripts/$name.slm"
    timeout 120 "$drav" /COM=@"$name" </dev/null >out.txt 2>err.txt
    status=$?
}
said() { grep -qF -- "$1" err.txt || failures+=("$row: no '$1' at start"); }

# A first start makes the project unknown0 (in $root) and its configuration.
run first
[[ $status -eq 0 && -f drav._sc ]] || { echo "FAIL: first start (status $status)"; cat err.txt; exit 1; }
spec="$root/frames/$(LC_ALL=C date +%Y)/$(LC_ALL=C date +%b)/unknown0/drav._sc"
cp drav._sc far/drav._sc
far="$root/far/drav._sc"
printf 'PROJECT=%s\r\nfar=%s\r\nunknown0=%s\r\n' "$spec" "$far" "$spec" > good.bin

# The damaged databases: set aside whole, what reads kept, the project opens.
damaged_row() {  # row BYTES-FILE CAUSE ENTRIES-KEPT
    row="$1"
    rm -f projects.txt.damaged
    cp "$2" projects.txt
    run "${2%.bin}" "CONFIGURE /WRITE probe"
    [[ $status -eq 0 ]] || failures+=("$row: start ended with status $status")
    said "The project database $root/projects.txt is damaged ($3): it is kept whole as projects.txt.damaged; the $4 entries that read are kept"
    cmp -s "$2" projects.txt.damaged || failures+=("$row: the damaged database was not kept whole")
    [[ -f probe._sc ]] || failures+=("$row: the last project was not opened")
    grep -qF "PROJECT=$spec" projects.txt || failures+=("$row: the last project is not current")
    rm -f probe._sc
}
{ cat good.bin; printf 'other=%s' "$root/oth"; } > cut.bin
damaged_row "cut line" cut.bin "cut in line 4" 2
grep -qF "far=$far" projects.txt || failures+=("cut line: the entry far was lost")
{ printf 'PROJECT=%s\r\nfar=%s\r\n' "$spec" "$far"; head -c 300 /dev/zero; printf '\r\nunknown0=%s\r\n' "$spec"; } > zeros.bin
damaged_row "NUL bytes" zeros.bin "line 3 holds NUL bytes" 2
grep -qF "far=$far" projects.txt || failures+=("NUL bytes: the entry far was lost")
python3 - "$spec" > big.bin <<'PY'
import sys
spec = sys.argv[1]
out = ["PROJECT=" + spec] + ["p%06d=/nowhere/p%06d/drav._sc" % (k, k) for k in range(300000)]
out.append("unknown0=" + spec)
sys.stdout.write("\r\n".join(out) + "\r\n")
PY
damaged_row "300000 entries" big.bin "more than 33024 entries" 33024
# The last project, past the entries the list holds, stays in it.
grep -qF "unknown0=$spec" projects.txt || failures+=("300000 entries: the last project was dropped")

# A directory in place of the last project's configuration file: the reason
# is said, no entry goes; with the file back the project opens again.
row="directory for drav._sc"
cp good.bin projects.txt
mv drav._sc kept._sc
mkdir drav._sc
run dir
[[ $status -eq 1 ]] || failures+=("$row: start ended with status $status, not 1")
said "Project entry $spec names a directory, not a configuration file"
said "Unable to use last project:"
cmp -s good.bin projects.txt || failures+=("$row: the database changed")
rmdir drav._sc
mv kept._sc drav._sc
run back "CONFIGURE /WRITE probe"
[[ $status -eq 0 && -f probe._sc ]] || failures+=("$row: the project did not open with its file back (status $status)")
cmp -s good.bin projects.txt || failures+=("$row: the database changed after the file came back")
rm -f probe._sc

# The last project's folder missing (a disk not mounted): said, kept; the
# new project's folder (here $root) holds a configuration, taken back; the
# project opens again once its folder is back.
row="missing folder"
printf 'PROJECT=%s\r\nfar=%s\r\nunknown0=%s\r\n' "$far" "$far" "$spec" > projects.txt
mv far away
run missing "CONFIGURE /WRITE probe"
[[ $status -eq 1 ]] || failures+=("$row: start ended with status $status, not 1")
said "Project entry $far names a file that does not exist"
grep -qF "Unable to create a new project" err.txt && failures+=("$row: the folder holding a configuration was refused")
[[ -f probe._sc ]] || failures+=("$row: the configuration in the new project's folder was not taken back")
grep -qF "far=$far" projects.txt || failures+=("$row: the entry far was lost")
rm -f probe._sc
mv away far
run switch "PROJECT /SWITCH far" "CONFIGURE /WRITE probe"
[[ $status -eq 0 && -f far/probe._sc ]] || failures+=("$row: the project far did not open again (status $status)")

e2e_report out.txt err.txt
