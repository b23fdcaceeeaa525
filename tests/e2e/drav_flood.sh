#!/usr/bin/env bash
# Runs the real program unattended on the simulated instrument's flood
# source.  Multiwire: FLOOD /NEW collects the projections and builds the
# tables, an ADD goes through them; a second start reloads the correction
# from the configuration, collects again, resets it with FLOOD /LINEAR,
# collects, installs it again with FLOOD /LOAD and collects.  CCD (types 2
# and 9): FLOOD /NEW writes the raw flood frame and the correction frame, an
# ADD goes through the factors.  Checks the files' layouts and that the
# corrected frames are flat within their counting noise, while the raw data
# are not.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
e2e_own_system
cd "$root" || exit 1

# One world per run: the flood source (it needs neither tube nor shutter),
# the clock 60 times faster, read noise off, and the given setting line.
run_world() {  # DIRECTORY DETECTOR-TYPE FLUX SETTING SCRIPT...
    local dir="$root/$1" type="$2" flux="$3" setting="$4"
    shift 4
    mkdir -p "$dir/calib"
    cat > "$dir/world.sim" <<SIM
detector_type = $type
attachment = flood
flux = $flux
read_noise = 0
time_scale = 60
$setting
SIM
    # Each world is a project of its own: its frames, configuration and
    # audit files stay in its directory.
    (
        cd "$dir" || exit 1
        export DRAV_SIM_SETTINGS="$dir/world.sim" DRAV_CALIB="$dir/calib/"
        export DRAV_FRAMES="$dir/frames/" DRAV_PROJECT="$dir/projects.txt" DRAV_AUDIT_DIR="$dir"
        e2e_startup_project "$dir"
        for script in "$@"; do e2e_run_script "$script" 300 </dev/null; done
    ) || exit 1
}

mkdir -p "$root/mw" "$root/off" "$root/kvb" "$root/zolt"
cat > "$root/mw/first.slm" <<'SCRIPT'
DETECTOR /FE
FLOOD /NEW 60 /FILE=flat
ADD 60 /CLEAR
SAVE flatadd
EXIT
SCRIPT
cat > "$root/mw/second.slm" <<'SCRIPT'
ADD 60 /CLEAR
SAVE reloadadd
FLOOD /LINEAR
ADD 60 /CLEAR
SAVE linearadd
FLOOD /LOAD flat
ADD 60 /CLEAR
SAVE loadadd
EXIT
SCRIPT
# The source below the frame's middle, so that the Y projection is not
# symmetric about the middle channel; a frame through the linear tables.
cat > "$root/off/first.slm" <<'SCRIPT'
DETECTOR /FE
FLOOD /NEW 60 /FILE=off
FLOOD /LINEAR
ADD 60 /CLEAR
SAVE linearadd
EXIT
SCRIPT
for dir in kvb zolt; do
    cat > "$root/$dir/first.slm" <<'SCRIPT'
FLOOD /NEW 60 /FILE=ccd /COUNTS=2000000000
ADD 60 /CLEAR /COUNTS=2000000000
SAVE ccdadd
EXIT
SCRIPT
done
run_world mw 1 2e5 "" first second
run_world off 1 2e5 "centre_y = 400" first
run_world kvb 2 2e6 "" first
run_world zolt 9 2e6 "" first

python3 - "$root" <<'PY'
import math, sys
from frame_files import read_frame_or_fail
root = sys.argv[1]
failures = []
N = 16384

frame = read_frame_or_fail

# ---- Multiwire ----------------------------------------------------------------------
def text_blocks(path, heads):
    """The two blocks of a table or projection file: their "!" lines and
    the pairs of their 16384 lines."""
    lines = open(path).read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    blocks, at = [], 0
    for head in heads:
        if lines[at:at + len(head)] != head:
            failures.append("%s: lines %d.. are %r, not %r" % (path, at + 1, lines[at:at + len(head)], head))
            return None
        at += len(head)
        pairs = [tuple(int(w) for w in l.split()) for l in lines[at:at + N]]
        if [p[0] for p in pairs] != list(range(N)):
            failures.append("%s: block %d is not channels 0..16383" % (path, len(blocks) + 1))
            return None
        blocks.append([p[1] for p in pairs])
        at += N
    if at != len(lines):
        failures.append("%s: %d lines after the blocks" % (path, len(lines) - at))
    return blocks

