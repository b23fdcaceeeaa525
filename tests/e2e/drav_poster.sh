#!/usr/bin/env bash
# POSTER through the real program, as far as it goes unattended.  POSTER
# always shows its menu and works with the pointer, so an unattended run
# cannot press its buttons; what can be checked is:
#   1. GRAPH /POSTER leads to POSTER, whose menu nobody can answer in an
#      unattended run: it fails saying so ("POSTER works from its menu: no
#      one to answer in an unattended run"), not "Not available yet".  PEAKS reaches POSTER only through its
#      option menu: /POSTER is no qualifier of PEAKS in the verb grammar
#      (the run that checked "PEAKS /POSTER" here passed only while a
#      failed script hung at the prompt);
#   2. an annotation file of the kind POSTER saves (start lines, a line, a
#      box, a dot, a text) drawn by GRAPH /FILE over a displayed frame lands
#      where the annotations were made: the line of the worked example from
#      (51.2, 384) to (204.8, 128) of area 1 (y from the top), not mirrored.
# Argument: the program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
mkdir -p "$root/frames"
cd "$root" || exit 1

python3 - "$root/po_1_001.mfrm" "$here" <<'PY' || exit 1
import sys
sys.path.insert(0, sys.argv[2])
from frame_files import write_frame
write_frame(sys.argv[1], 512, lambda r, c: 2, npixelb=2, TYPE="UNWARPED",
            ZOOM="%14.7f%14.7f%14.7f" % (0, 0, 1))
PY

# 1. The menu: reached, and refused for want of anyone to answer it.
for verb in "GRAPH /POSTER"; do
    printf 'LOAD po_1_001.mfrm $null /DISPLAY=100\n%s\nQUIT\n' "$verb" > menu.slm
    timeout 15 "$drav" /COM=@menu >out.txt 2>err.txt
    status=$?
    if [[ $status -ne 1 ]] ||
        ! grep -q "^POSTER works from its menu: no one to answer in an unattended run : menu @ line   2" err.txt; then
        echo "FAIL: $verb did not reach the POSTER menu (exit status $status)"
        cat out.txt err.txt
        exit 1
    fi
    if grep -q -i "not available" out.txt err.txt; then
        echo "FAIL: $verb answered as not available"
        cat out.txt err.txt
        exit 1
    fi
done

# 2. A saved annotation list drawn again over the frame.
cat > poster.dat <<'LIST'
!@!! POSTER annotations follow
!@!v0.0,0.0,1.0,1.0
!@!c1,1
!@!ss
!@!dl0.100,0.250,0.400,0.750
!@!db0.600,0.400,0.200,0.900
!@!dd0.900,0.100
!@!c2,1
!@!a0.600,0.800,Peak
LIST

cat > poster.slm <<'SCRIPT'
LOAD po_1_001.mfrm $null /DISPLAY=100
DISPLAY /NEW $FRAME /QUADRANT=0 /LO=0 /HI=100 /X=256 /Y=256 /MAG=1
GRAPH /FILE poster.dat /QUADRANT=0
PRINT screen.bmp /FORMAT=6 /GREYSCALE
QUIT
SCRIPT

e2e_run_script poster 60

python3 - "$root" "$here" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from frame_files import read_screen
screen, width, height, bits = read_screen(sys.argv[1] + "/screen.bmp")
frame = screen(300, 300)
def drawn_near(x, y, r=2):
    return any(screen(x + dx, y + dy) != frame
               for dx in range(-r, r + 1) for dy in range(-r, r + 1))
failures = []
# Along the line (51.2, 384) - (204.8, 128), and not along its mirror image.
for t in (0.1, 0.3, 0.5, 0.7, 0.9):
    x, y = 51.2 + t * 153.6, 384 - t * 256
    if not drawn_near(round(x), round(y)):
        failures.append("line not drawn near (%.0f, %.0f)" % (x, y))
    if drawn_near(round(x), round(512 - y)) and abs(y - 256) > 20:
        failures.append("mirrored line drawn near (%.0f, %.0f)" % (x, 512 - y))
# The box: left 307, top 307 (y' 0.4), 102 wide, 51 high (1 - 0.9).
for x, y in ((307, 330), (409, 330), (350, 307), (350, 358)):
    if not drawn_near(x, y):
        failures.append("box edge not drawn near (%d, %d)" % (x, y))
if drawn_near(358, 332, 10):
    failures.append("the box's inside is drawn")
# The text above its lower-left corner (307, 102).
if not any(drawn_near(x, 96, 4) for x in range(310, 360, 6)):
    failures.append("no text near (307, 102)")
if failures:
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1)
print("poster passed")
PY
