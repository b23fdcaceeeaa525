#!/usr/bin/env bash
# Start-up switches to the last project of the project database: a first run
# writes a configuration file with CONFIGURE /WRITE into a directory P; the
# database (in the test's own directory) then names P's configuration file
# as the current project and its one entry; a second run, started elsewhere,
# runs "CONFIGURE /WRITE probe" and QUIT from a script under DRAV_SCRIPTS.
# probe._sc must land in P, and the database must be left byte for byte as
# written (in the program's own form: CR LF, entries sorted).
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
export DRAV_SCRIPTS="$root/scripts"
mkdir -p "$root/P" "$root/start" "$root/scripts"

run() {  # run DIR SCRIPT [VAR=VALUE ...]
    local dir="$1" script="$2"
    shift 2
    (cd "$dir" && env -u TEKO_DBGLEVEL -u DRAV_SIM_FAULT -u TEKO_PROJECT "$@" \
        timeout 60 "$drav" /COM=@"$script" </dev/null >/dev/null 2>"$root/err.txt")
    status=$?
    if [[ $status -ne 0 ]]; then
        echo "FAIL: exit status $status"
        cat "$root/err.txt"
        exit 1
    fi
}

# First run: the project's configuration file.  TEKO_ON lets the script go
# on to QUIT when CONFIGURE fails; the console file keeps the reason.
printf 'CONFIGURE /WRITE drav\nQUIT\n' > "$root/scripts/first.slm"
# Start-up's new project takes P itself.
e2e_startup_project "$root/P"
run "$root/P" first TEKO_ON=1 TEKO_DBGLEVEL=1 DRAV_FRAMES="$root/P/frames/"
if [[ ! -f "$root/P/drav._sc" ]]; then
    echo "FAIL: the first run wrote no configuration file"
    cat "$root/P/stdout.txt" 2>/dev/null
    exit 1
fi
rm -f "$root/P/stdout.txt"

spec="$root/P/drav._sc"
printf 'PROJECT=%s\r\nprobe1=%s\r\n' "$spec" "$spec" > "$root/projects.txt"
cp "$root/projects.txt" "$root/expected.txt"

# Second run: started in another directory; the switch makes P current.
printf 'CONFIGURE /WRITE probe\nQUIT\n' > "$root/scripts/probe.slm"
run "$root/start" probe
failures=0
if [[ ! -f "$root/P/probe._sc" ]]; then
    echo "FAIL: probe._sc is not in the project's directory"
    ls -la "$root/P" "$root/start"
    failures=1
fi
if [[ -e "$root/start/probe._sc" ]]; then
    echo "FAIL: probe._sc was written in the start directory"
    failures=1
fi
if ! cmp -s "$root/projects.txt" "$root/expected.txt"; then
    echo "FAIL: the project database changed:"
    od -c "$root/projects.txt" | head -20
    failures=1
fi
if [[ -n "$(find "$root" -maxdepth 1 -name 'projects.txt~*')" ]]; then
    echo "FAIL: a temporary of the database was left"
    failures=1
fi
((failures == 0)) || exit 1
echo "project switch end-to-end check passed"
