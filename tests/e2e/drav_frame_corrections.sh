#!/usr/bin/env bash
# Runs the real program unattended on a script that opens a log file and
# runs TRANSMISSION, BACKGROUND and LPA on frames written here, then QUITs;
# checks the log's statistics block, the background-corrected frame's pixels
# against the formula and the LPA-corrected frame's pixels on grid nodes
# against the factors of the formulas in docs/architecture.md.  Argument:
# the program binary.
set -u
drav="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/frames"
cd "$root" || exit 1
export DRAV_AUDIT_DIR="$root"

python3 - "$root/frames" <<'PY' || exit 1
import struct, sys
out = sys.argv[1]

def write(name, side, pixel, elapsda, ncounts, type_="SAMPLE", centre=(256, 256)):
    items = [
        ("FORMAT :", "%10d" % 86), ("VERSION:", "%10d" % 8), ("HDRBLKS:", "%10d" % 15),
        ("TYPE   :", type_), ("SITE   :", "UNKNOWN"), ("MODEL  :", "UNKNOWN"),
        ("USER   :", "UNKNOWN"), ("SAMPLE :", "UNKNOWN"), ("SETNAME:", "UNKNOWN"),
        ("RUN    :", "%10d" % 0), ("SAMPNUM:", "%10d" % 0), ("TITLE  :", "Written by the test"),
    ] + [("TITLE  :", "")] * 7 + [
        ("NCOUNTS:", "%10d" % ncounts), ("NOVERFL:", "%10d" % 0), ("MINIMUM:", "%10d" % 0),
        ("MAXIMUM:", "%10d" % 0), ("NONTIME:", "%10d" % 0), ("NLATE  :", "%10d" % 0),
        ("FILENAM:", name), ("CREATED:", "12/14/26   10:00:00"),
        ("CUMULAT:", "%14.7f" % elapsda), ("ELAPSDR:", "%14.7f" % elapsda),
        ("ELAPSDA:", "%14.7f" % elapsda),
        ("OSCILLA:", "%10d" % 0), ("NSTEPS :", "%10d" % 1), ("RANGE  :", "%14.7f" % 0.25),
        ("START  :", "%14.7f" % 0), ("INCREME:", "%14.7f" % 0.25), ("NUMBER :", "%10d" % 0),
        ("NFRAMES:", "%10d" % 1), ("ANGLES :", "%14.7f" % 0 * 4), ("NOVER64:", "%10d" % 0),
        ("NPIXELB:", "%10d" % 4), ("NROWS  :", "%10d" % side), ("NCOLS  :", "%10d" % side),
        ("WORDORD:", "%10d" % 0), ("LONGORD:", "%10d" % 0), ("TARGET :", "CU"),
        ("SOURCEK:", "%14.7f" % 40), ("SOURCEM:", "%14.7f" % 40), ("FILTER :", "UNKNOWN"),
        ("CELL   :", "%14.7f" % 1 * 3 + "%14.7f" % 90 * 2), ("CELL   :", "%14.7f" % 90),
        ("MATRIX :", "%14.7f%14.7f%14.7f%14.7f%14.7f" % (1, 0, 0, 0, 1)),
        ("MATRIX :", "%14.7f%14.7f%14.7f%14.7f" % (0, 0, 0, 1)), ("LOWTEMP:", "%10d" % 0),
        ("ZOOM   :", "%14.7f%14.7f%14.7f" % (0.5, 0.5, 1)),
        ("CENTER :", "%14.7f%14.7f" % centre), ("DISTANC:", "%14.7f" % 10),
        ("TRAILER:", "%10d" % -1), ("COMPRES:", "NONE"), ("LINEAR :", "%14.7f%14.7f" % (1, 0)),
        ("PHD    :", "%14.7f" % 0 * 2), ("PREAMP :", "%14.7f" % 0), ("CORRECT:", "UNKNOWN"),
        ("WARPFIL:", "UNKNOWN"), ("WAVELEN:", "%14.7f%14.7f%14.7f%14.7f" % (1.54184, 1.54056, 1.54439, 1.39222)),
        ("MAXXY  :", "%14.7f" % 255 * 2), ("AXIS   :", "%10d" % 2), ("ENDING :", "%14.7f" % 0 * 4),
        ("DETPAR :", "%14.7f" % 0 * 5), ("DETPAR :", "%14.7f" % 0), ("LUT    :", "NONE"),
        ("DISPLIM:", "%14.7f" % 0 * 2), ("PROGRAM:", "UNKNOWN"), ("ROTATE :", "%10d" % 0),
        ("BITMASK:", "$NULL"), ("OCTMASK:", "%12d" % 0 * 6), ("OCTMASK:", "%12d" % 0 * 2),
        ("ESDCELL:", "%14.7f" % 0.02 * 5), ("ESDCELL:", "%14.7f" % 0.02),
        ("DETTYPE:", "MULTIWIRE PIXPERCM: 47.5 CMTOGRID: 2.0"), ("NEXP   :", "%10d" % 1),
        ("CCDPARM:", "%14.7f" % 0 * 5),
        ("CHEM   :", "?"), ("MORPH  :", "?"), ("CCOLOR :", "?"), ("CSIZE  :", "?"),
        ("DNSMET :", "?"), ("DARK   :", "UNKNOWN"), ("AUTORNG:", "%14.7f" % 0 * 5),
        ("ZEROADJ:", "%14.7f" % 0 * 4), ("XTRANS :", "%14.7f" % 0 * 3), ("HKL&XY :", "%14.7f" % 0 * 5),
        ("AXES2  :", "%14.7f" % 0 * 4), ("ENDING2:", "%14.7f" % 0 * 4),
    ]
    assert len(items) == 93, len(items)
    header = b"".join((label + value).ljust(80).encode() for label, value in items)
    header += (b"\x1a\x04" + b"." * 78) * 3
    pixels = b"".join(struct.pack("<i", pixel(r, c)) for r in range(side) for c in range(side))
    with open(out + "/" + name, "wb") as f:
        f.write(header + pixels)

