#!/usr/bin/env bash
# A folder given where a file is to be written ("sd/"): every writer refuses
# it as SAVE does ("sd/: a file name is needed") and nothing is written into
# the folder (no "._sc", "._lg", ".plt" of nothing but an extension).  Runs
# the real program unattended (TEKO_ON=1: the script goes on after each
# failure).  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames" "$root/sd"
cd "$root" || exit 1
export TEKO_ON=1

python3 - <<'PY' || exit 1
from frame_files import write_frame
write_frame("in_1_001.mfrm", 64, lambda r, c: c, npixelb=2, FILENAM="in_1_001.mfrm")
PY

needed="sd/: a file name is needed"
# writer | command | text the report must hold
rows=(
    "CONFIGURE /WRITE|CONFIGURE /WRITE \"sd/\"|$needed"
    "LOGFILE /NEW|LOGFILE /NEW \"sd/\" N|$needed"
    "LOGFILE /SCRNEW|LOGFILE /SCRNEW \"sd/\" N|$needed"
    "INTEGRATE /WRITE|INTEGRATE /WRITE \$TITLE /FILENAME=\"sd/\" /FORMAT=TRACEO /APPEND=N /SCALE=1|$needed"
    "INTEGRATE /WRITE, appended|INTEGRATE /WRITE \$TITLE /FILENAME=\"sd/\" /FORMAT=D /APPEND=Y /SCALE=1|$needed"
    "PLOTS /WRITE|PLOTS /WRITE \$TITLE /FILENAME=\"sd/\" /FORMAT=TRACEO /APPEND=N /SCALE=1|$needed"
    "PLOTS /EXPORT|PLOTS /EXPORT \"sd/\"|$needed"
    "PEAKS /SAVE|PEAKS /SAVE \"sd/\" /APPEND=N|$needed"
    "ECHO /OUT|ECHO x /OUT=\"sd/\"|$needed"
    "ECHO /OUT, appended|ECHO x /OUT=\"sd/\" /APPEND=Y|$needed"
    "MASK /SAVE|MASK /SAVE \"sd/\"|$needed"
    "PRINT|PRINT \"sd/\" /FORMAT=bmp /GREYSCALE|sd/ is a directory"
    "SAVE|SAVE \"sd/\"|$needed"
)
failures=()
e2e_run_rows folders "LOAD in_1_001.mfrm \$null" "MASK /CREATE 1 4096" "PEAKS /SIMULATE /CAUCHY 26.6"
left=$(find sd -mindepth 1 | head -n 5 | tr '\n' ' ')
[[ -z $left ]] || failures+=("written into sd/: $left")
e2e_report out.txt err.txt
