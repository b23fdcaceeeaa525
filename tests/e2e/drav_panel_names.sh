#!/usr/bin/env bash
# What the information panel names, seen by an instrument service that the
# real program (unattended, on the simulated instrument) tells the panel's
# values and that sends it its commands, as a person types them:
#   DISPLAY pf_1_001                  the named frame is shown: the panel
#                                     tells its name, counts and time
#   ADD 2 /CLEAR /SHUTTER /DISPLAY=0  nothing shown: the panel follows the
#                                     frame in memory, "Data just collected"
#   SAVE pf_2_001                     the panel tells the saved frame's name,
#                                     and the counts and time the file holds
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()

cat > world.sim <<'SIM'
holder = 9 11 9 11 agbeh
time_scale = 20
SIM
export DRAV_SIM_SETTINGS="$root/world.sim"
e2e_own_system
python3 - <<'PY'
from frame_files import write_frame
write_frame("pf_1_001.mfrm", 64, lambda r, c: (r + c) % 50,
            NCOUNTS="%10d" % 77777, CUMULAT="%14.7f" % 12.5)
PY

# The service: accepts the program's control connection (the first) and
# data connection; at each "Waiting for next command" it writes what the
# data connection brought so far into the log and sends the next command;
# after the last one QUIT.
cat > service.py <<'PY'
import select, socket, sys, time
path, out = sys.argv[1], sys.argv[2]
commands = sys.argv[3:] + ["QUIT"]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(path)
s.listen(8)
print("ready", flush=True)
log = open(out, "w")
conns, control, data = [], None, None
pending = b""

def drain():
    while data is not None:
        r, _, _ = select.select([data], [], [], 0.2)
        got = data.recv(65536) if r else b""
        if not got:
            return
        log.write(got.decode("latin-1").replace("\r", ""))

deadline = time.time() + 120
while time.time() < deadline:
    r, _, _ = select.select([s] + conns, [], [], 1)
    for x in r:
        if x is s:
            c, _ = s.accept()
            conns.append(c)
            if control is None:
                control = c
            else:
                data = c
            continue
        got = x.recv(65536)
        if not got:
            conns.remove(x)
        elif x is data:
            log.write(got.decode("latin-1").replace("\r", ""))
        else:
            pending += got
            while b"Waiting for next command" in pending:
                pending = pending.split(b"Waiting for next command", 1)[1]
                drain()
                if commands:
                    line = commands.pop(0)
                    log.write("> %s\n" % line)
                    control.sendall(b"SLAM: " + line.encode() + b"\r\n")
    if control is not None and not conns:
        break
log.close()
PY
coproc service {
    exec "$e2e_python" service.py "$root/svc.sock" panel.txt "DISPLAY pf_1_001" \
        "ADD 2 /CLEAR /SHUTTER /DISPLAY=0" "SAVE pf_2_001"
}
read -r -t 20 ready <&"${service[0]}"
[[ ${ready:-} == ready ]] || { echo "FAIL: the service did not start"; exit 1; }
export DRAV_INSTRUMENT_SERVICE="unix:$root/svc.sock"
timeout 100 "$drav" /COM </dev/null >out.txt 2>err.txt
status=$?
# The service ends once the program has closed its connections (bash
# forgets a coprocess that has ended).
[[ -n ${service_PID:-} ]] && wait "$service_PID" 2>/dev/null
[[ $status -eq 0 ]] || failures+=("the run ended with status $status")

python3 - "$root" >check.txt <<'PY'
import sys
from frame_files import read_frame
root = sys.argv[1]
# The panel's last values after each command.
after = {}
command = None
for line in open(root + "/panel.txt", encoding="latin-1"):
    line = line.rstrip("\n")
    if line.startswith("> "):
        command = line[2:]
        after[command] = {}
    elif command and line.startswith("T") and len(line) > 4:
        after[command][line[1:3]] = line[4:]

def same(told, held):
    return told is not None and abs(float(told) - float(held)) <= 1e-4 * max(1.0, abs(float(held)))

shown = after.get("DISPLAY pf_1_001", {})
if not shown.get("SB", "").endswith("/pf_1_001.mfrm") or shown.get("SH") != "77777" or \
        not same(shown.get("SI"), 12.5):
    print("DISPLAY pf_1_001 typed: the panel told %r" % shown)
added = after.get("ADD 2 /CLEAR /SHUTTER /DISPLAY=0", {})
saved = after.get("SAVE pf_2_001", {})
h, rows, cols, values = read_frame(root + "/pf_2_001.mfrm")
if added.get("SB") != "Data just collected" or added.get("SH") != h["NCOUNTS"].split()[0]:
    print("ADD /DISPLAY=0: the panel told %r, not the frame in memory (NCOUNTS %s)" % (added, h["NCOUNTS"]))
if saved.get("SB") != "pf_2_001.mfrm" or saved.get("SH") != h["NCOUNTS"].split()[0] or \
        not same(saved.get("SI"), h["CUMULAT"].split()[0]):
    print("SAVE pf_2_001 of a frame not shown: the panel told %r, the file holds NCOUNTS %s CUMULAT %s"
          % (saved, h["NCOUNTS"], h["CUMULAT"]))
PY
while IFS= read -r line; do failures+=("$line"); done <check.txt

e2e_report panel.txt out.txt err.txt
