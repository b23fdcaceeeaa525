#!/usr/bin/env bash
# Runs SCAN /MULTITARGETS and SCAN /VELDRONY through the real program on the
# simulated instrument with a fake radial-integration program
# (drav_fake_peer, built beside the program) on the request socket.  A first
# run writes the configuration; then "targets.txt" gets three targets and a
# second run collects them, runs a 2 x 2 raster and stops accepting target
# lists.  Checks the frames (one per target at its X and Y, the two
# background frames) and the requests the fake received, in order, every
# one of them well formed.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
peer_program="$(cd "$(dirname "$drav")" && pwd)/drav_fake_peer"
cd "$root" || exit 1
if [[ ! -x "$peer_program" ]]; then
    echo "FAIL: no fake radial-integration program at $peer_program"
    exit 1
fi

# The clock runs 20 times faster: the command-mode questions time out at
# once and the exposures take no time.
cat > world.sim <<'SIM'
time_scale = 20
SIM
export DRAV_SIM_SETTINGS="$root/world.sim"
export DRAV_RADIAL_REQUEST_PIPE="unix:$root/request.sock"
export DRAV_RADIAL_NOTICE_PIPE="unix:$root/notice.sock"
e2e_own_system

cat > first.slm <<'SCRIPT'
EXIT
SCRIPT
e2e_run_script first 120 </dev/null

# Three targets inside the default software limits, RSW 0.
cat > targets.txt <<'TARGETS'
1    001      2.000   3.000        0.20    0.000
2    001      4.500   1.500        0.20    0.000
3    001      6.000   7.250        0.20    0.000
TARGETS
cat > scan.slm <<'SCRIPT'
SCAN /MULTITARGETS e2t /STARTRUN=1 /ENDRUN=3 /TITLE="target title" /SAMPLE=s /DISPLAY=0
SCAN /VELDRONY veld "background title" 5 5 0.2 /XBEG=2 /XEND=3 /XINC=1 /YBEG=2 /YEND=3 /YINC=1 /SCANTIME=0.2
SCAN /ACCEPTTARGETS OFF
ECHO scanned /OUT=scan_done.txt
EXIT
SCRIPT

# Two notices per target, then ping, grid, settings, names, four points
# and the end notice.
steps=()
for _ in $(seq 1 15); do steps+=(reply:0); done
"$peer_program" radial "$root/request.sock" "$root/peer.log" 60 "${steps[@]}" &
peer_pid=$!
e2e_run_script scan 120 </dev/null
for _ in $(seq 1 100); do
    kill -0 "$peer_pid" 2>/dev/null || break
    sleep 0.1
done
kill "$peer_pid" 2>/dev/null
wait "$peer_pid" 2>/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=1; }
[[ "$(tr -d ' ' < scan_done.txt 2>/dev/null)" == "scanned" ]] || fail "the script did not reach its end"
touch peer.log
grep -q '^BAD' peer.log && fail "malformed requests: $(grep '^BAD' peer.log)"
mapfile -t log < peer.log
expected=(
    "RAD 6 a1=2 a2=3" "RAD 7" "RAD 6 a1=4.5 a2=1.5" "RAD 7" "RAD 6 a1=6 a2=7.25" "RAD 7"
    "RAD 5" "RAD 1 a1=2 a2=3 a3=1 a4=2 a5=3 a6=1"
)
for i in "${!expected[@]}"; do
    [[ "${log[$i]:-}" == "${expected[$i]}" ]] || fail "request $i: '${log[$i]:-}', expected '${expected[$i]}'"
done
[[ "${log[8]:-}" == "RAD 8 "* ]] || fail "no settings request: '${log[8]:-}'"
[[ "${log[9]:-}" == "RAD 9 a1=5 a2=5 "*"000.mfrm & 001" ]] || fail "no background names: '${log[9]:-}'"
points=("a1=2 a2=2" "a1=3 a2=2" "a1=3 a2=3" "a1=2 a2=3")
for i in 0 1 2 3; do
    [[ "${log[$((10 + i))]:-}" == "RAD 4 ${points[$i]} extra="* ]] || fail "point $i: '${log[$((10 + i))]:-}'"
done
[[ "${log[14]:-}" == "RAD 3 text=/"*"/veld.rad" ]] || fail "no end notice: '${log[14]:-}'"
[[ ${#log[@]} -eq 15 ]] || fail "expected 15 requests, got ${#log[@]}"

python3 - "$root" <<'PY' || failures=1
import glob, os, sys
from frame_files import read_frame
root = sys.argv[1]
failures = []
for run, x, y in ((1, 2.0, 3.0), (2, 4.5, 1.5), (3, 6.0, 7.25)):
    name = "e2t_%d_001.mfrm" % run
    path = os.path.join(root, name)
    if not os.path.exists(path):
        failures.append("%s was not written" % name)
        continue
    h, rows, cols, values = read_frame(path)
    ending = [float(v) for v in h["ENDING2"].split()]
    if abs(ending[0] - x) > 1e-3 or abs(ending[1] - y) > 1e-3:
        failures.append("%s: ENDING2 %r" % (name, h["ENDING2"]))
    if h["TITLE"].strip() != "target title" or h["SETNAME"] != "e2t":
        failures.append("%s: TITLE %r SETNAME %r" % (name, h["TITLE"], h["SETNAME"]))
for number in ("000", "001"):
    found = glob.glob(os.path.join(root, "veld*%s.mfrm" % number))
    if len(found) != 1:
        failures.append("background frame %s: %r" % (number, found))
        continue
    h, rows, cols, values = read_frame(found[0])
    ending = [float(v) for v in h["ENDING2"].split()]
    if abs(ending[0] - 5.0) > 1e-3 or abs(ending[1] - 5.0) > 1e-3:
        failures.append("%s: ENDING2 %r" % (found[0], h["ENDING2"]))
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY

if [[ $failures -ne 0 ]]; then
    cat peer.log out.txt err.txt
    exit 1
fi
echo "SCAN targets end-to-end check passed"
