#!/usr/bin/env bash
# Runs the real program unattended on a script that sets the user and the
# frame size through CONFIGURE /EDIT in command mode, writes the
# configuration to a file with CONFIGURE /WRITE, reads it back with
# CONFIGURE /READ and QUITs; then checks the file's CONFIGURE record.  Then
# a user name set and saved by EXIT must be the one the next start writes.
# Then typed values the user's level cannot change are refused with the
# level needed, and a value of the other page or no value at all is said.
# Last, the files a save writes kept as links into a shared folder stay
# links.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

cat > cfg.slm <<'SCRIPT'
CONFIGURE /EDIT /USER=tester /FRAMESIZE=512
CONFIGURE /WRITE cfgtest
CONFIGURE /READ cfgtest
QUIT
SCRIPT

env -u TEKO_DBGLEVEL -u DRAV_SIM_FAULT -u TEKO_USERNAME -u TEKO_SERVICE \
    timeout 60 "$drav" /COM=@cfg >out.txt 2>err.txt
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAIL: exit status $status"
    cat out.txt err.txt
    exit 1
fi

python3 - "$root/cfgtest._sc" <<'PY'
import struct, sys
try:
    with open(sys.argv[1], "rb") as f:
        data = f.read()
except OSError as e:
    print("FAIL: %r" % (e,))
    sys.exit(1)
record = data[3 * 4096:4 * 4096]
count = struct.unpack("<h", record[:2])[0]
def text(i):
    return record[2 + 80 * (i - 1):2 + 80 * i].decode("latin-1").rstrip()
failures = []
if count != 45:
    failures.append("record 4 holds %d texts" % count)
if text(3) != "tester":
    failures.append("text 3 is %r" % text(3))
if text(21) != "512":
    failures.append("text 21 is %r" % text(21))
if failures:
    print("FAIL: " + "; ".join(failures))
    sys.exit(1)
PY
[[ $? -eq 0 ]] || exit 1

# A user name set through CONFIGURE and saved by EXIT is the one the next
# start shows (and writes), with TEKO$USERNAME not defined.
run_unnamed() {  # run_unnamed SCRIPT
    env -u TEKO_DBGLEVEL -u DRAV_SIM_FAULT -u TEKO_USERNAME -u TEKO_SERVICE \
        timeout 60 "$drav" /COM=@"$1" >out.txt 2>err.txt
    local status=$?
    if [[ $status -ne 0 ]]; then
        echo "FAIL: exit status $status"
        cat out.txt err.txt
        exit 1
    fi
}
printf 'CONFIGURE /EDIT /USER="Persist Me"\nEXIT\n' > persist.slm
run_unnamed persist
printf 'CONFIGURE /WRITE restarted\nQUIT\n' > restart.slm
run_unnamed restart
user=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read()[3 * 4096:4 * 4096]
print(d[2 + 160:2 + 240].decode("latin-1").rstrip())' "$root/restarted._sc")
if [[ "$user" != "Persist Me" ]]; then
    echo "FAIL: after a restart the user name is '$user'"
    exit 1
fi
# At the user's level (no TEKO$SERVICE) the service fields are read-only:
# typed, they are refused and the configuration keeps its value.
cat > admin.slm <<'SCRIPT'
#ON ERR CONTINUE
LOGFILE /NEW admin
CONFIGURE /ADMIN /KV=100
CONFIGURE /EDIT /STANDBYIDLETIME=10
CONFIGURE /EDIT
CONFIGURE /WRITE admin
QUIT
SCRIPT
# The refusals are errors: the run's status is not looked at.
env -u TEKO_DBGLEVEL -u DRAV_SIM_FAULT -u TEKO_USERNAME -u TEKO_SERVICE \
    timeout 60 "$drav" /COM=@admin >out.txt 2>err.txt
for message in "KV is for the service level (TEKO\$SERVICE)" \
    "STANDBYIDLETIME is set with /ADMIN"; do
    grep -qF "$message" err.txt || { echo "FAIL: no message '$message': $(cat err.txt)"; exit 1; }
done
grep -qF "CONFIGURE /EDIT: nothing to change" admin._lg ||
    { echo "FAIL: CONFIGURE /EDIT without values says nothing"; cat admin._lg; exit 1; }
kv=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read()[3 * 4096:4 * 4096]
print(d[2 + 30 * 80:2 + 31 * 80].decode("latin-1").strip())' "$root/admin._sc")
if [[ "$kv" != "40" ]]; then
    echo "FAIL: the refused kV was taken: '$kv'"
    exit 1
fi
# The configuration, the target list and the project database kept as
# links into a shared folder (a whole path, a relative link, a chain of
# two): CONFIGURE /WRITE and EXIT write the shared files, which keep their
# permissions, and leave every link and nothing else.
mkdir shared
printf 'EXIT\n' > first.slm
run_unnamed first
mv drav._sc targets.txt projects.txt shared/
chmod 664 shared/*
ln -s "$root/shared/drav._sc" drav._sc
ln -s shared/projects.txt projects.txt
ln -s shared/targets.txt t.lnk
ln -s t.lnk targets.txt
printf 'CONFIGURE /EDIT /USER=Linked\nCONFIGURE /WRITE drav\nEXIT\n' > linked.slm
run_unnamed linked
for link in "drav._sc>$root/shared/drav._sc" "projects.txt>shared/projects.txt" \
    "targets.txt>t.lnk" "t.lnk>shared/targets.txt"; do
    [[ "$(readlink "${link%%>*}")" == "${link#*>}" ]] ||
        { echo "FAIL: ${link%%>*} is no longer a link to ${link#*>}"; ls -l; exit 1; }
done
grep -q Linked shared/drav._sc || { echo "FAIL: the shared configuration was not written"; exit 1; }
for name in drav._sc targets.txt projects.txt; do
    [[ "$(stat -c %a "shared/$name")" == 664 ]] || { echo "FAIL: shared/$name lost its permissions"; exit 1; }
done
leftover=$(ls . shared | grep '~' || true)
[[ -z "$leftover" ]] || { echo "FAIL: temporaries left: $leftover"; exit 1; }
echo "configure end-to-end check passed"
