#!/usr/bin/env bash
# A first start in an empty home directory, with the data directories and the
# project database of ours (no DRAV_FRAMES, DRAV_CALIB or DRAV_PROJECT): it
# must end at EXIT within a few seconds, with no error written to stdout.txt
# (the console traces of TEKO_DBGLEVEL=1), having made the frames and
# calibration directories, the project database and the new project.  A
# second start then takes the last project, again without an error.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
home="$root/fresh"
mkdir -p "$home" "$root/run"
# The program's own documents and default configuration, copied: the other
# end-to-end runs use the shipped defaults file at the same time.
e2e_own_system
data="$home/.local/share/drav"

start() {  # start N: one start in $root/run, its console traces kept as stdout.N.txt
    local began ended status
    began=$(date +%s)
    (cd "$root/run" && env -u DRAV_FRAMES -u DRAV_CALIB -u DRAV_PROJECT -u XDG_DATA_HOME \
        -u TEKO_PROJECT -u DRAV_SIM_FAULT HOME="$home" TEKO_DBGLEVEL=1 \
        timeout 60 "$drav" /COM=EXIT </dev/null >"$root/out.txt" 2>"$root/err.txt")
    status=$?
    ended=$(date +%s)
    if [[ $status -ne 0 ]]; then
        echo "FAIL: start $1 ended with status $status"
        cat "$root/out.txt" "$root/err.txt" "$root/run/stdout.txt" 2>/dev/null
        exit 1
    fi
    mv "$root/run/stdout.txt" "$root/run/stdout.$1.txt"
    if grep -E -n "Error number|Unable|Can't|Invalid|Not available|Unknown Error|ERR_IOSTAT" \
        "$root/run/stdout.$1.txt"; then
        echo "FAIL: start $1 reported an error (above)"
        exit 1
    fi
    if (( ended - began > 8 )); then
        echo "FAIL: start $1 took $((ended - began)) s"
        exit 1
    fi
}

start 1
for dir in "$data/frames" "$data/calib"; do
    [[ -d "$dir" ]] || { echo "FAIL: $dir was not made"; exit 1; }
done
[[ -s "$data/projects.txt" ]] || { echo "FAIL: no project database"; exit 1; }
project="$data/frames/$(LC_ALL=C date +%Y)/$(LC_ALL=C date +%b)/unknown0"
[[ -f "$project/drav._sc" ]] || { echo "FAIL: no new project in $project"; exit 1; }
grep -q "unknown0" "$data/projects.txt" || { echo "FAIL: the database lacks the new project"; exit 1; }

start 2

# Without its database entry, the project's folder, which holds its
# configuration file, is offered back at start-up: the question is one line
# on the standard error, as written (its own line break a blank, never
# "\x0A").
rm "$data/projects.txt"
start 3
want="Working directory already contains a configuration file: $project/drav._sc Open it as the project?"
grep -qF -- "$want" "$root/err.txt" || { echo "FAIL: the start-up question is not whole"; cat "$root/err.txt"; exit 1; }
if grep -q '\\x' "$root/err.txt"; then echo "FAIL: escapes on the standard error"; cat "$root/err.txt"; exit 1; fi
echo "PASS"
