#!/usr/bin/env bash
# A frame name that says where it is, given to SAVE, LOAD, DISPLAY,
# BACKGROUND and MASK, is opened in that directory (absolute and relative to
# the working directory), not in the frames directory; a bare name is still
# looked for in the frames directory.  A temporary "NAME~dravPID-START" of a run that
# no longer exists is removed at start.  Runs the real program unattended
# and checks the files it wrote.  Argument: the program binary.
set -u
drav="$1"
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$e2e_dir/e2e_env.sh"
mkdir -p "$root/frames" "$root/elsewhere" "$root/sub"
cd "$root" || exit 1

python3 - "$root" <<'PY' || exit 1
import sys
from frame_files import write_frame
root = sys.argv[1]
times = dict(CUMULAT="%14.7f" % 10, ELAPSDR="%14.7f" % 10, ELAPSDA="%14.7f" % 10)
write_frame(root + "/in_1_001.mfrm", 64, lambda r, c: 1000 + 100 * c, npixelb=2,
            FILENAM="in_1_001.mfrm", TYPE="SAMPLE", **times)
write_frame(root + "/sub/air_1_001.mfrm", 64, lambda r, c: 200, npixelb=2, FILENAM="air_1_001.mfrm",
            TYPE="SAMPLE AIR", **times)
PY

cat > paths.slm <<SCRIPT
LOAD in_1_001.mfrm \$null
SAVE "$root/elsewhere/x_1_001"
LOAD "$root/elsewhere/x_1_001.mfrm" \$null
SAVE back_1_001
DISPLAY /NEW "$root/elsewhere/x_1_001.mfrm" /QUADRANT=0
BACKGROUND "$root/elsewhere/x_1_001.mfrm" "sub/air_1_001.mfrm" \$NULL /TRANSMISSION=1 /K=1 "$root/elsewhere/bgc_1_001"
MASK /CREATE 1 4096
MASK /SAVE "$root/elsewhere/m.msk"
MASK /READ \$NULL
MASK /READ "$root/elsewhere/m.msk"
QUIT
SCRIPT

# A temporary a killed run left in the project's directory goes at start.
dead=$(e2e_ended_run_mark)
echo x > "$root/stale_1_001.mfrm$dead"

e2e_run_script paths 60
if [[ -e "$root/stale_1_001.mfrm$dead" ]]; then
    echo "FAIL: the temporary of a dead run was left"
    exit 1
fi

python3 - "$root" <<'PY'
import os, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []
for name in ("elsewhere/x_1_001.mfrm", "back_1_001.mfrm", "elsewhere/bgc_1_001.mfrm",
             "elsewhere/m.msk"):
    if not os.path.exists(os.path.join(root, name)):
        failures.append("missing " + name)
if not failures:
    _, _, _, original = read_frame(root + "/in_1_001.mfrm")
    _, _, _, back = read_frame(root + "/back_1_001.mfrm")
    if back != original:
        failures.append("the frame loaded from elsewhere/ differs from the one saved there")
    _, _, _, bgc = read_frame(root + "/elsewhere/bgc_1_001.mfrm")
    # (sample - air) / 10 with both 10 s long, T 1, K 1 and no electronic frame.
    if bgc[:3] != [(v - 200) // 10 for v in original[:3]]:
        failures.append("background not taken from sub/: %r" % (bgc[:3],))
if failures:
    print("FAIL: " + "; ".join(failures))
    for f in ("out.txt", "err.txt"):
        print(open(os.path.join(root, f)).read())
    sys.exit(1)
print("PASS")
PY
