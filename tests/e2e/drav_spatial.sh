#!/usr/bin/env bash
# Runs the real program unattended on the simulated instrument with the
# fiducial plate in front of the detector (its pin-cushion distortion made
# large): SPATIAL /NEW collects the plate and builds the correction, ADD and
# SAVE take a second plate frame, SPATIAL /UNWARP unwarps it; a second start
# unwarps the same frame again with the correction kept in the configuration.
# For the multiwire detector and the KVB.  Checks the calibration files, that
# the unwarped spots stand on a regular square grid of the plate's pitch
# while the raw ones show the distortion, the counts, and that both starts
# give the same pixels.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
e2e_own_system
export QT_QPA_PLATFORM=offscreen
top="$root"

run_detector() {
    local type="$1"
    local dir="$top/type$type"
    # Each detector starts as a new installation of its own.
    mkdir -p "$dir/calib" "$dir/home"
    export HOME="$dir/home" DRAV_CALIB="$dir/calib/" DRAV_FRAMES="$dir/frames/"
    export DRAV_PROJECT="$dir/projects.txt" DRAV_AUDIT_DIR="$dir"
    e2e_startup_project "$dir"
    cd "$dir" || exit 1
    # The clock runs 20 times faster, so that the command-mode questions
    # (no flood-field correction) time out at once.
    cat > world.sim <<SIM
attachment = plate
detector_type = $type
wire_distortion = 8
flux = 2e7
time_scale = 20
SIM
    export DRAV_SIM_SETTINGS="$dir/world.sim"
    local fe=""
    [[ $type == 1 ]] && fe="DETECTOR /FE"
    cat > first.slm <<SCRIPT
$fe
SPATIAL /NEW 20 /COUNTS=2147483647 /DISPLAY=0 /FILE=plate /THRESHOLD=8 /REALTIME=N
ADD 20 /CLEAR /DISPLAY=0
SAVE plate2
SPATIAL /UNWARP plate2 1 plate2u /NOBEAMCENTER=Y /DISPLAY=16
EXIT
SCRIPT
    e2e_run_script first 300 </dev/null
    cat > second.slm <<'SCRIPT'
SPATIAL /UNWARP plate2 1 plate2v /NOBEAMCENTER=Y /DISPLAY=16
EXIT
SCRIPT
    e2e_run_script second 300 </dev/null
    for ext in _br _ix _it _if; do
        if [[ ! -s "calib/plate.$ext" ]]; then
            echo "FAIL: type $type: no calib/plate.$ext"
            ls -la calib
            exit 1
        fi
    done
    if ! grep -qs "Spatial > New: New spatial correction: plate" "$dir"/*Log.txt; then
        echo "FAIL: type $type: no audit line of the new correction"
        exit 1
    fi
    python3 - "$dir" "$type" <<'PY' || exit 1
import math, struct, sys
from frame_files import box_centroid, read_frame
root, dtype = sys.argv[1], int(sys.argv[2])
failures = []

def load(name):
    try:
        return read_frame("%s/%s.mfrm" % (root, name))
    except (OSError, KeyError, ValueError, struct.error) as e:
        print("FAIL: type %d: %s: %r" % (dtype, name, e))
        sys.exit(1)

# The plate's pitch the correction works with: the index file's hole spacing.
pitch = None
with open(root + "/calib/plate._ix") as f:
    for line in f:
        if line.startswith("!HOLESPACING"):
            pitch = float(line.split("=")[1])
if pitch is None:
    print("FAIL: type %d: no hole spacing in plate._ix" % dtype)
    sys.exit(1)

def spots(values, n):
    """Background-subtracted centroids (x, y) of the holes, keyed by (i, j),
    found from the brightest pixel in a box about each hole's nominal place."""
    pix = lambda x, y: values[y * n + x]
    half = int(pitch / 3)
    found = {}
    reach = int(n / 2 / pitch) + 1
    for j in range(-reach, reach + 1):
        for i in range(-reach, reach + 1):
            cx, cy = n / 2 + i * pitch, n / 2 + j * pitch
            x0, y0 = int(round(cx)), int(round(cy))
            if not (half + 10 <= x0 < n - half - 10 and half + 10 <= y0 < n - half - 10):
                continue
            v, bx, by = max((pix(x, y), x, y) for y in range(y0 - half, y0 + half + 1)
                            for x in range(x0 - half, x0 + half + 1))
            c = box_centroid(pix, bx, by, 8)
            if c is None or v < 5 * max(c[3], 1) or c[2] < 1000:
                continue
            found[(i, j)] = c[:2]
    return found

def fit(found):
    """Least squares similarity grid x = x0 + a i - b j, y = y0 + b i + a j
    over the interior holes (all four neighbours found): pitch, residuals."""
    inner = {k: p for k, p in found.items()
             if all((k[0] + di, k[1] + dj) in found for di, dj in ((1, 0), (-1, 0), (0, 1), (0, -1)))}
    # Normal equations of the 4 unknowns (x0, y0, a, b).
    A = [[0.0] * 4 for _ in range(4)]
    r = [0.0] * 4
    for (i, j), (x, y) in inner.items():
        for row, val in (([1, 0, i, -j], x), ([0, 1, j, i], y)):
            for p in range(4):
                r[p] += row[p] * val
                for q in range(4):
                    A[p][q] += row[p] * row[q]
    for c in range(4):  # Gauss-Jordan
        piv = max(range(c, 4), key=lambda k: abs(A[k][c]))
        A[c], A[piv], r[c], r[piv] = A[piv], A[c], r[piv], r[c]
        for k in range(4):
            if k != c:
                f = A[k][c] / A[c][c]
                A[k] = [A[k][q] - f * A[c][q] for q in range(4)]
                r[k] -= f * r[c]
    x0, y0, a, b = (r[k] / A[k][k] for k in range(4))
    res = [math.hypot(x - (x0 + a * i - b * j), y - (y0 + b * i + a * j)) for (i, j), (x, y) in inner.items()]
    rms = math.sqrt(sum(e * e for e in res) / len(res))
    return len(inner), math.hypot(a, b), rms, max(res)

raw = load("plate2")
unw = load("plate2u")
again = load("plate2v")
n = raw[1]
if unw[0]["TYPE"] != "UNWARPED":
    failures.append("unwarped TYPE %r" % unw[0]["TYPE"])
count_raw, pitch_raw, rms_raw, max_raw = fit(spots(raw[3], n))
count_unw, pitch_unw, rms_unw, max_unw = fit(spots(unw[3], n))
print("type %d: pitch %.3f; raw %d holes, rms %.3f max %.3f; unwarped %d holes, rms %.3f max %.3f pitch %.3f"
      % (dtype, pitch, count_raw, rms_raw, max_raw, count_unw, rms_unw, max_unw, pitch_unw))
if count_unw < 80:
    failures.append("only %d interior holes in the unwarped frame" % count_unw)
if not (rms_unw < 0.2 and max_unw < 0.5):
    failures.append("unwarped residuals rms %.3f max %.3f" % (rms_unw, max_unw))
if max_raw < 1.5:
    failures.append("the raw frame shows no distortion (max residual %.3f)" % max_raw)
if abs(pitch_unw - pitch) > 0.002 * pitch:
    failures.append("unwarped pitch %.3f, the plate's %.3f" % (pitch_unw, pitch))

# Counts: the unwarp moves counts, it makes none (besides the rounding of
# the shares) and loses only what falls off the frame.
total_raw, total_unw = sum(raw[3]), sum(unw[3])
lit = sum(1 for v in raw[3] if v > 0)
edge = sum(raw[3][y * n + x] for y in range(n) for x in range(n)
           if min(x, y, n - 1 - x, n - 1 - y) < 6)
if not (total_raw - edge <= total_unw < total_raw + 0.5 * lit):
    failures.append("totals: raw %d (%d near the edges, %d pixels with counts), unwarped %d"
                    % (total_raw, edge, lit, total_unw))
if again[3] != unw[3]:
    failures.append("the second start unwarps to other pixels")
if failures:
    for f in failures:
        print("FAIL: type %d: %s" % (dtype, f))
    sys.exit(1)
PY
    cd "$top" || exit 1
}

run_detector 1
run_detector 2
echo PASS
