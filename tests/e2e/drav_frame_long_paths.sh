#!/usr/bin/env bash
# A frame at a path of 120 characters is loaded and saved by a script that
# lies beside it and is called by its whole path, whole (never cut to a
# shorter name); its header is read (FRAME_INFO), it is displayed, corrected
# (BACKGROUND) and a graph file beside it drawn, a spatial spot index and a
# flood table beside it installed (SPATIAL /LOAD, FLOOD /LOAD), the frame
# unwarped there (SPATIAL /UNWARP), a frame
# collected there by SCAN /SINGLERUN, a line echoed into a file
# and the configuration written and read there; a mask is saved and read, the screen printed, a log file
# opened and a curve integrated, written, plotted and exported there; a path longer than a file name may be is
# refused with the limit named, and nothing is written under a cut name.
# The program started on a script at a path of 250 characters corrects frames
# (TRANSMISSION, LPA), makes a profile file and draws a surface of a frame there,
# and writes a configuration file at a full name of 256 characters twice.
# Runs the real program unattended and checks the files it wrote.
# Argument: the program binary.
set -u
drav="$1"
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$e2e_dir/e2e_env.sh"
cd "$root" || exit 1

# A directory under $root whose frame paths are exactly 120 characters.
name="in_1_001.mfrm"
dir="$root/long"
while (( ${#dir} + 1 + ${#name} < 120 )); do dir+="x"; done
dir="${dir:0:$((120 - 1 - ${#name}))}"
mkdir -p "$dir"
long="$dir/$name"
if (( ${#long} != 120 )); then
    echo "FAIL: the test's path is ${#long} characters"
    exit 1
fi
# One of 257 characters (more than a file name may hold) in a directory that exists.
far="$root/far"
while (( ${#far} < 257 - 1 - ${#name} )); do far+="y"; done
mkdir -p "$far"

python3 - "$long" <<'PY' || exit 1
import sys
from frame_files import write_frame
times = dict(CUMULAT="%14.7f" % 10, ELAPSDR="%14.7f" % 10, ELAPSDA="%14.7f" % 10)
write_frame(sys.argv[1], 64, lambda r, c: 1000 + 100 * c + r, npixelb=2,
            FILENAM="in_1_001.mfrm", TYPE="SAMPLE", **times)
PY
cp "$long" "$far/$name"
# A spot index (the nominal hole grid of 1024-pixel frames) and a flood table
# of the configured 1024-pixel frames beside the frame, their paths of 120
# characters too.
python3 - "$dir" <<'PY' || exit 1
import sys
d = sys.argv[1]
N = 1024
S = (2.0 / 12.0 + 1.0) * 0.508 * 47.5 * (N / 512)
lines = ["!INDEX of the test plate", "!DISTANCE(cm)=     12.00", "!FLOOD=LINEAR",
         "!FRAMESIZE= 1024", "!VERSION 6", "!DETTYPE=QUELTAR"]
for j in range(1, 64):
    for i in range(1, 64):
        x, y = N / 2 + (i - 32) * S, N / 2 + (j - 32) * S
        if 8 <= x <= N - 9 and 8 <= y <= N - 9:
            lines.append("%12.3f%12.3f%12.3f%5d%5d" % (x, N - 1 - y, 50.0, i, j))
lines.append("!@!P")
open(d + "/plate_ix1._ix", "w").write("\n".join(lines) + "\n")
flood = ["!     0     0     1  1024 -- FIRST LINE MUST CONTAIN XLO,YLO,MAG,FRAMESIZE"]
for block in range(2):
    flood += ["!@!M "] + ["%d %d" % (i, i // 16) for i in range(16384)]
open(d + "/flat_tbl1._fl", "w").write("\r\n".join(flood) + "\r\n")
# A multiwire frame of the spot index's size to unwarp.
from frame_files import write_frame
write_frame(d + "/wp_1_001.mfrm", N, lambda r, c: 100 if (r, c) == (300, 400) else 0,
            DETTYPE="Multiwire", ZOOM="%14.7f%14.7f%14.7f" % (0.5, 0.5, 1),
            CENTER="%14.7f%14.7f" % (512, 511), FILENAM="wp_1_001.mfrm")
PY
cp "$dir/flat_tbl1._fl" "$far/flat_tbl1._fl"
# An air frame and a graph file beside it.
cp "$long" "$dir/air_1_001.mfrm"
printf '1 2\n2 4\n3 3\n!@!P\n' > "$dir/g.dat"
# A frame with a ring to integrate, beside it.
python3 -c 'import sys; from frame_files import write_ring_frame; write_ring_frame(sys.argv[1])' \
    "$dir/ring_1_001.mfrm" || exit 1

# The script itself lies beside the frame and is called by its whole path.
cat > "$dir/long_paths.slm" <<SCRIPT
LOGFILE /NEW "$dir/run.log"
SPATIAL /LOAD "$dir/plate_ix1._ix"
SPATIAL /UNWARP "$dir/wp_1_001" 1 "$dir/unw_1_001" /NOBEAMCENTER=Y /DISPLAY=16
FLOOD /LOAD "$dir/flat_tbl1._fl"
SCAN /SINGLERUN 1 /START=5 /WIDTH=2.5 /FIXED=3 /AXIS=X /SCANTIME=1 /NAME="$dir/sc" /RUN=1 /FRAMENO=001 /TITLE=t /SAMPLE=s /DISPLAY=0
LOAD "$dir/ring_1_001.mfrm" \$null /DISPLAY=1200
INTEGRATE /2THETA 10 12.5 -170 170 /NORMAL=1 /STEPSIZE=1
INTEGRATE /WRITE \$TITLE /FILENAME="$dir/chi_d" /FORMAT=D /APPEND=N
PLOTS /PLOT "$dir/chi_d.raw" /RANGE=1 /QUADRANT=0 /XSCALE=0 /YSCALE=0 /SYMBOL=3
PLOTS /EXPORT "$dir/exp_d.txt"
LOAD "$long" \$null
FRAME_INFO "$long" /ITEM=TITLE /RECORD=1 /VALUE=x
BACKGROUND "$long" "$dir/air_1_001.mfrm" \$null /TRANSMISSION=1 /K=1 "$dir/bg_1_001"
DISPLAY /NEW "$long" /QUADRANT=0 /LO=0 /HI=2000 /X=32 /Y=32 /MAG=1
GRAPH /FILE "$dir/g.dat" /QUADRANT=0
ECHO "echoed" /OUT="$dir/echo.txt"
CONFIGURE /WRITE "$dir/cfg._sc"
CONFIGURE /READ "$dir/cfg._sc"
SAVE "$dir/out_1_001"
LOAD "$dir/out_1_001.mfrm" \$null
SAVE back_1_001
MASK /CREATE 1 4096
MASK /SAVE "$dir/m.msk"
MASK /READ "$dir/m.msk"
PRINT "$dir/screen.bmp" /FORMAT=BMP
QUIT
SCRIPT
echo "@\"$dir/long_paths\"" > long.slm
# The clock runs 20 times faster for the scan's goniometer and exposure.
printf 'time_scale = 20\n' > world.sim
export DRAV_SIM_SETTINGS="$root/world.sim"
e2e_run_script long 120

cat > far.slm <<SCRIPT
#ON ERR CONTINUE
LOAD "$long" \$null
SAVE "$far/out_1_001"
LOAD "$far/$name" \$null
QUIT
SCRIPT
# The refused item ends the script as any line that cannot be read does: the
# run ends with a failure status, not by the time limit.
timeout 60 "$drav" /COM=@far >out.txt 2>err.txt
if [[ $? -eq 124 ]]; then
    echo "FAIL: the run with the path that is too long did not end"
    exit 1
fi

# A scan whose frames would have names of 257 characters, and a flood table
# at a path of 257 characters: refused with the limit named.
cat > far_flood.slm <<SCRIPT
#ON ERR CONTINUE
SCAN /SINGLERUN 1 /START=5 /WIDTH=2.5 /FIXED=3 /AXIS=X /SCANTIME=1 /NAME="$far/sc" /RUN=1 /FRAMENO=001 /TITLE=t /SAMPLE=s /DISPLAY=0
FLOOD /LOAD "$far/flat_tbl1._fl"
QUIT
SCRIPT
timeout 60 "$drav" /COM=@far_flood >out_flood.txt 2>&1

# The program started on a script that lies deeper still, at a path of 250
# characters named on its own command line (/COM=): the script corrects
# frames there (TRANSMISSION, LPA), makes a profile file (PEAKS /PROFILE)
# and draws the long frame smoothed and saved there (SURFACE); a
# configuration file at a full name of 256 characters is written twice
# (replaced the second time) and read; a frame at a full name of 256
# characters is saved and loaded.
deep="$dir/"
start="/start.slm"
while (( ${#deep} + ${#start} < 250 )); do deep+="z"; done
mkdir -p "$deep"
# A configuration file whose full name is as long as a name may be (256).
full="$deep/"
while (( ${#full} < 256 - 4 )); do full+="c"; done
full+="._sc"
# A frame whose full name is as long as a name may be (256, ".mfrm" added).
frame256="$deep/"
while (( ${#frame256} < 256 - 5 )); do frame256+="f"; done
python3 - "$dir" <<'PY' || exit 1
import sys
from frame_files import write_frame
out = sys.argv[1]
# TRANSMISSION: rates NCOUNTS / ELAPSDA of 400 (Ic), 100 (Isc), 20 (Is), 10 (Ia).
for name, rate in (("t_gcbg.mfrm", 400), ("t_gcs.mfrm", 100), ("t_s.mfrm", 20), ("t_bg.mfrm", 10)):
    write_frame(out + "/" + name, 32, lambda r, c: 1, NCOUNTS="%10d" % (rate * 10),
                CUMULAT="%14.7f" % 10, ELAPSDR="%14.7f" % 10, ELAPSDA="%14.7f" % 10,
                DISTANC="%14.7f" % 10, DETTYPE="MULTIWIRE PIXPERCM: 47.5 CMTOGRID: 2.0")
write_frame(out + "/lpa_1_001.mfrm", 64, lambda r, c: 10000, FILENAM="lpa_1_001.mfrm",
            DISTANC="%14.7f" % 10, DETTYPE="MULTIWIRE PIXPERCM: 47.5 CMTOGRID: 2.0")
PY
cat > "$deep/start.slm" <<SCRIPT
LOGFILE /NEW "$deep/start.log"
TRANSMISSION "$dir/t_gcbg.mfrm" "$dir/t_gcs.mfrm" "$dir/t_s.mfrm" "$dir/t_bg.mfrm" /TRANSMISSION=0.5
LPA "$dir/lpa_1_001" 1 "$dir/lpa_1_101" /MONOCHROMATOR=26.6 /AIRMU=0.01
PEAKS /SIMULATE /CAUCHY 26.6
PEAKS /PROFILE /NEW "$dir/a.pro" 20.3 20.8 32.4 32.9
PEAKS /SIMULATE /GAUSSIAN 40
PEAKS /PROFILE /ADD "$dir/a.pro" 33.7 34.2 45.8 46.3
LOAD "$long" \$null /DISPLAY=2000
SMOOTH /AVERAGE
SAVE "$dir/sm_1_001"
SURFACE "$dir/sm_1_001.mfrm" /ROTATION=30 /ELEVATION=30 /COARSENESS=10
CONFIGURE /WRITE "$full"
CONFIGURE /WRITE "$full"
CONFIGURE /READ "$full"
SAVE "$frame256"
LOAD "$frame256" \$null
QUIT
SCRIPT
timeout 90 "$drav" /COM=@"$deep/start" >start_out.txt 2>start_err.txt
status=$?
if [[ $status -ne 0 ]] || grep -q -e "--Press ENTER" start_out.txt start_err.txt; then
    echo "FAIL: the run of the script at a long path ended with status $status"
    cat start_out.txt start_err.txt
    exit 1
fi

python3 - "$root" "$long" "$dir" "$far" "$deep" "$full" <<'PY'
import os, sys
from frame_files import read_frame
root, long, dir, far, deep, full = sys.argv[1:7]
failures = []
for path in (dir + "/out_1_001.mfrm", root + "/back_1_001.mfrm", dir + "/m.msk",
             dir + "/screen.bmp", dir + "/run.log", dir + "/chi_d.raw", dir + "/exp_d.txt",
             dir + "/bg_1_001.mfrm", dir + "/echo.txt", dir + "/cfg._sc",
             deep + "/start.log", dir + "/lpa_1_101.mfrm", dir + "/a.pro", full):
    if not os.path.exists(path):
        failures.append("missing " + path)
if not failures:
    _, _, _, original = read_frame(long)
    _, _, _, back = read_frame(root + "/back_1_001.mfrm")
    if back != original:
        failures.append("the frame saved at the long path and loaded again differs")
# Nothing written at, or beside, the path that is too long.
if os.path.exists(far + "/out_1_001.mfrm") or any(f.startswith("out_1_001") for f in os.listdir(far)):
    failures.append("a frame was written under the path that is too long")
said = open(root + "/out.txt").read() + open(root + "/err.txt").read()
if "longer than the 256 a file name may have" not in said:
    failures.append("the refusal does not name the limit of 256 characters")
said_far = open(root + "/out_flood.txt").read()
if said_far.count("longer than the 256 ") < 2:
    failures.append("SCAN and FLOOD /LOAD at 257 characters: the refusals do not name the limit")
if any(f.startswith("sc_") for f in os.listdir(far)):
    failures.append("SCAN wrote a frame under a name that is too long")
if not os.path.exists(dir + "/unw_1_001.mfrm"):
    failures.append("SPATIAL /UNWARP did not write its frame at the long path")
# The scanned frame at the long path, its header's SETNAME the job shortened.
scanned = dir + "/sc_1_001.mfrm"
if len(scanned) != 120 or not os.path.exists(scanned):
    failures.append("SCAN did not write %s" % scanned)
else:
    h, _, _, _ = read_frame(scanned)
    if h["SETNAME"] != "sc":
        failures.append("SETNAME holds %r" % h["SETNAME"])
# The configuration written after the corrections were installed holds their
# names shortened to its 80-character records, never cut.
cfg = open(dir + "/cfg._sc", "rb").read() if os.path.exists(dir + "/cfg._sc") else b""
for shown in (b"flat_tbl1._fl", b"plate_ix1"):
    if shown not in cfg:
        failures.append("the configuration does not hold %s" % shown.decode())
if dir[:70].encode() in cfg:
    failures.append("the configuration holds a correction's path cut")
# Written twice at the full length, through a temporary that is gone.
# The frame at 256 characters is written whole (and read back by LOAD).
frame256 = deep + "/" + "f" * (256 - 5 - len(deep) - 1) + ".mfrm"
if len(frame256) != 256 or not os.path.exists(frame256):
    failures.append("SAVE did not write the frame at a full name of 256 characters")
if sorted(os.listdir(deep)) != sorted(["start.slm", "start.log", os.path.basename(full),
                                       os.path.basename(frame256)]):
    failures.append("left beside the 256-character files: %s" % sorted(os.listdir(deep)))
# The start-up script's own run: TRANSMISSION's statistics in its log.
if os.path.exists(deep + "/start.log"):
    if not any(l.startswith("!> TRANSMISSION Statistics:") for l in open(deep + "/start.log")):
        failures.append("no TRANSMISSION statistics in the log of the script started at a long path")
if failures:
    print("FAIL: " + "; ".join(failures))
    for f in ("out.txt", "err.txt"):
        print(open(os.path.join(root, f)).read())
    sys.exit(1)
print("PASS")
PY
