#!/usr/bin/env bash
# Runs the real program with a fake video program (drav_fake_peer, built with
# the tests beside the program) on the video socket: VIDEO /LIVE, VIDEO
# /FREEZE and a DISPLAY /NEW with /VIDEO must reach the video program as
# requests 3, 4 and 6 (the frame's ".tif" path, format 0), every one of them
# well formed.  The same run accepts target lists for two seconds from a fake
# radial-integration program, which clears the list and appends two targets:
# "targets.txt" must then hold exactly those two.  A second run without the
# video program must write the time-out's text into the log file.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
peer_program="$(cd "$(dirname "$drav")" && pwd)/drav_fake_peer"
mkdir -p "$root/frames"
cd "$root" || exit 1
if [[ ! -x "$peer_program" ]]; then
    echo "FAIL: no fake video program at $peer_program"
    exit 1
fi

e2e_dir=$(cd "$OLDPWD" && cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PYTHONPATH="$e2e_dir${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
python3 - "$root/vid_1_001.mfrm" <<'PY' || exit 1
import sys
from frame_files import write_frame
write_frame(sys.argv[1], 512, lambda r, c: c, npixelb=2, MAXIMUM="%10d" % 511,
            FILENAM="vid_1_001.mfrm")
PY

export DRAV_VIDEO_PIPE="unix:$root/video.sock"
export DRAV_RADIAL_NOTICE_PIPE="unix:$root/notice.sock"

cat > video.slm <<'SCRIPT'
VIDEO /LIVE
VIDEO /FREEZE
DISPLAY /NEW vid_1_001.mfrm /QUADRANT=0 /LO=0 /HI=511 /X=256 /Y=256 /MAG=1 /VIDEO=Y
SCAN /ACCEPTTARGETS ON
WAIT 2
SCAN /ACCEPTTARGETS OFF
EXIT
SCRIPT

"$peer_program" video "$root/video.sock" "$root/peer.log" 60 reply:0 reply:0 reply:0 &
peer_pid=$!
"$peer_program" notice "$root/notice.sock" "$root/notice.log" 60 n17 n18:2.5,-1.0,60.0,7 n18:1.25,3.0,30.0,1234 &
notice_pid=$!
e2e_run_script video 90
for pid in "$peer_pid" "$notice_pid"; do
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
done

failures=0
fail() { echo "FAIL: $*"; failures=1; }
touch peer.log
grep -q '^BAD' peer.log && fail "malformed requests: $(grep '^BAD' peer.log)"
grep -qx 'VIDEO 3' peer.log || fail "no live request"
grep -qx 'VIDEO 4' peer.log || fail "no freeze request"
grep -Eq '^VIDEO 6 format=0 path=/.*/vid_1_001\.tif$' peer.log || fail "no snapshot request for the frame"
[[ $(wc -l < peer.log) -eq 3 ]] || fail "expected three requests"
[[ -e "$root/video.sock" ]] && fail "the socket file was left behind"
touch notice.log
[[ "$(cat notice.log)" == $'ANSWER\nANSWER\nANSWER' ]] || fail "the three notices were not answered"
if [[ ! -f targets.txt ]]; then
    fail "no targets.txt"
elif [[ $(wc -l < targets.txt) -ne 2 ]] \
    || ! grep -Eq '^1 +007 +2\.500 +-1\.000 +60\.00 +-?[0-9]+\.[0-9]{3}$' targets.txt \
    || ! grep -Eq '^2 +1234 +1\.250 +3\.000 +30\.00 +-?[0-9]+\.[0-9]{3}$' targets.txt; then
    fail "targets.txt does not hold exactly the two appended targets: $(cat targets.txt)"
fi
if [[ $failures -ne 0 ]]; then
    cat peer.log notice.log out.txt err.txt
    exit 1
fi

# Without the video program: the time-out goes into the log file.
cat > novideo.slm <<'SCRIPT'
#ON ERR CONTINUE
LOGFILE /NEW novideo.log
VIDEO /LIVE
EXIT
SCRIPT
e2e_run_script novideo 60
if ! grep -q 'Timeout while connecting to video program' novideo.log; then
    echo "FAIL: the log file does not hold the time-out"
    cat novideo.log out.txt err.txt
    exit 1
fi
echo "PASS"
