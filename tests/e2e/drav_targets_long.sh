#!/usr/bin/env bash
# A target list file longer than the list (600 lines, the list holds 512):
# the start says that the lines after the 512th were not read, and EXIT
# writes the file back whole, never shorter than it found it.  Runs the real
# program unattended.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()

# A first start makes the project (in $root) and its configuration.
timeout 60 "$drav" /COM=EXIT </dev/null >out.txt 2>err.txt
e2e_check_status $?
[[ -f drav._sc ]] || { echo "FAIL: no project configuration after the first start"; exit 1; }

for ((i = 1; i <= 600; i++)); do
    printf '%-4d %06d%8.3f%8.3f%12.2f %8.3f\n' $((i % 1000)) "$i" 1.5 2.5 60 0
done > targets.txt
cp targets.txt before.txt

timeout 60 "$drav" /COM=EXIT </dev/null >out.txt 2>err.txt
e2e_check_status $?
grep -qF "Target list: only the first 512 lines of targets.txt were read; its 88 further lines are kept in the file" out.txt err.txt ||
    failures+=("the start did not say that lines beyond 512 were not read")
cmp -s before.txt targets.txt || failures+=("EXIT did not write targets.txt back whole ($(wc -l < targets.txt) lines)")

e2e_report out.txt err.txt
