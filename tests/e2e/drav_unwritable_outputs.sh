#!/usr/bin/env bash
# Every writer, onto a full file system and into a read-only directory: the
# failure names the file it could not write and says why in plain words
# ("NAME: disk full", "NAME: read-only"), with the status text after it,
# never a text of the run-time library that has nothing to do with the
# failure.  One table row per writer; each row is run for both places.
# Needs tmpfs and bind mounts (root); skipped with a message where they
# cannot be made.  Runs the real program unattended (TEKO_ON=1: the script
# goes on after a failure).  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames" "$root/full" "$root/ro"
cd "$root" || exit 1
export TEKO_ON=1
e2e_mount_tmpfs "$root/full" 64k
e2e_mount_readonly "$root/ro"
# Fill the small file system to its last block.
dd if=/dev/zero of=full/filler bs=1k count=64 2>/dev/null

# writer command (@ stands for the directory) | the file named in the failure
# | where it applies (both, or ro only: a new log fits a full disk empty, and
# the log's own disk-full report has its test)
rows=(
    'ECHO hello /OUT="@/e.txt"|e.txt|both'
    'PRINT "@/p.bmp" /FORMAT=BMP|p.bmp|both'
    'PRINT "@/g.bmp" /FORMAT=BMP /GREYSCALE|g.bmp|both'
    'PRINT "@/p.tif" /FORMAT=TIFF-color|p.tif|both'
    'PRINT "@/g.tif" /FORMAT=TIFF-grey|g.tif|both'
    'PRINT "@/p.eps" /FORMAT=PostScript-color|p.eps|both'
    'PRINT "@/g.eps" /FORMAT=PostScript-grey|g.eps|both'
    'LOGFILE /NEW "@/run._lg"|run._lg|ro'
    'SAVE "@/x_1_001"|x_1_001.mfrm|both'
    'INTEGRATE /WRITE $TITLE /FILENAME="@/chi" /FORMAT=TRACEO /APPEND=N|chi.plt|both'
    'PLOTS /WRITE $TITLE /FILENAME="@/pl" /FORMAT=TRACEO /APPEND=N /SCALE=1|pl.plt|both'
    'PLOTS /EXPORT "@/curve.txt"|curve.txt|both'
    'PEAKS /SAVE "@/p.pks" /APPEND=N|p.pks|both'
    'MASK /SAVE "@/m.msk"|m.msk|both'
    'CONFIGURE /WRITE "@/c._sc"|c._sc|both'
)

# A peak report of one peak, read so that PEAKS /SAVE has peaks to write.
printf '%s\n' "DRAV peak report" "Table 1: Peak data" \
    "|  3.3430A |  26.640V |         |    850.00V | 100.00 | 0.1200V |             |" \
    "Table 2: Background data" "+---------+----------+     +---------+----------+" \
    "----------------------     ----------------------" > one.pks
# A frame, an integrated curve, a simulated peak and a peak table to write,
# and a plot of the curve to export.
cat > out.slm <<'SCRIPT'
ADD 2 /CLEAR /SHUTTER
INTEGRATE /CHI 2 20 -170 170 /NORMAL=1 /STEPSIZE=0.1
PEAKS /SIMULATE /GAUSSIAN 30
PEAKS /LOAD one.pks
PLOTS /PLOT $DATA /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0
SCRIPT
line=5
expected=()
for place in full ro; do
    case $place in
        full) cause="disk full" ;;
        ro) cause="read-only" ;;
    esac
    for row in "${rows[@]}"; do
        IFS='|' read -r command file where <<<"$row"
        [[ $where == ro && $place != ro ]] && continue
        printf '%s\n' "${command//@/$root/$place}" >> out.slm
        line=$((line + 1))
        expected+=("$line|$root/$place/$file: $cause")
    done
done
echo QUIT >> out.slm
timeout 180 "$drav" /COM=@out >out.txt 2>err.txt
status=$?
failures=()
[[ $status -eq 124 ]] && failures+=("the run hung")
for e in "${expected[@]}"; do
    IFS='|' read -r n text <<<"$e"
    at=$(printf '@ line %3d' "$n")
    # The report of the line: the file and the cause in words (no status
    # code after words that say it all).
    report=$(grep -F -- "$at" err.txt | head -n 1)
    if [[ -z $report ]]; then
        failures+=("line $n ($(sed -n "${n}p" out.slm)): no failure reported")
    elif [[ $report != *"$text"* ]]; then
        failures+=("line $n: '$report' does not say '$text'")
    fi
done
# Texts of the run-time library that say nothing about a write.
for wrong in NAMELIST BACKSPACE "RTL Error Message" "Cannot overwrite"; do
    grep -q -- "$wrong" err.txt && failures+=("a report says '$wrong'")
done
leftover=$(ls full ro | grep '~' || true)
[[ -z "$leftover" ]] || failures+=("temporaries left: $leftover")
e2e_report out.slm out.txt err.txt
