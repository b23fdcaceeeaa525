#!/usr/bin/env bash
# A day recorded with LOGFILE /SCRNEW in one project and replayed with
# "@rec" in a new project, against the real program run unattended:
#   - the curve file INTEGRATE /WRITE names from the frame shown (its
#     default) is recorded relative to the project, so that the replay
#     writes it into the new project and leaves the first one's alone;
#   - texts that look like a switch's Y or N (CONFIGURE /USER=y /SITE=n)
#     and a title holding quotes are recorded as texts and read back as
#     given;
#   - numbers a settings file held beyond their limits (a time-out of 99,
#     MINCPS 500) are brought to the limits and written as people write
#     them, in the recording and in the settings file;
#   - an ADD without /CLEAR names the frame it adds to before it starts.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()

first="$root/first"
second="$root/second"
mkdir -p "$first" "$second"

# in_project DIR: the run's project is DIR (a frames root and a project
# database of its own).
in_project() {
    export DRAV_FRAMES="$1/frames/" DRAV_PROJECT="$1/projects.txt"
    e2e_startup_project "$1"
    cd "$1" || exit 1
}

# A settings file whose time-out and minimum count rate lie beyond their
# limits (30 s, 100 cps).
in_project "$first"
printf 'CONFIGURE /EDIT /TIMEOUT=29 /MINCPS=77\nCONFIGURE /WRITE over._sc\nQUIT\n' > make.slm
e2e_run_script make 60
python3 - over._sc <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
record = 3 * 4096
def put(i, text):
    at = record + 2 + 80 * (i - 1)
    data[at:at + 80] = text.ljust(80).encode()
put(6, "500")
put(7, "99")
open(sys.argv[1], "wb").write(bytes(data))
PY

cat > day.slm <<'SCRIPT'
LOGFILE /NEW day
LOGFILE /SCRNEW rec
ADD 1 /CLEAR /SHUTTER /DISPLAY=0
SAVE polysub_1_001 /TITLE="He said ""hi"", it''s" /DISPLAY=0
DISPLAY polysub_1_001
INTEGRATE /CHI 5 25 -170 170 /NORMAL=1 /STEPSIZE=0.05
INTEGRATE /WRITE $TITLE /FORMAT=TRACEO /APPEND=N
INTEGRATE /WRITE $TITLE /FORMAT=TRACEO /APPEND=Y
ADD 1 /SHUTTER /DISPLAY=0
CONFIGURE /READ over._sc
CONFIGURE /EDIT /USER=y /SITE=n
LOGFILE /SCROFF
CONFIGURE /WRITE after._sc
QUIT
SCRIPT
e2e_run_script day 120
cp out.txt day_out.txt
cp err.txt day_err.txt
[[ -f polysub_1.plt ]] || failures+=("the day wrote no polysub_1.plt")
first_curve=$(md5sum < polysub_1.plt)
grep -q 'FILENAME=polysub_1.plt' rec.slm ||
    failures+=("the curve file is not recorded by its name in the project")
grep -qF "$first" rec.slm && failures+=("the recording names the first project's folder")
grep -q '/USER=y /SITE=n' rec.slm || failures+=("user y and site n are not recorded as texts")
grep -qF '/TITLE="He said ""hi"", it'"''"'s"' rec.slm ||
    failures+=("the title is not recorded with its quotes written twice")
grep -q '/MINCPS=100 /TIMEOUT=30' rec.slm ||
    failures+=("the numbers brought to their limits are not recorded as 100 and 30")
grep -q 'e+' rec.slm && failures+=("a number is recorded with an exponent")
grep -q '^!' rec.slm && failures+=("the recording warns of a value that will not read back")
grep -q 'Pre-clear off: ADD adds to the frame in memory, polysub_1_001.mfrm (1 s counted)' day._lg ||
    failures+=("the ADD without /CLEAR did not name the frame it adds to")

# The replay, in a new project, from its own copy of the recording (and of
# the settings file it reads).
cp rec.slm over._sc "$second/"
in_project "$second"
printf 'CONFIGURE /EDIT /USER=other /SITE=other\n@rec\nCONFIGURE /WRITE replayed._sc\nQUIT\n' > replay.slm
e2e_run_script replay 120
[[ -f "$second/polysub_1.plt" ]] || failures+=("the replay wrote no polysub_1.plt in its project")
[[ $(md5sum < "$first/polysub_1.plt") == "$first_curve" ]] ||
    failures+=("the replay changed the first project's polysub_1.plt")

python3 - "$first/after._sc" "$second/replayed._sc" "$second/polysub_1_001.mfrm" <<'PY'
import sys
failures = []
def texts(path):
    data = open(path, "rb").read()
    record = data[3 * 4096:4 * 4096]
    return [record[2 + 80 * i:2 + 80 * (i + 1)].decode("latin-1").rstrip() for i in range(45)]
first, replayed = texts(sys.argv[1]), texts(sys.argv[2])
for name, t in (("the day's", first), ("the replay's", replayed)):
    if t[2] != "y" or t[3] != "n":
        failures.append("%s user and site are %r and %r" % (name, t[2], t[3]))
if first[5] != "100" or first[6] != "30":
    failures.append("the settings file holds MINCPS %r and TIMEOUT %r" % (first[5], first[6]))
header = open(sys.argv[3], "rb").read(8192).decode("latin-1")
titles = [header[i + 8:i + 80].rstrip() for i in range(0, len(header), 80) if header[i:i + 8] == "TITLE  :"]
if not titles or titles[0] != 'He said "hi", it\'s':
    failures.append("the replayed frame's title is %r" % (titles[:1],))
if failures:
    print("FAIL: " + "; ".join(failures))
    sys.exit(1)
PY
[[ $? -eq 0 ]] || failures+=("the settings files and the replayed frame")

e2e_report "$first/day_out.txt" "$first/day_err.txt" "$first/rec.slm" "$first/day._lg" "$second/out.txt" \
    "$second/err.txt"
