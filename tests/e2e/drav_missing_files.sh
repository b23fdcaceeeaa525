#!/usr/bin/env bash
# Files that cannot be used at all, given to the readers and writers: one
# row per reader or writer and fault (a file that is not there, a directory
# in its place, a folder that is not there).  Each command fails, and its
# report names the file and says in words what is wrong.  Runs the real
# program unattended (TEKO_ON=1: the script goes on after each failure).
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1
export TEKO_ON=1

python3 - <<'PY' || exit 1
from frame_files import write_frame
write_frame("in_1_001.mfrm", 64, lambda r, c: c, npixelb=2, FILENAM="in_1_001.mfrm")
PY
for d in dir_1_001.mfrm dir._sc dir.pks dir.msk dir.raw dir.plt dir.pro dir.lut dir._ix dir._fl dir.dat \
    dir_1_001.frm out._sc out.msk; do
    mkdir -p "$d"
done
colours='/WINBG=000000050 /WINFG=255255255 /CURSOR=000255255 /HIGHLIGHT=210000000 /BORDER=064192200 /GRAPH=255255255 /OVERLAY=000255000 /MATCH1=000255255'

# reader or writer | command | text the report must hold
rows=(
    "frame, missing|LOAD none_1_001.mfrm \$null|none_1_001.mfrm: not found"
    "frame, directory|LOAD dir_1_001.mfrm \$null|dir_1_001.mfrm is a directory"
    "old binary frame, directory|LOAD dir_1_001.frm \$null|dir_1_001.frm is a directory"
    "configuration, missing|CONFIGURE /READ none._sc|none._sc: not found"
    "configuration, directory|CONFIGURE /READ dir._sc|dir._sc is a directory"
    "peak report, missing|PEAKS /LOAD none.pks /RANGE=1 /QUADRANT=0|none.pks: not found"
    "peak report, directory|PEAKS /LOAD dir.pks /RANGE=1 /QUADRANT=0|dir.pks is a directory"
    "mask, missing|MASK /READ none.msk|none.msk: not found"
    "mask, directory|MASK /READ dir.msk|dir.msk is a directory"
    "RAW curve, missing|PEAKS /LOAD none.raw /RANGE=1 /QUADRANT=0|none.raw: not found"
    "RAW curve, directory|PEAKS /LOAD dir.raw /RANGE=1 /QUADRANT=0|dir.raw is a directory"
    "plot text, missing|PEAKS /LOAD none.plt /RANGE=1 /QUADRANT=0|none.plt: not found"
    "plot text, directory|PEAKS /LOAD dir.plt /RANGE=1 /QUADRANT=0|dir.plt is a directory"
    "profile, missing|PEAKS /LOAD none.pro /RANGE=1 /QUADRANT=0|none.pro: not found"
    "profile, directory|PEAKS /LOAD dir.pro /RANGE=1 /QUADRANT=0|dir.pro is a directory"
    "colour table, missing|CONFIGURE /COLORS \"$root/none.lut\" $colours|none.lut: not found"
    "colour table, directory|CONFIGURE /COLORS \"$root/dir.lut\" $colours|dir.lut is a directory"
    "spatial spot index, missing|SPATIAL /LOAD \"$root/none._ix\"|none._ix: not found"
    "spatial spot index, directory|SPATIAL /LOAD \"$root/dir._ix\"|dir._ix is a directory"
    "flood table, missing|FLOOD /LOAD \"$root/none._fl\"|none._fl: not found"
    "flood table, directory|FLOOD /LOAD \"$root/dir._fl\"|dir._fl is a directory"
    "graph file, missing|GRAPH /FILE none.dat|none.dat: not found"
    "graph file, directory|GRAPH /FILE dir.dat|dir.dat is a directory"
    "configuration written, missing folder|CONFIGURE /WRITE \"nodir/c\"|nodir/c._sc: folder nodir does not exist"
    "configuration written, directory|CONFIGURE /WRITE out|out._sc is a directory"
    "mask written, missing folder|MASK /SAVE \"nodir/m.msk\"|nodir/m.msk: folder nodir does not exist"
    "mask written, directory|MASK /SAVE out.msk|out.msk is a directory"
)
failures=()
# The frame a mask belongs to, and a mask, first.
e2e_run_rows missing "LOAD in_1_001.mfrm \$null" "MASK /CREATE 1 4096"
e2e_report out.txt err.txt
