#!/usr/bin/env bash
# Files cut short are refused, never taken as they are: a peak report cut
# after its "Wavelengths:" line and one cut after the background table's
# top rule ("NAME is incomplete at line N", the peak table keeps the report
# loaded before, which PEAKS /SAVE then writes whole), a plot-text curve
# whose last line lost its end ("NAME: ends inside line N"; PLOTS /WRITE
# then writes the curve loaded before; also a 2-column one cut inside its
# last intensity), reports cut after their "File:" line and inside it, an
# empty frame and one cut inside its header ("NAME is empty", "NAME: header
# ends at byte N, M expected"), and SAVE of a directory's name and of an
# empty name ("a file name is needed", no hidden ".mfrm" written).
# Then a second run whose targets.txt is a link to /dev/zero starts, says
# the target list was not read, and ends.  Runs the real program unattended
# (TEKO_ON=1: the script goes on after a failure).  Argument: the program
# binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1
export TEKO_ON=1

python3 - <<'PY' || exit 1
from curve_checks import write_plot_text
from frame_files import write_frame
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
    dashes,
    " ",
    "Table 2: Background data",
    rule,
    "|    2T   |  Lf Bkg  |     |    2T   |  Rt Bkg  |",
    "+---------+----------+     +---------+----------+",
    "|  20.000 |  105.50V |     |  22.500 |  120.25F |",
    rule,
]
open("good.pks", "w").write("".join(l + "\n" for l in lines))
open("waves.pks", "w").write("".join(l + "\n" for l in lines[:4]))
open("rule.pks", "w").write("".join(l + "\n" for l in lines[:15]))
open("file.pks", "w").write("".join(l + "\n" for l in lines[:2]))
open("f.pks", "w").write(lines[0] + "\nF")
two = ["%.2f %.1f" % (10.0 + 0.05 * i, 1234.5) for i in range(18)]
write_plot_text("two.plt", "E2E two", two)
text = open("two.plt", "rb").read().rstrip(b"\r\n")
open("two.plt", "wb").write(text[:text.rindex(b"10.85 1") + len(b"10.85 1")])
points = ["%.2f %.1f 1.0" % (10.0 + 0.05 * i, 12000.0 + i) for i in range(313)]
write_plot_text("good.plt", "E2E good", points)
write_plot_text("cut.plt", "E2E cut", points)
text = open("cut.plt", "rb").read().rstrip(b"\r\n")
open("cut.plt", "wb").write(text[:text.rindex(b" ") - 4])
write_frame("in_1_001.mfrm", 64, lambda r, c: c, npixelb=2, FILENAM="in_1_001.mfrm")
d = open("in_1_001.mfrm", "rb").read()
open("empty_1_001.mfrm", "wb").write(b"")
open("head_1_001.mfrm", "wb").write(d[:5000])
PY
cut_line=$(wc -l < cut.plt)
cut_line=$((cut_line + 1))
two_line=$(wc -l < two.plt)
two_line=$((two_line + 1))
mkdir -p somedir

cat > cut.slm <<'SCRIPT'
PLOTS /PLOT good.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PEAKS /LOAD good.pks /RANGE=1 /QUADRANT=0
PEAKS /LOAD waves.pks /RANGE=1 /QUADRANT=0
PEAKS /LOAD rule.pks /RANGE=1 /QUADRANT=0
PEAKS /LOAD file.pks /RANGE=1 /QUADRANT=0
PEAKS /LOAD f.pks /RANGE=1 /QUADRANT=0
PEAKS /SAVE after.pks /APPEND=N
PLOTS /PLOT cut.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /PLOT two.plt /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /WRITE $TITLE /FILENAME=kept /FORMAT=TRACEO /APPEND=N /SCALE=1
LOAD empty_1_001.mfrm $null
LOAD head_1_001.mfrm $null
LOAD in_1_001.mfrm $null
SAVE "somedir/"
SAVE ""
QUIT
SCRIPT
e2e_run_script cut 60

failures=()
e2e_expect_report 3 "waves.pks is incomplete at line 4"
e2e_expect_report 4 "rule.pks is incomplete at line 15"
e2e_expect_report 5 "file.pks is incomplete at line 2"
e2e_expect_report 6 "f.pks is incomplete at line 2"
e2e_expect_report 8 "cut.plt: ends inside line $cut_line"
e2e_expect_report 9 "two.plt: ends inside line $two_line"
e2e_expect_report 11 "empty_1_001.mfrm is empty"
e2e_expect_report 12 "head_1_001.mfrm: header ends at byte 5000, 7680 expected"
e2e_expect_report 14 "somedir/: a file name is needed"
e2e_expect_report 15 "A file name is needed"
hidden=$(find "$root" -name '.mfrm' | head -n 1)
[[ -z $hidden ]] || failures+=("SAVE wrote $hidden")
for l in 1 2 7 10 13; do
    grep -qF -- "$(printf '@ line %3d' "$l")" err.txt && failures+=("line $l failed")
done
grep -qF "|  3.3430A |  26.640V |  26.610 |    850.00V | 100.00 | 0.1200V |   1   0   1 |" after.pks ||
    failures+=("PEAKS /SAVE lost the peak of good.pks")
grep -qF "|  20.000 |  105.50V |     |  22.500 |  120.25F |" after.pks ||
    failures+=("PEAKS /SAVE lost the background of good.pks")
grep -q "^25.60 " kept.plt && ! grep -q "^25.65 " kept.plt || failures+=("PLOTS /WRITE did not write the curve of good.plt whole")

# A target list that never ends: the program starts, names it and ends.
rm -f targets.txt
ln -s /dev/zero targets.txt
timeout 60 "$drav" /COM=QUIT >out_z.txt 2>err_z.txt
status=$?
[[ $status -eq 124 ]] && failures+=("with targets.txt on /dev/zero the run hung")
grep -q "Target list not read: .*targets.txt: not a regular file" out_z.txt err_z.txt stdout.txt 2>/dev/null ||
    failures+=("no 'Target list not read: ... targets.txt: not a regular file'")
e2e_report out.txt err.txt out_z.txt err_z.txt
