#!/usr/bin/env bash
# Failures that name their file and say the cause in words, sizes with both
# sizes: FLOOD /LOAD of garbage (no X, Y and MAG on its first line) and of
# a table of another size, MASK /READ of a mask of another frame size,
# GRAPH /FILE of an empty file; INTEGRATE and CALIBRATE before any frame,
# MASK without a mask, TRANSMISSION with a frame of no counts, BACKGROUND
# of frames of different sizes, writes through links that lead round or
# into a folder that is not there; then, on a small file system filled up,
# INTEGRATE /WRITE /APPEND=Y and ECHO /OUT ("NAME: disk full", never a
# system code).  Runs the real program unattended (TEKO_ON=1: the script
# goes on after each failure).  The full disk needs a tmpfs mount (root);
# without one that part is skipped with a message.  Argument: the program
# binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames" "$root/small"
cd "$root" || exit 1
export TEKO_ON=1

python3 - <<'PY' || exit 1
import random
from frame_files import write_frame
write_frame("in_1_001.mfrm", 64, lambda r, c: c, npixelb=2, FILENAM="in_1_001.mfrm")
write_frame("big_1_001.mfrm", 128, lambda r, c: c, npixelb=2, FILENAM="big_1_001.mfrm")
rng = random.Random(142)
open("garbage._fl", "wb").write(bytes(rng.randrange(256) for _ in range(4000)))
open("t512._fl", "w").write("!     0     0     1   512 -- FIRST LINE MUST CONTAIN XLO,YLO,MAG,FRAMESIZE\n")
open("empty.dat", "w").write("")
PY

# what | command | text the report must hold
rows=(
    "flood table of garbage|FLOOD /LOAD \"$root/garbage._fl\"|Error in X,Y,MAG on first line of $root/garbage._fl"
    "flood table of another size|FLOOD /LOAD \"$root/t512._fl\"|CONFIGURE frame size 1024 doesn't match flood table size 512 of $root/t512._fl"
    "mask of another frame size|MASK /READ m64.msk|m64.msk is 64 x 64, the frame 128 x 128"
    "empty graph file|GRAPH /FILE empty.dat|empty.dat is empty"
)
failures=()
e2e_run_rows messages "LOAD in_1_001.mfrm \$null" "MASK /CREATE 1 4096" "MASK /SAVE m64.msk" \
    "LOAD big_1_001.mfrm \$null"
grep -qF "Bitmask and frame sizes disagree: " err.txt || failures+=("the mask's sizes lost their words")
e2e_report_partial() { ((${#failures[@]})) && e2e_report out.txt err.txt; }
e2e_report_partial

# Before any frame, and with a frame but no mask: the cause in words.
rows=(
    "INTEGRATE before any frame|INTEGRATE /2THETA 10 12.5 -170 170 /NORMAL=1 /STEPSIZE=1|No frame loaded--Detector data not yet taken or overwritten"
    "CALIBRATE before any frame|CALIBRATE agbeh /AUTO=Y|No frame loaded--Detector data not yet taken or overwritten"
)
e2e_run_rows noframe
grep -qF 'File: $NULL' err.txt && failures+=("a mask file nobody named was reported")
ln -s loop2.txt loop1.txt
ln -s loop1.txt loop2.txt
ln -s gone/lost.txt lost.txt
rows=(
    "MASK /VIEW without a mask|MASK /VIEW \$MASK|File: \$MASK (no mask loaded)"
    "MASK /SAVE without a mask|MASK /SAVE none.msk|File: none.msk (no mask loaded)"
    "TRANSMISSION with a frame of no counts|TRANSMISSION in_1_001.mfrm big_1_001.mfrm \$null \$null /TRANSMISSION=1|Frame big_1_001.mfrm holds no counts (NCOUNTS 0)"
    "BACKGROUND with an air frame of another size|BACKGROUND in_1_001.mfrm big_1_001.mfrm \$null /TRANSMISSION=1 /K=1 \$null|Sample in_1_001.mfrm is 64 x 64, air frame big_1_001.mfrm 128 x 128: # rows, columns don't match in images to be combined"
    "a file behind links that lead round|ECHO x /OUT=loop1.txt|loop1.txt: its links lead round in a circle"
    "a link into a folder that is not there|CONFIGURE /WRITE lost.txt|lost.txt: a link to gone/lost.txt, whose folder does not exist"
)
e2e_run_rows nomask "LOAD in_1_001.mfrm \$null"
[[ -e none.msk || -e gone ]] && failures+=("a refused write left a file")
e2e_report_partial

# A full disk: the file is named, the cause said in words.
e2e_mount_tmpfs "$root/small" 256k
cat > first.slm <<SCRIPT
LOAD in_1_001.mfrm \$null
PEAKS /SIMULATE /CAUCHY 26.6
INTEGRATE /WRITE \$TITLE /FILENAME="$root/small/c" /FORMAT=TRACEO /APPEND=N /SCALE=1
QUIT
SCRIPT
e2e_run_script first 60
[[ -f small/c.plt ]] || { echo "FAIL: no curve written before the disk filled"; cat out.txt err.txt; exit 1; }
dd if=/dev/zero of=small/filler bs=4k 2>/dev/null
rows=(
    "curve appended|INTEGRATE /WRITE \$TITLE /FILENAME=\"$root/small/c\" /FORMAT=TRACEO /APPEND=Y /SCALE=1|small/c.plt: disk full"
    "echo to a file|ECHO x /OUT=\"$root/small/e.txt\"|small/e.txt: disk full"
)
e2e_run_rows full "LOAD in_1_001.mfrm \$null" "PEAKS /SIMULATE /CAUCHY 26.6"
grep -E "ERROR_DISK_FULL|CLOSE error" err.txt && failures+=("a system code was shown")
e2e_report out.txt err.txt
