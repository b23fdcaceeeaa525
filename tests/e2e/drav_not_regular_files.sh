#!/usr/bin/env bash
# What is not a regular file, given to a reader or a writer: a named pipe
# (no process at its other end), a link to /dev/zero (which never ends) and
# a directory.  Every reader refuses them at once, and every writer refuses
# the pipe and the directory, the report naming the file and the cause
# ("NAME: not a regular file", "NAME is a directory"; a few writers and the mask reader say "access
# denied" or "open failed" after the name); nothing waits, nothing is put in place of the
# pipe or the directory, and the script goes on to its end.  Runs the real
# program unattended (TEKO_ON=1: the script goes on after a failure), under
# a time limit so that a hang fails the test instead of holding it.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames" "$root/pipe" "$root/zero" "$root/dir"
cd "$root" || exit 1
export TEKO_ON=1

python3 - <<'PY' || exit 1
from frame_files import write_frame
write_frame("in_1_001.mfrm", 64, lambda r, c: c, npixelb=2, FILENAM="in_1_001.mfrm")
PY
colours='/WINBG=000000050 /WINFG=255255255 /CURSOR=000255255 /HIGHLIGHT=210000000 /BORDER=064192200 /GRAPH=255255255 /OVERLAY=000255000 /MATCH1=000255255'

# reader command (@ stands for the directory) | the file it reads
readers=(
    'LOAD "@/f_1_001.mfrm" $null|f_1_001.mfrm'
    'FLOOD /LOAD "@/t._fl"|t._fl'
    "CONFIGURE /COLORS \"@/t.lut\" $colours|t.lut"
    'PEAKS /LOAD "@/p.pks" /RANGE=1 /QUADRANT=0|p.pks'
    'PEAKS /LOAD "@/c.plt" /RANGE=1 /QUADRANT=0|c.plt'
    'MASK /READ "@/m.msk"|m.msk'
    'SPATIAL /LOAD "@/s._ix"|s._ix'
)
# writer command | the file it writes
writers=(
    'ECHO hello /OUT="@/e.txt"|e.txt'
    'PRINT "@/p.bmp" /FORMAT=BMP|p.bmp'
    'PRINT "@/p.tif" /FORMAT=TIFF-color|p.tif'
    'PRINT "@/p.eps" /FORMAT=PostScript-color|p.eps'
    'LOGFILE /NEW "@/run._lg"|run._lg'
    'SAVE "@/x_1_001"|x_1_001.mfrm'
    'INTEGRATE /WRITE $TITLE /FILENAME="@/chi" /FORMAT=TRACEO /APPEND=N|chi.plt'
    'PEAKS /SAVE "@/s.pks" /APPEND=N|s.pks'
    'MASK /SAVE "@/w.msk"|w.msk'
    'CONFIGURE /WRITE "@/w._sc"|w._sc'
)
make_entry() {  # place file
    case $1 in
        pipe) mkfifo "$1/$2" ;;
        zero) ln -s /dev/zero "$1/$2" ;;
        dir) mkdir "$1/$2" ;;
    esac
}

# A peak report of one peak, read so that PEAKS /SAVE has peaks to write.
printf '%s\n' "DRAV peak report" "Table 1: Peak data" \
    "|  3.3430A |  26.640V |         |    850.00V | 100.00 | 0.1200V |             |" \
    "Table 2: Background data" "+---------+----------+     +---------+----------+" \
    "----------------------     ----------------------" > one.pks
cat > nr.slm <<'SCRIPT'
LOAD in_1_001.mfrm $null
INTEGRATE /CHI 2 20 -170 170 /NORMAL=1 /STEPSIZE=0.1
PEAKS /SIMULATE /GAUSSIAN 30
PEAKS /LOAD one.pks
SCRIPT
line=4
expected=()
# add_rows PLACE ROW...: each row's command on a file of that kind.
add_rows() {
    local place=$1 row command file
    shift
    for row in "$@"; do
        IFS='|' read -r command file <<<"$row"
        make_entry "$place" "$file"
        printf '%s\n' "${command//@/$root/$place}" >> nr.slm
        line=$((line + 1))
        if [[ $place == dir ]]; then expected+=("$line|$root/$place/$file is a directory"); else expected+=("$line|$root/$place/$file: not a regular file"); fi
    done
}
for place in pipe zero dir; do add_rows "$place" "${readers[@]}"; done
for place in pipe dir; do add_rows "$place" "${writers[@]}"; done
echo "CONFIGURE /WRITE done" >> nr.slm
echo QUIT >> nr.slm
timeout 120 "$drav" /COM=@nr >out.txt 2>err.txt </dev/null
status=$?
failures=()
[[ $status -eq 124 ]] && failures+=("the run hung")
[[ -f done._sc ]] || failures+=("the script did not reach its end")
for e in "${expected[@]}"; do
    IFS='|' read -r n text <<<"$e"
    at=$(printf '@ line %3d' "$n")
    report=$(grep -F -- "$at" err.txt | head -n 1)
    if [[ -z $report ]]; then
        failures+=("line $n ($(sed -n "${n}p" nr.slm)): no failure reported")
    elif [[ $report != *"$text"* && $report != *"${text%: not a regular file}"*"access denied"* &&
            $report != *"${text%: not a regular file}"*"ERROR_OPEN_FAILED"* ]]; then
        failures+=("line $n: '$report' does not say '$text'")
    fi
done
# Nothing was put in place of a pipe or a directory.
for place in pipe dir; do
    for row in "${writers[@]}"; do
        IFS='|' read -r _ file <<<"$row"
        [[ -p $place/$file || -d $place/$file ]] || failures+=("$place/$file was replaced")
    done
done
e2e_report nr.slm out.txt err.txt
