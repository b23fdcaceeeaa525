#!/usr/bin/env bash
# Scripts run without anyone at the screen (no display: the window is made
# offscreen, so the run is unattended) end by themselves:
#   - a script that fails in its second line ends the run at once with a
#     non-zero status, the error on the standard error, its third line unrun;
#     so does a failure in a nested script and a bad qualifier;
#   - a script that ends without QUIT ends the run with status 0;
#   - the prompt of a frame not marked UNWARPED (INTEGRATE /CHI) is answered
#     at once, its text on the standard error;
#   - /APPEND=N means no: two writes into one TRACEO file leave one curve;
#   - the log file holds each command's lines while the program still runs;
#   - a script named on the command line is found in the directory the
#     program was started in, although the program works in its project's;
#   - a file that cannot be opened is named in the message;
#   - a run without a command line (no /COM= value), its standard input at
#     its end, is refused at once: nobody could give it a command.
# Argument: the program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
cd "$root" || exit 1

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run NAME SECONDS: the program on NAME.slm; its status in $status, its run
# time in whole seconds in $took, its standard error in NAME.err.
run() {
    local began
    began=$(date +%s%N)
    timeout "$2" "$drav" /COM=@"$1" </dev/null >"$1.out" 2>"$1.err"
    status=$?
    took=$((($(date +%s%N) - began) / 1000000000))
}

# What a run of a one-line script costs on this machine now: "at once"
# below means within a few seconds of it, well short of a prompt's
# ten-second time-out, however loaded the machine is.
printf 'ECHO ok /OUT=base.txt\n' > base.slm
run base 60
at_once=$((took + 3))

# 1. An error in the second line.
printf 'ECHO one /OUT=lines.txt\nNOSUCHVERB\nECHO three /OUT=lines.txt /APPEND\n' > second.slm
run second 30
[[ $status -ne 0 && $status -ne 124 ]] || fail "second: exit status $status (wanted a failure)"
(( took <= at_once )) || fail "second: took $took s (a one-line script: $((at_once - 3)) s)"
grep -q "NOSUCHVERB: Unrecognized command : second @ line   2" second.err ||
    fail "second: the error is not on the standard error: $(cat second.err)"
[[ "$(cat lines.txt 2>/dev/null)" == "one" ]] || fail "second: lines.txt is: $(cat lines.txt 2>/dev/null)"

# The same for a failure inside a nested script and for a bad qualifier.
printf 'ECHO inner /OUT=nested.txt\nLOAD "missing_1_001.mfrm"\nECHO after /OUT=nested.txt /APPEND\n' > inner.slm
printf '@inner\nECHO outer /OUT=nested.txt /APPEND\n' > outer.slm
run outer 30
[[ $status -ne 0 && $status -ne 124 ]] || fail "outer: exit status $status"
[[ "$(cat nested.txt 2>/dev/null)" == "inner" ]] || fail "outer: nested.txt is: $(cat nested.txt 2>/dev/null)"
# The message names the file that could not be opened.
grep -q "missing_1_001.mfrm: not found : inner @ line   2" outer.err ||
    fail "outer: $(cat outer.err)"
printf 'LOGFILE /ONN\nECHO never /OUT=never.txt\n' > badq.slm
run badq 30
[[ $status -ne 0 && $status -ne 124 ]] || fail "badq: exit status $status"
[[ ! -e never.txt ]] || fail "badq: the line after the error ran"
grep -q "ONN: Unrecognized qualifier" badq.err || fail "badq: $(cat badq.err)"

# 2. A script that ends without QUIT.
printf 'ECHO done /OUT=clean.txt\n' > clean.slm
run clean 30
[[ $status -eq 0 ]] || fail "clean: exit status $status; $(cat clean.err)"
[[ -s clean.txt ]] || fail "clean: the script did not run"

# 3. INTEGRATE /CHI on a frame that is not marked UNWARPED, and 4. /APPEND=N
# twice into one TRACEO file.
python3 - "$root/warp_1_001.mfrm" <<'PY' || exit 1
import math, sys
from frame_files import write_frame
def count(r, c):
    q = math.hypot(c - 128.0, r - 127.0)
    return int(100 + 1000.0 * math.exp(-((q - 60.0) ** 2) / 8.0))
