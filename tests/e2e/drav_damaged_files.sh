#!/usr/bin/env bash
# Damaged files given to the readers: one row per reader and damage (a file
# cut short, an item that does not read).  Each read fails, and its report
# names the file and says what is wrong in plain words.  Runs the real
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
d = open("in_1_001.mfrm", "rb").read()
open("cut_1_001.mfrm", "wb").write(d[:len(d) - 3000])
# The mark at the tenth place of the count once read as a run-time status.
write_frame("item_1_001.mfrm", 64, lambda r, c: c, npixelb=2, NROWS="123456789x")
# Frames damaged as a disk or another program leaves them.
open("empty_1_001.mfrm", "wb").close()
open("head_1_001.mfrm", "wb").write(d[:3000])
write_frame("hb0_1_001.mfrm", 64, lambda r, c: c, npixelb=2, HDRBLKS="%10d" % 0)
write_frame("hbbig_1_001.mfrm", 64, lambda r, c: c, npixelb=2, HDRBLKS="%10d" % 99999)
write_frame("noverfl_1_001.mfrm", 64, lambda r, c: c, npixelb=2, NOVERFL="%10d" % 5)
write_frame("dist_1_001.mfrm", 64, lambda r, c: c, npixelb=2, DISTANC="%14s" % "-1e+308")
report = ["DRAV peak report", "Range:  10.000 to  24.500  Step:0.500  Time:       2.0",
          "Table 1: Peak data",
          "|  3.3430A |  26.640V |  26.610 |    850.00V | 100.00 | 0.1200V |   1   0   1 |",
          "|  4.25001 |  20.860F |         |    425.50F |  50.06 | 0.1000F |             |"]
open("cut.pks", "w").write("\n".join(report)[:-30])
open("item.pks", "w").write("\n".join(report[:4] + ["| 4.2x5001 |  20.860F |"]) + "\n")
PY
cat > good.slm <<'SCRIPT'
LOAD in_1_001.mfrm $null
MASK /CREATE 1 4096
MASK /SAVE good.msk
CONFIGURE /WRITE good
PEAKS /SIMULATE /CAUCHY 26.6
INTEGRATE /WRITE $TITLE /FILENAME=good /FORMAT=D /APPEND=N /SCALE=1.0
INTEGRATE /WRITE $TITLE /FILENAME=good_v2 /FORMAT=VESTRAL-AT /APPEND=N /SCALE=1.0
INTEGRATE /WRITE $TITLE /FILENAME=good_v1 /FORMAT=OLD_VESTRAL-AT /APPEND=N /SCALE=1.0
INTEGRATE /WRITE $TITLE /FILENAME=good /FORMAT=TRACEO /APPEND=N /SCALE=1.0
PEAKS /PROFILE /NEW good.pro 20.3 20.8 32.4 32.9
QUIT
SCRIPT
e2e_run_script good 60
python3 - <<'PY' || exit 1
c = open("good._sc", "rb").read()
open("cut._sc", "wb").write(c[:5000])
bad = bytearray(c)
bad[0] = 7  # the log record's count
open("item._sc", "wb").write(bytes(bad))
m = open("good.msk", "rb").read()
open("cut.msk", "wb").write(m[:len(m) - 100])
open("item.msk", "wb").write(m[:357] + b"  6x4" + m[362:])
import struct
def cut(name, n, to):
    open(to, "wb").write(open(name, "rb").read()[:n])
def patch(name, to, offset, fmt, value):
    d = bytearray(open(name, "rb").read())
    struct.pack_into(fmt, d, offset, value)
    open(to, "wb").write(bytes(d))
