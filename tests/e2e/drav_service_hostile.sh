#!/usr/bin/env bash
# Instrument services that misbehave on the control connection, against the
# real program run unattended on a short script (WAIT 3, QUIT):
#   flood     sends "SLAM: ECHO ..." lines as fast as it can and never reads
#   longline  sends one "SLAM:" line of 2000 characters and closes, so that
#             the refusal told to it fails and takes the link down
# Neither crashes the program or holds it: the run ends with the script's
# status 0, the over-long line is refused and said, and a service that
# stopped taking what is sent to it is dropped with the reason said.
# And one that sends a command while the script waits (WAIT 2, WAIT 2, ECHO,
# QUIT):
#   during    sends one "SLAM: ECHO ... /OUT=" line a second after the
#             data connection told that the script runs
# The command cuts neither wait short and is not dropped by QUIT: the run
# takes its 4 s, and the command runs once the script's lines are over.
# And one that sends text that is no command:
#   garbage   sends lines that are no command and NUL bytes, twice
# Each kind is said once, with the service named.  Last, addresses where
# nothing listens are said at start with the address and the cause.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()

# The service: listens on a Unix socket and accepts the program's two
# connections; the first is the control connection.  Ends when its standard
# input closes.
cat > hostile.py <<'PY'
import os, select, socket, sys
path, kind = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(path)
s.listen(8)
print("ready", flush=True)
kept = []
control = None
flood = b"".join(b"SLAM: ECHO flood %06d\r\n" % i for i in range(2000))
while True:
    watch_out = [control] if kind == "flood" and control is not None else []
    r, w, _ = select.select([s, sys.stdin], watch_out, [], 120)
    if not r and not w or sys.stdin in r:
        break
    if s in r:
        c, _ = s.accept()
        kept.append(c)
        if control is None:
            control = c
            if kind == "during":
                # In the first of the script's waits: once the data
                # connection has told that the script runs (level 1), a
                # second on, however long the start took.
                s.settimeout(60)
                data, _ = s.accept()
                kept.append(data)
                data.settimeout(60)
                told = b""
                while b"TSL 1" not in told:
                    more = data.recv(4096)
                    if not more:
                        break
                    told += more
                select.select([], [], [], 1.0)
                c.sendall(b'SLAM: ECHO hello /OUT="p.txt"\r\n')
            elif kind == "garbage":
                for _ in range(2):
                    c.sendall(b"HELLO THERE\r\nGARBAGE\r\nSLAM: ECHO x\0\0\r\n")
            elif kind == "longline":
                # Once the program waits for its commands, the line, and
                # gone before the program reads it.
                got = b""
                c.settimeout(60)
                while b"Waiting for next command" not in got:
                    more = c.recv(4096)
                    if not more:
                        break
                    got += more
                c.sendall(b"SLAM: ECHO " + b"x" * 2000 + b"\r\n")
                c.close()
            else:
                c.setblocking(False)
    if w:
        try:
            control.send(flood)
        except BlockingIOError:
            pass
        except OSError:
            control = None
PY

for kind in flood longline during garbage; do
    rm -f "$root/svc.sock"
    coproc service { exec "$e2e_python" hostile.py "$root/svc.sock" "$kind"; }
    read -r -t 20 ready <&"${service[0]}"
    [[ ${ready:-} == ready ]] || { echo "FAIL: the $kind service did not start"; exit 1; }
    export DRAV_INSTRUMENT_SERVICE="unix:$root/svc.sock"
    if [[ $kind == during ]]; then
        printf 'WAIT 2\nWAIT 2\nECHO done /OUT="d.txt"\nQUIT\n' > w.slm
    else
        printf 'WAIT 3\nQUIT\n' > w.slm
    fi
    started=$(date +%s%N)
    timeout 200 "$drav" /COM=@w </dev/null >"out_$kind.txt" 2>"err_$kind.txt"
    status=$?
    took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
    exec {service[1]}>&-
    wait "$service_PID" 2>/dev/null
    [[ $status -eq 0 ]] || failures+=("$kind: the run ended with status $status")
    case $kind in
    flood)
        grep -qF 'Remote command queue full (1024 commands): command refused.' "err_$kind.txt" ||
            failures+=("flood: the refused commands are not said")
        said=$(grep -cF "Instrument service \"PelkService\" at unix:$root/svc.sock: connection down (it took nothing for 10 s); going on without it" "err_$kind.txt")
        [[ $said -eq 1 ]] || failures+=("flood: the service was said dropped $said times, not once")
        ;;
    during)
        (( took_ms >= 4000 && took_ms < 60000 )) ||
            failures+=("during: the run took $took_ms ms, not the script's 4 s")
        [[ $(cat p.txt 2>/dev/null) == hello ]] || failures+=("during: the remote command wrote no p.txt")
        [[ $(cat d.txt 2>/dev/null) == done ]] || failures+=("during: the script wrote no d.txt")
        # Read after the script's lines, before the end QUIT asked for.
        [[ -f p.txt && -f d.txt && ! p.txt -ot d.txt ]] ||
            failures+=("during: the remote command ran before the script's last lines")
        ;;
    garbage)
        for said in 'Remote text line that is no command ignored.' 'Remote text with NUL characters: they are dropped.'; do
            [[ $(grep -cF "Instrument service \"PelkService\" at unix:$root/svc.sock: $said" "err_$kind.txt") -eq 1 ]] ||
                failures+=("garbage: '$said' is not said once with the service named")
        done
        ;;
    longline)
        # Both name the service one way: its type and its address.
        grep -qF "Instrument service \"PelkService\" at unix:$root/svc.sock: Remote text line longer than 1024 characters refused." "err_$kind.txt" ||
            failures+=("longline: the refused line is not said")
        grep -qF "Instrument service \"PelkService\" at unix:$root/svc.sock: connection down (it closed the connection); going on without it" "err_$kind.txt" ||
            failures+=("longline: the service is not said dropped")
        ;;
    esac
done

# Nothing listening: said at start, with the address and the cause; a
# script run goes on, a run that waits for the service's commands ends.
printf 'ECHO hi /OUT=q.txt\nQUIT\n' > q.slm
for address in "unix:$root/nosuch.sock" "tcp:1"; do
    for line in /COM=@q /COM; do
        DRAV_INSTRUMENT_SERVICE="$address" timeout 60 "$drav" "$line" </dev/null >out_none.txt 2>err_none.txt
        status=$?
        want=0
        [[ $line == /COM ]] && want=1
        [[ $status -eq $want ]] || failures+=("$address $line: exit status $status, not $want")
        grep -qF "Instrument service \"PelkService\": nothing listens at $address; the program goes on without it" \
            err_none.txt || failures+=("$address $line: the address and the cause are not said")
    done
done

e2e_report out_flood.txt err_flood.txt out_longline.txt err_longline.txt out_during.txt err_during.txt \
    out_garbage.txt err_garbage.txt err_none.txt
