#!/usr/bin/env bash
# An instrument service that accepts the program's connections and then
# reads nothing: a script of thousands of ECHO lines (each a status line for
# the service) still ends, the link is said to be down once, naming the
# service, and the run goes on without it.  Runs the real program
# unattended.  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()

# The service: listens on a Unix socket, accepts every connection, keeps it
# open and never reads from it; ends when its standard input closes.
cat > stalled.py <<'PY'
import os, select, socket, sys
path = sys.argv[1]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(path)
s.listen(8)
print("ready", flush=True)
kept = []
while True:
    r, _, _ = select.select([s, sys.stdin], [], [], 120)
    if not r or sys.stdin in r:
        break
    c, _ = s.accept()
    c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    kept.append(c)
PY
coproc service { exec "$e2e_python" stalled.py "$root/svc.sock"; }
read -r -t 20 ready <&"${service[0]}"
[[ ${ready:-} == ready ]] || { echo "FAIL: the stalled service did not start"; exit 1; }
export DRAV_INSTRUMENT_SERVICE="unix:$root/svc.sock"

line=$(printf 'status line %060d' 0)
{
    for ((i = 1; i <= 3000; i++)); do echo "ECHO \"$i $line\""; done
    echo 'ECHO "last line"'
    echo QUIT
} > many.slm
timeout 240 "$drav" /COM=@many </dev/null >out.txt 2>err.txt
status=$?
exec {service[1]}>&-
[[ $status -eq 0 ]] || failures+=("the run of 3000 ECHO lines ended with status $status")
said=$(grep -cF "Instrument service \"PelkService\" at unix:$root/svc.sock: connection down (it took nothing for 10 s); going on without it" err.txt)
[[ $said -eq 1 ]] || failures+=("the link was said down $said times, not once")

e2e_report out.txt err.txt
