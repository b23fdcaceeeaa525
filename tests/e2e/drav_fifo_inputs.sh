#!/usr/bin/env bash
# A named pipe given as a frame (LOAD, DISPLAY), a curve (PEAKS /LOAD), a
# mask (MASK /READ) or a configuration file (CONFIGURE /READ) is refused at
# once, never waited on: the reading commands fail with a text naming the
# pipe (CONFIGURE /READ says it cannot open it and keeps the settings), and
# the script goes on to its end.  Runs the real program unattended
# (TEKO_ON=1: the script goes on after a failure).  Argument: the program
# binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1
export TEKO_ON=1
for name in pipe.mfrm pipe.raw pipe.msk pipe._sc; do mkfifo "$name" || exit 1; done
python3 - <<'PY' || exit 1
from frame_files import write_frame
write_frame("in_1_001.mfrm", 64, lambda r, c: c, npixelb=2, FILENAM="in_1_001.mfrm")
PY

cat > fifo.slm <<'SCRIPT'
LOAD in_1_001.mfrm $null
LOAD pipe.mfrm $null
DISPLAY /NEW pipe.mfrm /QUADRANT=0
PEAKS /LOAD pipe.raw /RANGE=1 /QUADRANT=0
MASK /READ pipe.msk
CONFIGURE /READ pipe._sc
CONFIGURE /WRITE done
QUIT
SCRIPT
timeout 60 "$drav" /COM=@fifo >out.txt 2>err.txt
status=$?
failures=()
[[ $status -eq 124 ]] && failures+=("the run hung on a pipe")
[[ -f done._sc ]] || failures+=("the script did not reach its end")
for line in 2 3 4 5; do
    grep -q "pipe.*@ line   $line\$" err.txt || failures+=("line $line: no failure naming the pipe")
done
grep -q "pipe.raw: not a regular file" err.txt || failures+=("no text saying pipe.raw is not a regular file")
grep -q "pipe._sc: not a regular file: nothing read, no setting changed" err.txt ||
    failures+=("no text saying pipe._sc is not a regular file and nothing changed")
e2e_report out.txt err.txt