write_frame(sys.argv[1], 256, count, npixelb=4, TYPE="DEFAULT", MAXIMUM="%10d" % 1100,
            CENTER="%14.7f%14.7f" % (128, 128), DISTANC="%14.7f" % 6)
PY
cat > chi.slm <<'SCRIPT'
LOAD warp_1_001.mfrm $null /DISPLAY=1200
INTEGRATE /CHI 2 20 -170 170 /NORMAL=1 /STEPSIZE=0.1
INTEGRATE /WRITE $TITLE /FILENAME=twice /FORMAT=TRACEO /APPEND=N
INTEGRATE /WRITE $TITLE /FILENAME=twice /FORMAT=TRACEO /APPEND=N
QUIT
SCRIPT
run chi 60
[[ $status -eq 0 ]] || fail "chi: exit status $status; $(cat chi.err)"
(( took <= at_once )) || fail "chi: took $took s (the UNWARPED prompt waited)"
grep -q "Frame type is not UNWARPED--Press ENTER to continue, ESC to quit  \[ENTER\]" chi.err ||
    fail "chi: the prompt is not on the standard error: $(cat chi.err)"
curves=$(grep -c "TRACEO FILE" twice.plt 2>/dev/null)
[[ "$curves" == "1" ]] || fail "twice.plt holds ${curves:-no} curves (wanted 1)"

# 5. The log while the program runs (read during WAIT), and after the
# program was killed.
printf 'LOGFILE /NEW live.log\nECHO logged /OUT=live.txt\nWAIT 30\nQUIT\n' > live.slm
"$drav" /COM=@live </dev/null >live.out 2>live.err &
pid=$!  # the program itself, so that kill -9 reaches it
logged() { grep -q "^ECHO" live.log 2>/dev/null && grep -q "^      \$1=logged" live.log; }
for _ in $(seq 1 50); do
    logged && break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "live: the program ended before the log was read"
logged || fail "live: the log holds no ECHO block while the program runs: $(cat live.log)"
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
logged || fail "live: the log lost the ECHO block when the program was killed"

# 6. A script named on the command line, found where the program started,
# while the program works in its project's directory ($root).
mkdir -p start
printf 'ECHO started /OUT=started.txt\n' > start/job.slm
(cd start && timeout 30 "$drav" /COM=@job </dev/null >../job.out 2>../job.err)
status=$?
[[ $status -eq 0 ]] || fail "job: exit status $status; $(cat job.err)"
[[ -s started.txt ]] || fail "job: the script in the start directory did not run"

# 7. No command line: menu mode, and command mode without a line.
for arguments in "" "/COM" "/NODI /NODE"; do
    began=$(date +%s%N)
    # shellcheck disable=SC2086 # the words are the arguments
    timeout 30 "$drav" $arguments </dev/null >bare.out 2>bare.err
    status=$?
    took=$((($(date +%s%N) - began) / 1000000000))
    [[ $status -ne 0 && $status -ne 124 ]] || fail "'$arguments': exit status $status"
    (( took <= at_once )) || fail "'$arguments': took $took s"
    grep -q "an unattended run needs a script, /COM=@name" bare.err || fail "'$arguments': $(cat bare.err)"
done

# 8. No command line, an instrument service named that nobody serves (or
# that closes): the run ends once nothing can come, with words.
printf 'import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.bind(sys.argv[1])\ns.listen(1)\nc,_=s.accept()\nc.recv(64)\n' > closing.py
for kind in absent closing; do
    rm -f "$root/svc.sock"
    if [[ $kind == closing ]]; then
        python3 closing.py "$root/svc.sock" & server=$!
        for _ in $(seq 50); do [[ -S "$root/svc.sock" ]] && break; sleep 0.1; done
    fi
    began=$(date +%s%N)
    DRAV_INSTRUMENT_SERVICE="unix:$root/svc.sock" timeout 30 "$drav" /COM </dev/null >svc.out 2>svc.err
    status=$?
    took=$((($(date +%s%N) - began) / 1000000000))
    [[ $kind == closing ]] && { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
    [[ $status -eq 1 ]] || fail "service $kind: exit status $status"
    (( took <= at_once )) || fail "service $kind: took $took s"
    grep -q "the instrument service is not connected and no script runs" svc.err ||
        fail "service $kind: $(cat svc.err)"
done

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "unattended end-to-end checks passed"
