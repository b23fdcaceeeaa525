#!/usr/bin/env bash
# Files far longer than their format allows are refused, named, before they
# are read to their end: a flood table of 5 MB of short lines ("NAME is not
# a flood table: longer than N bytes"), a colour table of 200,000 lines, a
# peak report and a plot-text curve that are one endless line ("NAME: a
# line longer than 1048576 bytes"); and a second run whose targets.txt holds
# a million lines starts, says the target list was not read and why, and
# ends.  Runs the real program unattended (TEKO_ON=1: the script goes on
# after a failure).  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
export TEKO_ON=1

python3 - <<'PY' || exit 1
open("big._fl", "w").write("! 0 0 1 512\n" + "0 0\n" * 1300000)
open("big.lut", "w").write("title\ntitle\n" + "1 2 3\n" * 200000)
open("endless.pks", "w").write("DRAV peak report\n" + "x" * (2 << 20))
open("endless.plt", "w").write("!@!N\n" + "0" * (2 << 20))
PY
colours='/WINBG=000000050 /WINFG=255255255 /CURSOR=000255255 /HIGHLIGHT=210000000 /BORDER=064192200 /GRAPH=255255255 /OVERLAY=000255000 /MATCH1=000255255'
cat > long.slm <<SCRIPT
FLOOD /LOAD "$root/big._fl"
CONFIGURE /COLORS "$root/big.lut" $colours
PEAKS /LOAD endless.pks /RANGE=1 /QUADRANT=0
PLOTS /PLOT endless.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
QUIT
SCRIPT
e2e_run_script long 120

failures=()
e2e_expect_report 1 "big._fl is not a flood table: longer than 4496464 bytes"
e2e_expect_report 2 "big.lut is not a colour table: longer than 170506 bytes"
e2e_expect_report 3 "endless.pks: a line longer than 1048576 bytes"
e2e_expect_report 4 "endless.plt: a line longer than 1048576 bytes"

# A target list of a million lines: the program starts, names it and ends.
python3 -c 'open("targets.txt", "w").write("0    000      2.000   2.000       60.00    0.000\n" * 1000000)'
timeout 60 "$drav" /COM=QUIT >out_t.txt 2>err_t.txt
status=$?
[[ $status -eq 124 ]] && failures+=("with a targets.txt of a million lines the run hung")
grep -q "Target list not read: .*targets.txt is not a target list: longer than 204288 bytes" out_t.txt err_t.txt ||
    failures+=("no 'Target list not read: ... targets.txt is not a target list: longer than 204288 bytes'")
e2e_report out.txt err.txt out_t.txt err_t.txt