mw = root + "/mw"
first = open(mw + "/calib/flat._fl").readline().rstrip("\n")
if first != "!     0     0     1  1024 -- FIRST LINE MUST CONTAIN XLO,YLO,MAG,FRAMESIZE":
    failures.append("flat._fl first line %r" % first)
table = text_blocks(mw + "/calib/flat._fl",
                    [[first, "!@!V0,0,1,.5", "!@!XX-Nominal", "!@!YX-Cor", "!@!M "],
                     ["!@!P ", "!@!N ", "!@!V0,.5,1,1", "!@!XY-Nominal", "!@!YY-Cor", "!@!M "]])
proj = text_blocks(mw + "/calib/flat._pj",
                   [["!@!V0,0,1,.5", "!@!XX-Projection", "!@!YCounts", "!@!M "],
                    ["!@!P ", "!@!N ", "!@!V0,.5,1,1", "!@!XY-Projection", "!@!YCounts", "!@!M "]])
if table is None or proj is None:
    print("FAIL: " + "; ".join(failures))
    sys.exit(1)
X, Y = table
px, stored_y = proj
py = stored_y[::-1]            # the file holds Y channel 16383 - i on line i
S = 1024
for name, t in (("X", X), ("Y", Y)):
    if any(b < a for a, b in zip(t, t[1:])) or t[0] != 0 or t[-1] != S - 1:
        failures.append("flat._fl: the %s table does not rise from 0 to %d" % (name, S - 1))

# The wire pattern: 97 periods over the channels, seen at that frequency of
# the projection and not at its neighbours.
def amplitude(p, k):
    re = sum(v * math.cos(2 * math.pi * k * i / N) for i, v in enumerate(p))
    im = sum(v * math.sin(2 * math.pi * k * i / N) for i, v in enumerate(p))
    return math.hypot(re, im) / sum(p)
for name, p in (("X", px), ("Y", py)):
    wire, near = amplitude(p, 97), max(amplitude(p, k) for k in (89, 91, 103, 105))
    if not (wire > 0.02 and wire > 5 * near):
        failures.append("flat._pj %s: wire pattern %.4f, neighbours %.4f" % (name, wire, near))

d = (12.0 + 2.0) * 47.5 * N / 512   # sample to detector plane, in channels
def geometric(i):
    # The share of the flood counts a flat detector puts at channel i: the
    # chord of the round active area times the point source's fall-off.
    t = i + 0.5 - N / 2
    return math.sqrt(max(N * N / 4 - t * t, 1.0)) / (d * d + t * t)

