#!/usr/bin/env bash
# Words of a typed command that nothing takes, and outputs that exist, in an
# unattended run of the real program (TEKO_ON=1: the script goes on after a
# failure).  SAVE with a title of two words unquoted is refused, saying how
# the title is quoted, and writes nothing; quoted, the title is saved whole.
# A word after a verb that takes none is refused.  LOGFILE /NEW onto a log
# that exists replaces it (nobody to ask) and says so in the new log.  Argument: the
# program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
export TEKO_ON=1

python3 - "$root/in_1_001.mfrm" <<'PY' || exit 1
import sys
from frame_files import write_frame
write_frame(sys.argv[1], 64, lambda r, c: r + c, FILENAM="in_1_001.mfrm")
PY
printf 'an earlier log\n' > old._lg

cat > words.slm <<'SCRIPT'
LOAD in_1_001.mfrm $null /DISPLAY=200
SAVE walk1 /TITLE=First frame
SAVE walk2 /TITLE="First frame"
REDRAW junk
LOGFILE /NEW old._lg
LOGFILE /OFF
QUIT
SCRIPT
e2e_run_script words 60

failures=()
[[ -e walk1_1_001.mfrm || -e walk1.mfrm ]] && failures+=("SAVE with a word left over wrote a frame")
grep -qF 'frame: a word left over; a value of several words is quoted: /TITLE="First frame"' out.txt err.txt ||
    failures+=("the word left over of SAVE is not said")
grep -qF 'junk: a word left over; REDRAW ran without it' out.txt err.txt ||
    failures+=("the word left over of REDRAW is not said")
title=$(python3 - "$root" <<'PY'
import sys, glob
from frame_files import read_frame
names = glob.glob(sys.argv[1] + "/walk2*.mfrm")
print(read_frame(names[0])[0]["TITLE"] if names else "(no frame)")
PY
)
[[ "$title" == "First frame" ]] || failures+=("the quoted title was saved as: $title")
grep -q 'an earlier log' old._lg && failures+=("LOGFILE /NEW kept the earlier log")
grep -q "Replaced .*old._lg" old._lg || failures+=("the replaced log is not said in the log: $(cat old._lg)")
e2e_report out.txt err.txt