# TRANSMISSION: rates NCOUNTS / ELAPSDA of 400 (Ic), 100 (Isc), 20 (Is), 10 (Ia).
for name, rate in (("gc_bg.mfrm", 400), ("gc_s.mfrm", 100), ("s.mfrm", 20), ("bg.mfrm", 10)):
    write(name, 32, lambda r, c: 1, 10.0, rate * 10)
# BACKGROUND: sample (t 10), air (t 5), electronic (t 2), 128 x 128.
write("smp_1_001.mfrm", 128, lambda r, c: (r * 7 + c * 13) % 200, 10.0, 0, "SAMPLE")
write("air_1_001.mfrm", 128, lambda r, c: (r * 3 + c * 5) % 90, 5.0, 0, "SAMPLE AIR")
write("el_1_001.mfrm", 128, lambda r, c: (r + c) % 4, 2.0, 0, "SAMPLE DARK")
# LPA: 512 x 512 of 10000 counts, beam at column 256, 256 rows from the bottom.
write("lpa_1_001.mfrm", 512, lambda r, c: 10000, 60.0, 0)
PY

cat > corr.slm <<'SCRIPT'
LOGFILE /NEW corr._lg N
TRANSMISSION DRAV$FRAMES:gc_bg.mfrm DRAV$FRAMES:gc_s.mfrm DRAV$FRAMES:s.mfrm DRAV$FRAMES:bg.mfrm /TRANSMISSION=0.5
BACKGROUND smp_1_001.mfrm air_1_001.mfrm el_1_001.mfrm /TRANSMISSION=0.5 /K=2 bgc_1_001
LPA lpa_1_001 1 lpa_1_101 /MONOCHROMATOR=26.6 /AIRMU=0.01
QUIT
SCRIPT

env -u TEKO_DBGLEVEL -u DRAV_SIM_FAULT DRAV_FRAMES="$root/frames" \
    timeout 90 "$drav" /COM=@corr >out.txt 2>err.txt
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: exit status $status"
    cat out.txt err.txt
    exit 1
fi

python3 - "$root" <<'PY'
import glob, math, struct, sys
root = sys.argv[1]
failures = []

def header_items(data):
    items = {}
    for i in range(96):
        line = data[80 * i:80 * i + 80].decode("latin-1")
        items.setdefault(line[:7].strip(), line[8:].strip())
    return items