def sums(name):
    h, rows, cols, v = frame(mw + "/" + name + ".mfrm")
    if h.get("CORRECT", "").strip() not in ("flat", "flat._fl", "LINEAR"):
        failures.append("%s: CORRECT %r" % (name, h.get("CORRECT")))
    col, row = [0] * cols, [0] * rows
    for k, value in enumerate(v):
        col[k % cols] += value
        row[k // cols] += value
    return col, row

def flatness(t, p, s):
    """chi^2 per column of the sums against the flood's counts in the same
    channels, and the spread of the sums divided by the geometric factor
    over what counting and whole channels allow (first and last left out)."""
    chans = [[] for _ in range(S)]
    for i, k in enumerate(t):
        chans[k].append(i)
    ks = [k for k in range(1, S - 1) if chans[k]]
    flood = {k: sum(p[i] for i in chans[k]) for k in ks}
    share = {k: sum(p[i] / geometric(i) for i in chans[k]) for k in ks}
    gbar = {k: sum(geometric(i) for i in chans[k]) / len(chans[k]) for k in ks}
    a = {k: s[k] / flood[k] for k in ks}
    ma = sum(a.values()) / len(ks)
    chi = sum((a[k] / ma - 1) ** 2 / (1 / s[k] + 1 / flood[k]) for k in ks) / len(ks)
    b = {k: s[k] / gbar[k] for k in ks}
    mb, ms = sum(b.values()) / len(ks), sum(share.values()) / len(ks)
    spread = math.sqrt(sum((b[k] / mb - 1) ** 2 for k in ks) / len(ks))
    whole = math.sqrt(sum((share[k] / ms - 1) ** 2 for k in ks) / len(ks))
    counting = math.sqrt(sum(1 / s[k] + 1 / flood[k] for k in ks) / len(ks))
    return chi, spread / math.hypot(whole, counting)

for name in ("flatadd", "reloadadd", "loadadd"):
    col, row = sums(name)
    for axis, t, p, s in (("columns", X, px, col), ("rows", Y, py, row)):
        chi, ratio = flatness(t, p, s)
        if chi > 1.5 or ratio > 1.25:
            failures.append("%s %s: chi2 %.2f, spread %.2f of the allowed" % (name, axis, chi, ratio))
col, row = sums("linearadd")
if flatness(X, px, col)[0] < 20 or flatness(Y, py, row)[0] < 20:
    failures.append("the frame through the linear tables is flat as well")
# Through the linear tables row k holds Y channels 16k..16k+15: the stored
# Y projection read backwards has the shape of those rows.
stored_y = text_blocks(root + "/off/calib/off._pj",
                       [["!@!V0,0,1,.5", "!@!XX-Projection", "!@!YCounts", "!@!M "],
                        ["!@!P ", "!@!N ", "!@!V0,.5,1,1", "!@!XY-Projection", "!@!YCounts", "!@!M "]])[1]
h, rows, cols, v = frame(root + "/off/linearadd.mfrm")
row = [sum(v[k * cols:(k + 1) * cols]) for k in range(rows)]
def shape_distance(p):
    binned = [sum(p[16 * k:16 * k + 16]) for k in range(S)]
    tb, tr = sum(binned), sum(row)
    return sum((binned[k] / tb - row[k] / tr) ** 2 for k in range(S)) * S * S
right, reversed_ = shape_distance(stored_y[::-1]), shape_distance(stored_y)
if not right * 4 < reversed_:
    failures.append("the Y projection is not stored in reverse order (%.3g, %.3g)" % (right, reversed_))

info = open(mw + "/HalvexInstrumentInfo.txt").read() + open(mw + "/HalvexInstrumentLog.txt").read()
for text in ("Flood > New: New flood correction: flat", "Flood > Linear", "Flood > Load"):
    if text not in info:
        failures.append("audit: no %r" % text)

# ---- CCD ----------------------------------------------------------------------------
for dir in ("kvb", "zolt"):
    base = root + "/" + dir
    hf, n, _, ff = frame(base + "/calib/ccd._ff")
    hl, _, _, fl = frame(base + "/calib/ccd._fl")
    _, _, _, add = frame(base + "/ccdadd.mfrm")
    if hf["TITLE"].strip() != "Flood Frame" or hl["TITLE"].strip() != "Flood Correction":
        failures.append("%s: titles %r, %r" % (dir, hf["TITLE"], hl["TITLE"]))
    if hl["TYPE"].strip() != "FLOOD TABLE":
        failures.append("%s: correction TYPE %r" % (dir, hl["TYPE"]))
    good = [v for v in ff if v > 0]
    mean = sum(good) / len(good)
    wrong = sum(1 for v, f in zip(ff, fl)
                if v > 0 and abs(f - (0 if not 0.25 <= mean / v <= 4 else math.floor(1024 * mean / v + 0.5))) > 1)
    if wrong:
        failures.append("%s: %d factors are not 1024 x mean / count" % (dir, wrong))
    inner = [r * n + c for r in range(8, n - 8) for c in range(8, n - 8) if fl[r * n + c] > 0]
    m1 = sum(ff[i] for i in inner) / len(inner)
    m2 = sum(add[i] for i in inner) / len(inner)
    spread = math.sqrt(sum((add[i] - m2) ** 2 for i in inner) / len(inner))
    allowed = math.sqrt(m2 + m2 * m2 / m1)
    raw = math.sqrt(sum((ff[i] - m1) ** 2 for i in inner) / len(inner))
    if not (m1 > 50 and m2 > 50 and abs(spread / allowed - 1) < 0.2):
        failures.append("%s: flood mean %.1f, frame mean %.1f, spread %.2f, counting %.2f" % (dir, m1, m2, spread, allowed))
    if raw < 1.25 * math.sqrt(m1):
        failures.append("%s: the raw flood's spread %.2f is only counting (%.2f)" % (dir, raw, math.sqrt(m1)))

if failures:
    print("FAIL: " + "; ".join(failures))
    sys.exit(1)
print("FLOOD end-to-end check passed")
PY
