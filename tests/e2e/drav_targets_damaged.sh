#!/usr/bin/env bash
# A target list with a binary line among good ones (five good lines, one of
# binary bytes, five good lines): the start names the file and the line and
# sets the whole file aside as targets.txt.damaged; EXIT says it again and
# writes the ten good lines back, none lost.  A second damaged file is kept
# as targets.txt.damaged.2, the first copy stays.  Then a directory named
# targets.txt: EXIT and CONFIGURE /WRITE name that file, not the
# configuration file.  Runs the
# real program unattended.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()

# A first start makes the project (in $root) and its configuration.
timeout 60 "$drav" /COM=EXIT </dev/null >out.txt 2>err.txt
e2e_check_status $?
[[ -f drav._sc ]] || { echo "FAIL: no project configuration after the first start"; exit 1; }

good() {
    for ((i = $1; i <= $2; i++)); do printf '%-4d %06d%8.3f%8.3f%12.2f %8.3f\n' "$i" "$i" 1.5 2.5 60 0; done
}
{ good 1 5; printf '\x01\x9b\xffbinary\x00\x07\n'; good 7 11; } > targets.txt
cp targets.txt before.txt
{ good 1 5; good 7 11; } > expected.txt

timeout 60 "$drav" /COM=EXIT </dev/null >out.txt 2>err.txt
e2e_check_status $?
said=$(grep -c "Target list: .*targets.txt: line 6 unreadable; the whole file is kept as targets.txt.damaged" out.txt err.txt |
    awk -F: '{n += $NF} END {print n}')
[[ $said -ge 2 ]] || failures+=("the damaged line was said $said times, not at the start and at EXIT")
cmp -s before.txt targets.txt.damaged || failures+=("targets.txt.damaged is not the file as it was")
cmp -s expected.txt targets.txt || failures+=("targets.txt lost good lines: $(wc -l < targets.txt) lines")

# A second damaged file: its own copy, the first one kept.
{ good 1 2; printf '%0100d\n' 7; } > targets.txt
cp targets.txt before2.txt
timeout 60 "$drav" /COM=EXIT </dev/null >out.txt 2>err.txt
e2e_check_status $?
grep -qF "line 3 longer than 48 characters; the whole file is kept as targets.txt.damaged.2" out.txt err.txt ||
    failures+=("the long line was not said with its copy")
cmp -s before2.txt targets.txt.damaged.2 || failures+=("targets.txt.damaged.2 is not the second file")
cmp -s before.txt targets.txt.damaged || failures+=("the first copy was replaced")

# A directory in the place of targets.txt: EXIT fails naming it.
rm -f targets.txt
mkdir targets.txt
timeout 60 "$drav" /COM=EXIT </dev/null >out.txt 2>err.txt
status=$?
[[ $status -eq 1 ]] || failures+=("EXIT with targets.txt a directory ended with $status, not 1")
grep -qF "Target list $root/targets.txt cannot be saved: a directory has its name" out.txt err.txt ||
    failures+=("EXIT did not name targets.txt")
grep -qF "Configuration file" err.txt && failures+=("EXIT blamed the configuration file")
# CONFIGURE /WRITE names it too.
printf 'CONFIGURE /WRITE other\nQUIT\n' > w.slm
TEKO_ON=1 timeout 60 "$drav" /COM=@w </dev/null >out.txt 2>err.txt
grep -qF "$root/targets.txt is a directory" err.txt || failures+=("CONFIGURE /WRITE did not name targets.txt")
grep -qF "other._sc" err.txt && failures+=("CONFIGURE /WRITE blamed other._sc")

e2e_report out.txt err.txt