def frame(path):
    with open(path, "rb") as f:
        data = f.read()
    h = header_items(data)
    rows, cols, nb = int(h["NROWS"]), int(h["NCOLS"]), int(h["NPIXELB"])
    start = int(h["HDRBLKS"]) * 512
    fmt = {1: "B", 2: "H", 4: "i"}[nb]
    values = list(struct.unpack_from("<%d%s" % (rows * cols, fmt), data, start))
    table = start + rows * cols * nb
    for k in range(int(h["NOVERFL"])):
        record = data[table + 16 * k:table + 16 * k + 16].decode("latin-1")
        values[int(record[9:16])] = int(record[0:9])
    return h, cols, values

# The log: the statistics block of TRANSMISSION.
logs = glob.glob(root + "/**/corr._lg", recursive=True)
if not logs:
    failures.append("no log file")
else:
    lines = [l.rstrip("\n") for l in open(logs[0], encoding="latin-1")]
    want = ["!> Method:             Ts = (Isc/Tc-Is) / (Ic/Tc-Ip)",
            "!> Transmission Unk:        0.228"]
    for w in want:
        if w not in lines:
            failures.append("log lacks %r" % w)
    if not any(l.startswith("!> TRANSMISSION Statistics:  ") for l in lines):
        failures.append("log lacks the statistics heading")

# BACKGROUND with T 0.5, K 2, t_s 10, t_a 5, t_e 2: the frame memory first
# holds max(round(10 K (I_s / (t_s T) - I_a / t_a)), 0) = max(4 I_s - 4 I_a, 0),
# then max(round(0.1 m + (T - 1) K / (t_e T) I_e), 0) = max(round(0.1 m - I_e), 0).
def half_away(v):
    return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))
try:
    h, cols, values = frame(root + "/frames/bgc_1_001.mfrm")
    if ", BACKCORR" not in h["TYPE"]:
        failures.append("background TYPE is %r" % h["TYPE"])
    bad = 0
    for r in range(128):
        for c in range(128):
            s = (r * 7 + c * 13) % 200
            a = (r * 3 + c * 5) % 90
            e = (r + c) % 4
            m = max(4 * s - 4 * a, 0)
            want = max(half_away(0.1 * m - e), 0)
            if values[r * cols + c] != want:
                bad += 1
                if bad <= 5:
                    failures.append("background pixel (%d, %d) is %d, expected %d"
                                    % (c, r, values[r * cols + c], want))
except (OSError, KeyError, struct.error) as e:
    failures.append("background frame: %r" % (e,))

# LPA: 512 rows, step 16; d = (10 + 2) x 47.5 pixels, p = 47.5, c = cos^2 26.6,
# mu = 0.01 / 47.5 per pixel, face plate 0.8.  Node (i, j) lies at column
# 256 + 16 i, memory row 255 + 16 j; its factor is air x face x Lorentz x R.
def node_factor(i, j):
    d = 12.0 * 47.5
    x, y = 16.0 * i, -16.0 * j
    r = math.sqrt(d * d + x * x + y * y)
    two_theta = math.acos(d / r)
    c = math.cos(math.radians(26.6)) ** 2
    lorentz = (r / d) ** 3
    air = math.exp(0.01 / 47.5 * (r - d))
    face = math.exp(0.8 * (r / d - 1.0))
    reverse = 0.5 * (1.0 + c * math.cos(two_theta) ** 2)
    return air * face * lorentz * reverse
try:
    h, cols, values = frame(root + "/frames/lpa_1_101.mfrm")
    if ", LPA" not in h["TYPE"]:
        failures.append("LPA TYPE is %r" % h["TYPE"])
    for i, j in ((0, 0), (3, -2), (-7, 5), (10, 10), (-15, -15)):
        x, y = 256 + 16 * i, 255 + 16 * j
        want = math.trunc(10000 * node_factor(i, j))
        got = values[y * cols + x]
        if abs(got - want) > 1:
            failures.append("LPA pixel (%d, %d) is %d, expected %d" % (x, y, got, want))
    for x, y in ((0, 0), (511, 100), (200, 511), (0, 300)):
        if values[y * cols + x] != 10000:
            failures.append("LPA border pixel (%d, %d) changed to %d" % (x, y, values[y * cols + x]))
except (OSError, KeyError, struct.error) as e:
    failures.append("LPA frame: %r" % (e,))

if failures:
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1)
print("frame corrections passed")
PY
