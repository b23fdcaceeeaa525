#!/usr/bin/env bash
# Runs the real program unattended in the plate world as shipped
# (data/sim/plate.sim: the fiducial plate of the CCD kind 9 with its
# pin-cushion distortion, the detector at 6 cm while the configuration says
# 12 cm), at frame sizes 1024 and 512: SPATIAL /NEW collects the plate and
# builds the correction, ADD and SAVE take a second plate frame, SPATIAL
# /UNWARP unwarps it.  Checks that the index file records the distance the
# plate was taken at, that every hole in the frame is indexed once (no row
# left out, none filed twice), and that every hole of the unwarped frame,
# corners included, stands within 0.5 pixel of its point of the ideal grid
# (the plate's pitch about the frame's middle).  Argument: the program
# binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
e2e_own_system

run_size() {  # FRAME-SIZE
    local size="$1"
    local dir="$root/size$size"
    mkdir -p "$dir/calib"
    cp "$here/../../data/sim/plate.sim" "$dir/world.sim"
    echo "time_scale = 20" >> "$dir/world.sim"
    local configure=""
    if [[ $size != 1024 ]]; then
        configure=$'CONFIGURE /EDIT /FRAMESIZE='"$size"$'\nFLOOD /LINEAR'
    fi
    cat > "$dir/plate.slm" <<SCRIPT
$configure
SPATIAL /NEW 20 /COUNTS=2147483647 /DISPLAY=0 /FILE=plate /THRESHOLD=8 /REALTIME=N
ADD 20 /CLEAR /COUNTS=2147483647 /DISPLAY=0
SAVE plate2
SPATIAL /UNWARP plate2 1 plate2u /NOBEAMCENTER=Y /DISPLAY=16
EXIT
SCRIPT
    (
        cd "$dir" || exit 1
        export DRAV_SIM_SETTINGS="$dir/world.sim" DRAV_CALIB="$dir/calib/"
        export DRAV_FRAMES="$dir/frames/" DRAV_PROJECT="$dir/projects.txt" DRAV_AUDIT_DIR="$dir"
        e2e_startup_project "$dir"
        e2e_run_script plate 300 </dev/null
    ) || exit 1
    python3 - "$dir" "$size" <<'PY' || exit 1
import math, sys
from frame_files import box_centroid, read_frame_or_fail
root, N = sys.argv[1], int(sys.argv[2])
failures = []

# The index file: its distance and pitch, and its holes.
distance = pitch = None
holes = {}
for line in open(root + "/calib/plate._ix"):
    if line.startswith("!DISTANCE(cm)="):
        distance = float(line.split("=")[1])
    elif line.startswith("!HOLESPACING(pixels)="):
        pitch = float(line.split("=")[1])
    elif not line.startswith("!") and len(line.split()) == 5:
        x, y, _, i, j = line.split()
        if (int(i), int(j)) in holes:
            failures.append("hole %s %s listed twice" % (i, j))
        holes[(int(i), int(j))] = (float(x), float(y))
S = (1.5 / 6.0 + 1.0) * 0.254 * 40.0 * N / 512   # the plate's pitch at 6 cm
if distance != 6.0 or pitch is None or abs(pitch - S) > 1e-4:
    print("FAIL: %d: index file at %r cm, hole spacing %r, not 6 cm and %.4f" % (N, distance, pitch, S))
    sys.exit(1)
# Every hole whose spot lies in the frame is indexed: the same 39 holes in
# every one of the 39 rows, and no two on the same spot.
rows = {}
for (i, j) in holes:
    rows.setdefault(j, set()).add(i)
full = range(13, 52)
for j in full:
    if rows.get(j) != set(full):
        failures.append("row %d holds holes %s" % (j, sorted(rows.get(j, ()))))
places = sorted(holes.values())
for a, b in zip(places, places[1:]):
    if math.hypot(a[0] - b[0], a[1] - b[1]) < S / 2:
        failures.append("two holes on one spot at %.1f %.1f" % a)

# The unwarped frame: every hole whose box lies in the frame, as a
# background-subtracted centroid, against the grid N/2 + i S, N/2 + j S
# (rows counted the header's way, from the last row).
h, n, _, v = read_frame_or_fail(root + "/plate2u.mfrm")
if h["TYPE"].strip() != "UNWARPED":
    failures.append("unwarped TYPE %r" % h["TYPE"])
b = max(2, int(S / 3))
def centroid(x0, y0):
    return box_centroid(lambda x, y: v[(n - 1 - y) * n + x], x0, y0, b)
reach = int(N / 2 / S) + 1
measured, worst = [], (0.0, None)
for j in range(-reach, reach + 1):
    for i in range(-reach, reach + 1):
        gx, gy = N / 2 + i * S, N / 2 + j * S
        x0, y0 = int(round(gx)), int(round(gy))
        if not (b + 1 <= x0 < n - b - 1 and b + 1 <= y0 < n - b - 1):
            continue
        c = centroid(x0, y0)
        if c is not None:
            c = centroid(int(round(c[0])), int(round(c[1])))
        measured.append((i, j, gx, gy, c))
totals = sorted(c[2] for *_, c in measured if c is not None)
for i, j, gx, gy, c in measured:
    if c is None or c[2] < 0.3 * totals[len(totals) // 2]:
        failures.append("no hole at grid point %d %d" % (i, j))
        continue
    e = math.hypot(c[0] - gx, c[1] - gy)
    if e > worst[0]:
        worst = (e, (i, j))
    if e > 0.5:
        failures.append("hole %d %d at %.2f %.2f, grid point %.2f %.2f" % (i, j, c[0], c[1], gx, gy))
print("size %d: %d holes indexed, %d holes unwarped, the farthest %.3f pixel from its grid point %s"
      % (N, len(holes), len(measured), worst[0], worst[1]))
if len(measured) < 1500:
    failures.append("only %d holes in the unwarped frame" % len(measured))
if failures:
    print("FAIL: size %d: %s" % (N, "; ".join(failures[:20])))
    sys.exit(1)
PY
}

run_size 1024
run_size 512
echo "SPATIAL plate end-to-end check passed"