cut("good.raw", 1000, "cut.raw")
patch("good.raw", "item.raw", 712 + 4, "<i", 100000)  # the range's point count
cut("good_v2.raw", 300, "cut_v2.raw")
patch("good_v2.raw", "item_v2.raw", 256 + 2, "<h", -3)
cut("good_v1.raw", 100, "cut_v1.raw")
patch("good_v1.raw", "item_v1.raw", 4, "<i", 20000)
t = open("good.plt", "rb").read()
cut("good.plt", t.index(b"\n20.85 ") + 7, "cut.plt")
open("item.plt", "wb").write(t.replace(b"\n20.30 1.2", b"\n20.30 1.x", 1))
cut("good.pro", 600, "cut.pro")
patch("good.pro", "item.pro", 12, "<f", float("nan"))  # the step
# An old binary frame: the 1024-byte header (layout word, size, overflow
# count), then 512 x 512 one-byte pixels.
old = bytearray(1024)
struct.pack_into("<i", old, 0, 8)
struct.pack_into("<i", old, 28, 512)
old = bytes(old) + bytes(range(256)) * 1024
open("oldcut_1_001.frm", "wb").write(old[:100000])
patch_bytes = bytearray(old)
struct.pack_into("<i", patch_bytes, 48, 2000000000)
open("olditem_1_001.frm", "wb").write(bytes(patch_bytes))
open("item.dat", "w").write("!@!XX\n1 2\n!@!L 0 0 x 10\n3 4\n!@!P\n")
# A flood table of the configured 1024-pixel frames: the first line, then
# the X and the Y block of 16384 "index pixel" lines.
flood = ["!     0     0     1  1024 -- FIRST LINE MUST CONTAIN XLO,YLO,MAG,FRAMESIZE"]
for block in range(2):
    flood += ["!@!M "] + ["%d %d" % (i, i // 16) for i in range(16384)]
text = "\r\n".join(flood) + "\r\n"
open("cut._fl", "w").write(text[:len(text) // 2])
flood[6] = "16384 1"
open("item._fl", "w").write("\r\n".join(flood) + "\r\n")
open("big.plt", "w").write("!@!!Title: x\n" + "".join("%d 1\n" % i for i in range(300000)))
PY

head -n 100 "$e2e_helpers/../../data/sysdata/bb.lut" > cut.lut
sed '51s/.*/ 12  x4   7/' "$e2e_helpers/../../data/sysdata/bb.lut" > item.lut
printf '%s\n' '!INDEX of plate' '!DISTANCE(cm)=12.0' '!FRAMESIZE=512' '!VERSION 6' \
    '   100.000   100.000     5.000   31   31' '   1x0.000   120.000     5.000   32   31' '!@!P' > item._ix
colours='/WINBG=000000050 /WINFG=255255255 /CURSOR=000255255 /HIGHLIGHT=210000000 /BORDER=064192200 /GRAPH=255255255 /OVERLAY=000255000 /MATCH1=000255255'

# reader | command | text the report must hold
rows=(
    "frame, cut|LOAD cut_1_001.mfrm \$null|cut_1_001.mfrm: truncated at byte"
    "configuration, cut|CONFIGURE /READ cut._sc|cut._sc is damaged (truncated at byte 5000): no setting changed"
    "configuration, wrong item|CONFIGURE /READ item._sc|item._sc is damaged (item 1 (LOGFILE_NEW) unreadable): no setting changed"
    "peak report, cut|PEAKS /LOAD cut.pks /RANGE=1 /QUADRANT=0|cut.pks is incomplete at line 5"
    "peak report, wrong item|PEAKS /LOAD item.pks /RANGE=1 /QUADRANT=0|item.pks: line 5 unreadable"
    "mask, cut|MASK /READ cut.msk|cut.msk is truncated"
    "mask, wrong item|MASK /READ item.msk|item.msk: Columns or Rows unreadable"
    "plot text, too long|PEAKS /LOAD big.plt /RANGE=1 /QUADRANT=0|big.plt: 300000 points: more than the 16384 a curve can hold"
    "RAW 1.01 curve, cut|PEAKS /LOAD cut.raw /RANGE=1 /QUADRANT=0|cut.raw: truncated at byte 1000"
    "RAW 1.01 curve, wrong item|PEAKS /LOAD item.raw /RANGE=1 /QUADRANT=0|item.raw: item point count unreadable"
    "RAW2 curve, cut|PEAKS /LOAD cut_v2.raw /RANGE=1 /QUADRANT=0|cut_v2.raw: truncated at byte 300"
    "RAW2 curve, wrong item|PEAKS /LOAD item_v2.raw /RANGE=1 /QUADRANT=0|item_v2.raw: item point count unreadable"
    "oldest RAW curve, cut|PEAKS /LOAD cut_v1.raw /RANGE=1 /QUADRANT=0|cut_v1.raw: truncated at byte 100"
    "oldest RAW curve, wrong item|PEAKS /LOAD item_v1.raw /RANGE=1 /QUADRANT=0|item_v1.raw: item point count unreadable"
    "plot text, cut|PEAKS /LOAD cut.plt /RANGE=1 /QUADRANT=0|cut.plt: truncated at byte"
    "plot text, wrong item|PEAKS /LOAD item.plt /RANGE=1 /QUADRANT=0|item.plt: line 13 unreadable"
    "profile, cut|PEAKS /LOAD cut.pro /RANGE=1 /QUADRANT=0|cut.pro: Invalid PROFILE file (truncated at byte 600)"
    "profile, wrong item|PEAKS /LOAD item.pro /RANGE=1 /QUADRANT=0|item.pro: Invalid PROFILE file (item step unreadable)"
    "colour table, cut|CONFIGURE /COLORS \"$root/cut.lut\" $colours|cut.lut: ends after line 100: 98 of the 256 colour lines"
    "colour table, wrong item|CONFIGURE /COLORS \"$root/item.lut\" $colours|item.lut: line 51: \"x4\" is not a number"
    "spatial spot index, wrong item|SPATIAL /LOAD \"$root/item._ix\"|item._ix: line 6 unreadable"
    "flood table, cut|FLOOD /LOAD \"$root/cut._fl\"|cut._fl: truncated"
    "flood table, wrong item|FLOOD /LOAD \"$root/item._fl\"|item._fl: error in table file at line 7 (index 16384 outside 0..16383)"
    "graph file, wrong item|GRAPH /FILE item.dat|Error @line #   3 in"
    "old binary frame, cut|LOAD oldcut_1_001.frm \$null|oldcut_1_001.frm: truncated at byte 100000"
    "old binary frame, wrong item|LOAD olditem_1_001.frm \$null|olditem_1_001.frm: NOVERFL says 2000000000 overflow pixels, more than the frame memory holds beside its pixels"
    "frame, empty|LOAD empty_1_001.mfrm \$null|unknown0/empty_1_001.mfrm is empty"
    "frame, header cut|LOAD head_1_001.mfrm \$null|unknown0/head_1_001.mfrm: header ends at byte 3000, 7680 expected"
    "frame, no header blocks|LOAD hb0_1_001.mfrm \$null|unknown0/hb0_1_001.mfrm: HDRBLKS says 0 header blocks, 2 to 15 expected"
    "frame, too many header blocks|LOAD hbbig_1_001.mfrm \$null|unknown0/hbbig_1_001.mfrm: HDRBLKS says 99999 header blocks, 2 to 15 expected"
    "frame, overflow table missing|LOAD noverfl_1_001.mfrm \$null|unknown0/noverfl_1_001.mfrm: NOVERFL says 5 overflow pixels, the file holds no table"
    "frame, distance beyond a real|LOAD dist_1_001.mfrm \$null|unknown0/dist_1_001.mfrm: item DISTANC: \"-1e+308\" is beyond the range of a real"
    # Last: the frame memory keeps the damaged header.
    "frame, wrong item|LOAD item_1_001.mfrm \$null|item_1_001.mfrm: item NROWS: \"123456789x\" is not a number"
)
failures=()
# The frame a mask belongs to first.
e2e_run_rows damaged "LOAD in_1_001.mfrm \$null"
e2e_report out.txt err.txt
