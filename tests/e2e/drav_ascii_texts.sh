#!/usr/bin/env bash
# Names and texts beyond ASCII in the files whose readers expect ASCII: runs
# the real program unattended on the simulated instrument: a user name
# beyond ASCII from CONFIGURE, an ADD, SAVE under names beyond ASCII, a
# curve written as RAW 1.01 and as plot text with such a title and name, and
# new projects named from such letters (one character for each).
# Checks that every frame header and the plot text hold ASCII only, with the
# texts in their ASCII form ("\u00E9"), that the files keep their own names
# on disk, and that the frames and curves read back as written (the program
# shows the names).  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

cat > world.sim <<'SIM'
holder = 9 11 9 11 agbeh
time_scale = 20
SIM
# The curve read first: 20 points from 2-theta 10.0 by 0.5.
python3 - "$root/in.raw" <<'PY' || exit 1
import struct, sys
h = bytearray(712)
h[0:8] = b"RAW1.01\0"
struct.pack_into("<i", h, 12, 1)
h[326:331] = b"Curve"
h[608:610] = b"Cu"
struct.pack_into("<ddddd", h, 616, 1.54184, 1.54056, 1.54439, 1.39222, 0.5)
r = bytearray(304)
struct.pack_into("<ii", r, 0, 304, 20)
struct.pack_into("<d", r, 16, 10.0)
struct.pack_into("<d", r, 176, 0.5)
struct.pack_into("<fi", r, 192, 1.0, 2)
with open(sys.argv[1], "wb") as f:
    f.write(bytes(h) + bytes(r) + struct.pack("<20f", *[100.0 + i for i in range(20)]))
PY

cat > texts.slm <<'SCRIPT'
CONFIGURE /EDIT /USER="Anna Öberg"
ADD 2 /CLEAR
SAVE "Sävé€" /TITLE="Probe für 25 °C"
SAVE "tête"
LOAD "Sävé€"
SAVE "Проба_1_001"
PEAKS /LOAD in.raw /RANGE=1 /QUADRANT=0
INTEGRATE /WRITE "Sävé€ tête" /FILENAME=kurve_Проба /FORMAT=D /APPEND=N /SCALE=1.0
INTEGRATE /WRITE "Sävé€ tête" /FILENAME=kurve_Проба /FORMAT=TRACEO /APPEND=N /SCALE=1.0
PEAKS /LOAD kurve_Проба.plt /QUADRANT=0
INTEGRATE /WRITE $TITLE /FILENAME=again /FORMAT=D /APPEND=N /SCALE=1.0
PROJECT /NEW /CNAME=prüf
PROJECT /NEW /CNAME=café
QUIT
SCRIPT

export DRAV_SIM_SETTINGS="$root/world.sim"
e2e_own_system
e2e_run_script texts 120 </dev/null

python3 - "$root" <<'PY'
import os, sys
from frame_files import header_items
root = sys.argv[1]
failures = []

def ascii_only(name, data):
    bad = [i for i, b in enumerate(data) if b >= 0x80]
    if bad:
        failures.append("%s: byte 0x%02X beyond ASCII at %d" % (name, data[bad[0]], bad[0]))

def text(form):
    return form.encode("ascii").decode("unicode_escape")

frames = {
    "S\u00e4v\u00e9\u20ac.mfrm": ("S\\u00E4v\\u00E9\\u20AC.mfrm", "Probe f\\u00FCr 25 \\u00B0C"),
    "t\u00eate.mfrm": ("t\\u00EAte.mfrm", None),
    "\u041f\u0440\u043e\u0431\u0430_1_001.mfrm":
        ("\\u041F\\u0440\\u043E\\u0431\\u0430_1_001.mfrm", None),
}
on_disk = set(os.listdir(root))
for name, (filenam, title) in frames.items():
    if name not in on_disk:
        failures.append("%s not on disk: %r" % (name, sorted(on_disk)))
        continue
    data = open(os.path.join(root, name), "rb").read()
    ascii_only(name, data[:7680])
    h = header_items(data)
    for key, want in (("FILENAM", filenam), ("USER", "Anna \\u00D6berg"), ("TITLE", title)):
        got = h.get(key, "").strip()
        if want is not None and got != want:
            failures.append("%s: %s %r, not %r" % (name, key, got, want))
    if text(h.get("FILENAM", "").strip()) != name:
        failures.append("%s: FILENAM does not read back as the name" % name)

plot = "kurve_\u041f\u0440\u043e\u0431\u0430.plt"
raw = "kurve_\u041f\u0440\u043e\u0431\u0430.raw"
for name in (plot, raw, "again.raw"):
    if name not in on_disk:
        failures.append("%s not on disk: %r" % (name, sorted(on_disk)))
if plot in on_disk:
    data = open(os.path.join(root, plot), "rb").read()
    ascii_only(plot, data)
    if b"!@!!Title: S\\u00E4v\\u00E9\\u20AC t\\u00EAte\r\n" not in data:
        failures.append("%s: no title line in its ASCII form" % plot)
# The title read back from the plot text goes into the next file as it was.
for name in (raw, "again.raw"):
    if name in on_disk:
        data = open(os.path.join(root, name), "rb").read()
        title = data[326:386].split(b"\0")[0]
        if title != b"S\\u00E4v\\u00E9\\u20AC t\\u00EAte":
            failures.append("%s: title %r" % (name, title))

# Project names made from letters beyond ASCII: one character for each.
names = [l.split("=")[0] for l in open(os.environ["DRAV_PROJECT"], errors="replace")]
for want in ("PRUF0", "CAFE0"):
    if want not in names:
        failures.append("no project %s: %r" % (want, names))

for f in failures:
    print("FAIL: " + f)
if failures:
    for f in ("out.txt", "err.txt"):
        print("---- " + f)
        print(open(os.path.join(root, f), errors="replace").read())
    sys.exit(1)
print("PASS")
PY
