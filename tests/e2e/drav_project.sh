#!/usr/bin/env bash
# The PROJECT command through the real program in command mode.  Run 1 makes
# two projects with PROJECT /NEW (their "$PROJECT" directories made here
# beforehand, so nothing is asked), switches back to the first and archives
# the second with an archiver stand-in that writes its arguments and the
# archive; then the database, both configuration files, the archive and the
# archiver's arguments are checked.  Run 2 starts with /PROJECT=demo8 and writes a configuration file
# from a script kept under DRAV_SCRIPTS: it must land in demo8's directory.
# Run 3 refuses a sample name left out and a five-digit project number, and
# makes beta3 in its own directory.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
export DRAV_SCRIPTS="$root/scripts"
mkdir -p "$root/scripts"
month_dir="$root/frames/$(LC_ALL=C date +%Y)/$(LC_ALL=C date +%b)"
mkdir -p "$month_dir/demo7" "$month_dir/demo8"

cat > "$root/zip.sh" <<ZIP
#!/bin/sh
printf '%s\n' "\$@" > "$root/zipargs.txt"
echo archive > "\$4"
ZIP
chmod +x "$root/zip.sh"
export TEKO_PKZIP="$root/zip.sh"
# The clock runs 20 times faster, so that the save question before each
# project change (its time-out answers yes) is answered at once.
printf 'time_scale = 20\n' > "$root/world.sim"
export DRAV_SIM_SETTINGS="$root/world.sim"

run() {  # run SCRIPT [ARGS...]
    local script="$1"
    shift
    (cd "$root" && env -u TEKO_DBGLEVEL -u DRAV_SIM_FAULT -u TEKO_PROJECT \
        timeout 60 "$drav" "$@" /COM=@"$script" </dev/null >/dev/null 2>"$root/err.txt")
    local status=$?
    if [[ $status -ne 0 ]]; then
        echo "FAIL: exit status $status"
        cat "$root/err.txt" "$root/stdout.txt" 2>/dev/null
        exit 1
    fi
}

cat > "$root/scripts/first.slm" <<'SCRIPT'
PROJECT /NEW /CNAME=demo 7 /TITLE=First
PROJECT /NEW /CNAME=demo 8
PROJECT /SWITCH demo7
PROJECT /BACKUP demo8
QUIT
SCRIPT
run first

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The month directory as the program writes it: every part joined by "/".
spec7="$root/frames/$(LC_ALL=C date +%Y)/$(LC_ALL=C date +%b)/demo7/drav._sc"
spec8="$root/frames/$(LC_ALL=C date +%Y)/$(LC_ALL=C date +%b)/demo8/drav._sc"
spec0="$root/frames/$(LC_ALL=C date +%Y)/$(LC_ALL=C date +%b)/unknown0/drav._sc"
printf 'PROJECT=%s\r\ndemo7=%s\r\ndemo8=%s\r\nunknown0=%s\r\n' "$spec7" "$spec7" "$spec8" "$spec0" \
    > "$root/expected.txt"
if ! cmp -s "$root/projects.txt" "$root/expected.txt"; then
    fail "the project database:"
    cat -A "$root/projects.txt"
fi
for p in demo7 demo8; do
    [[ -f "$month_dir/$p/drav._sc" ]] || fail "no configuration file in $p"
done

# The backup waits for the archiver and its archive.
[[ -f "$root/frames/demo8.zip" ]] || fail "the backup made no archive"
expected_args=$(printf '%s\n' "-add" "-hea=Halvex Frames" "-path=full" "$root/frames/demo8.zip" \
    "$month_dir/demo8/*.*")
if [[ ! -f "$root/zipargs.txt" ]]; then
    fail "the archiver was not started"
elif [[ "$(head -5 "$root/zipargs.txt")" != "$expected_args" ]]; then
    fail "the archiver's arguments:"
    cat "$root/zipargs.txt"
fi

printf 'CONFIGURE /WRITE here\nQUIT\n' > "$root/scripts/second.slm"
run second /PROJECT=demo8
[[ -f "$month_dir/demo8/here._sc" ]] || fail "here._sc is not in demo8's directory"
[[ -e "$root/here._sc" ]] && fail "here._sc was written in the start directory"

# A number beyond its four digits is refused; each new project lives in the
# directory of its own name and number.  Without the sample name nobody is
# there to answer the form: refused.
cat > "$root/scripts/third.slm" <<'SCRIPT'
#ON ERR CONTINUE
PROJECT /NEW /TITLE=nameless
PROJECT /NEW /CNAME=beta 12345
PROJECT /NEW /CNAME=beta 3
QUIT
SCRIPT
(cd "$root" && env -u TEKO_DBGLEVEL -u DRAV_SIM_FAULT -u TEKO_PROJECT \
    timeout 60 "$drav" /COM=@third </dev/null >/dev/null 2>"$root/err.txt")
grep -qF "/CNAME=: the sample name is missing : third" "$root/err.txt" ||
    fail "PROJECT /NEW without /CNAME was not refused: $(cat "$root/err.txt")"
grep -qF "Sample number 12345 has more than 4 digits" "$root/err.txt" ||
    fail "the number 12345 was not refused: $(cat "$root/err.txt")"
grep -qi "^beta12345=" "$root/projects.txt" && fail "beta12345 was registered"
grep -qx "beta3=$month_dir/beta3/drav._sc"$'\r' "$root/projects.txt" ||
    fail "beta3 does not live in its own directory: $(cat -A "$root/projects.txt")"

((failures == 0)) || exit 1
echo "project end-to-end check passed"
