#!/usr/bin/env bash
# The command shell as a user meets it, unattended:
#   - ECHO writes to a file only where /OUT= is given: after a write and an
#     append, a plain ECHO leaves the file alone; a joined text too long to
#     write whole, and a bad /WAIT= value, are refused with nothing written;
#   - SAVE keeps the frame's own title unless one is typed, and a frame saved
#     over is named in the log ("Replaced ...");
#   - a script finds the script it calls in its own directory, and a call
#     that finds nothing names the places it looked in;
#   - a /PROJECT= that cannot be used ends the run with status 1 before any
#     command;
#   - a user task (USER) in a script runs where it stands, before the
#     script's next line, a QUIT after it included.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
e2e_own_system

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run NAME [SWITCH...]: the program on NAME.slm of the current directory;
# its status in $status, its standard error in NAME.err.
run() {
    local name="$1"
    shift
    timeout 60 "$drav" "$@" /COM=@"$name" </dev/null >"$name.out" 2>"$name.err"
    status=$?
}

# 1. ECHO: /OUT= and /APPEND count where given.
cat > echo.slm <<'SCRIPT'
ECHO "A: 42" /OUT=results.txt
ECHO "B: 17" /OUT=results.txt /APPEND
ECHO "finished"
SCRIPT
run echo
[[ $status -eq 0 ]] || fail "echo: exit status $status; $(cat echo.err)"
[[ "$(cat results.txt 2>/dev/null)" == $'A: 42\nB: 17' ]] ||
    fail "echo: results.txt is: $(cat results.txt 2>/dev/null)"

sixty=$(printf 'x%.0s' {1..60})
thirty=$(printf 'y%.0s' {1..30})
printf 'ECHO "%s" "%s" /OUT=long.txt\n' "$sixty" "$thirty" > long.slm
run long
[[ $status -eq 1 ]] || fail "long: exit status $status"
[[ ! -e long.txt ]] || fail "long: a cut text was written: $(cat long.txt)"
grep -q "Text longer than 80 characters refused" long.err || fail "long: $(cat long.err)"

for value in abc -5; do
    printf 'ECHO text /OUT=wait.txt /WAIT=%s\n' "$value" > badwait.slm
    run badwait
    [[ $status -eq 1 ]] || fail "/WAIT=$value: exit status $status"
    [[ ! -e wait.txt ]] || fail "/WAIT=$value: the text was written"
done

# 2. SAVE titles, and a frame saved over.
python3 - "$root/plain_1_001.mfrm" <<'PY' || exit 1
import sys
from frame_files import write_frame
write_frame(sys.argv[1], 64, lambda r, c: r + c, TITLE="")
PY
cat > titles.slm <<'SCRIPT'
LOGFILE /NEW titles.log
LOAD plain_1_001 /DISPLAY=100
SAVE std_1_001 /TITLE="AgBh standard"
SAVE poly_1_001 /TITLE="Polymer 20 s"
LOAD std_1_001 /DISPLAY=100
SAVE copy_1_001
SAVE copy_1_001
LOAD plain_1_001 /DISPLAY=100
SAVE untitled_1_001
SCRIPT
run titles
[[ $status -eq 0 ]] || fail "titles: exit status $status; $(cat titles.err)"
python3 - "$root" <<'PY' || failures=$((failures + 1))
import sys
from frame_files import read_frame_or_fail
root = sys.argv[1]
bad = False
for name, title in (("copy_1_001", "AgBh standard"), ("poly_1_001", "Polymer 20 s"),
                    ("untitled_1_001", "")):
    h, _, _, _ = read_frame_or_fail("%s/%s.mfrm" % (root, name))
    if h["TITLE"] != title:
        print("FAIL: %s: TITLE is %r, wanted %r" % (name, h["TITLE"], title))
        bad = True
sys.exit(1 if bad else 0)
PY
[[ $(grep -c "Replaced .*copy_1_001.mfrm" titles.log) -eq 1 ]] ||
    fail "titles: the log does not name the replaced frame once: $(grep -i replaced titles.log)"

# 3. Scripts beside each other, started in their directory while the
# program works in its project's.
mkdir -p sib
printf '@inner\nECHO outer /OUT="%s/sib.txt" /APPEND\n' "$root" > sib/outer.slm
printf 'ECHO inner /OUT="%s/sib.txt"\n' "$root" > sib/inner.slm
printf '@nosuch\n' > sib/lost.slm
(
    cd sib || exit 1
    run outer
    echo "$status" > outer.status
    run lost
    echo "$status" > lost.status
)
[[ "$(cat sib/outer.status)" == 0 ]] || fail "outer: exit status $(cat sib/outer.status); $(cat sib/outer.err)"
[[ "$(cat sib.txt 2>/dev/null)" == $'inner\nouter' ]] || fail "outer: sib.txt is: $(cat sib.txt 2>/dev/null)"
[[ "$(cat sib/lost.status)" == 1 ]] || fail "lost: exit status $(cat sib/lost.status)"
grep -q "looked in $root/sib/" sib/lost.err || fail "lost: the places are not named: $(cat sib/lost.err)"
# What went wrong in words: the script is not found (no system code name).
grep -q "nosuch.slm: not found (looked in " sib/lost.err || fail "lost: the cause is not said: $(cat sib/lost.err)"

# 4. A project that cannot be used.
printf 'ECHO ran /OUT="%s/ran.txt"\n' "$root" > s.slm
run s /PROJECT=nosuch
[[ $status -eq 1 ]] || fail "nosuch: exit status $status"
[[ ! -e ran.txt ]] || fail "nosuch: a command ran"
grep -q "Unable to use specified project: nosuch" s.err || fail "nosuch: $(cat s.err)"

# 5. A user task in a script runs before the script's next line.
mkdir -p tasks_sys
cp -r "$(dirname "${BASH_SOURCE[0]}")/../../data/sysdata/." tasks_sys/
printf '[3]\nslam "ECHO task /OUT=task.txt /APPEND"\n' > tasks_sys/usertask.ini
for ending in QUIT "ECHO after /OUT=task.txt /APPEND"; do
    rm -f task.txt
    printf 'USER 3\nWAIT 1\n%s\n' "$ending" > usertask.slm
    DRAV_SYSDATA="$root/tasks_sys/" run usertask
    [[ $status -eq 0 ]] || fail "USER 3 then $ending: exit status $status; $(cat usertask.err)"
    want=task
    [[ $ending == QUIT ]] || want=$'task\nafter'
    [[ "$(cat task.txt 2>/dev/null)" == "$want" ]] ||
        fail "USER 3 then $ending: task.txt is: $(cat task.txt 2>/dev/null)"
done

if (( failures > 0 )); then
    exit 1
fi
echo "PASS"
