#!/usr/bin/env bash
# PEAKS /LOAD of a peak report cut short (in the middle of a peak line, and
# at a line end inside the background table) is refused with the line where
# it ends, and the peak table keeps the peaks of the report loaded before:
# PEAKS /SAVE afterwards writes those.  Runs the real program unattended
# (TEKO_ON=1: the script goes on after a failure).  Argument: the program
# binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1
export TEKO_ON=1

python3 - <<'PY' || exit 1
dashes = "-" * 79
rule = "----------------------     ----------------------"
lines = [
    "DRAV peak report",
    "File: good.pks                          Created: 03/07/04  09:05:00      ",
    "Title: Quartz",
    "Wavelengths:  CuKavg: 1.54184  CuKa1: 1.54056  CuKa2: 1.54439  CuKbeta: 1.39222",
    "Range:  10.000 to  24.500  Step:0.500  Time:       2.0",
    " ",
    "Table 1: Peak data",
    dashes,
    "|   d A    |    2T    | 2T corr |    Int     |  I rel |  fwhm   |   h   k   l |",
    "|----------+----------+---------+------------+--------+---------+-------------+",
    "|  3.3430A |  26.640V |  26.610 |    850.00V | 100.00 | 0.1200V |   1   0   1 |",
    "|  4.25001 |  20.860F |         |    425.50F |  50.06 | 0.1000F |             |",
    dashes,
    " ",
    "Table 2: Background data",
    rule,
    "|    2T   |  Lf Bkg  |     |    2T   |  Rt Bkg  |",
    "+---------+----------+     +---------+----------+",
    "|  20.000 |  105.50V |     |  22.500 |  120.25F |",
    rule,
]
good = "".join(l + "\n" for l in lines)
open("good.pks", "w").write(good)
# Cut inside the second peak line (line 12), and after the background row.
open("cut.pks", "w").write("".join(l + "\n" for l in lines[:11]) + lines[11][:20])
open("cut2.pks", "w").write("".join(l + "\n" for l in lines[:19]))
PY

cat > cut.slm <<'SCRIPT'
PEAKS /LOAD good.pks /RANGE=1 /QUADRANT=0
PEAKS /LOAD cut.pks /RANGE=1 /QUADRANT=0
PEAKS /LOAD cut2.pks /RANGE=1 /QUADRANT=0
PEAKS /SAVE after.pks /APPEND=N
QUIT
SCRIPT
e2e_run_script cut 60

failures=()
grep -q "cut.pks is incomplete at line 12" err.txt || failures+=("no 'cut.pks is incomplete at line 12'")
grep -q "cut2.pks is incomplete at line 19" err.txt || failures+=("no 'cut2.pks is incomplete at line 19'")
# The peaks of good.pks, written back by PEAKS /SAVE.
for peak in "|  3.3430A |  26.640V |  26.610 |    850.00V | 100.00 | 0.1200V |   1   0   1 |" \
            "|  4.25001 |  20.860F |         |    425.50F |  50.06 | 0.1000F |             |"; do
    grep -qF -- "$peak" after.pks 2>/dev/null || failures+=("after.pks lacks $peak")
done
e2e_report out.txt err.txt
