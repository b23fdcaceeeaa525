#!/usr/bin/env bash
# Starts the real program in a fresh working directory with a command that
# ends it, under a time limit, and checks its exit status and the files it
# leaves behind.  Argument: the program binary.
set -u
drav="$1"
limit=30
failures=0
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run NAME [VAR=VALUE ...] -- ARGS...: runs the program in $root/NAME, with
# its own project database there; start-up's new project takes $root/NAME
# (and saves its configuration file drav._sc there).
run() {
    local name="$1"
    shift
    local envs=()
    while [[ $# -gt 0 && "$1" != "--" ]]; do
        envs+=("$1")
        shift
    done
    shift
    mkdir -p "$root/$name"
    e2e_startup_project "$root/$name"
    (cd "$root/$name" && env -u TEKO_DBGLEVEL -u DRAV_SIM_FAULT DRAV_FRAMES="$root/$name/frames/" \
        DRAV_PROJECT="$root/$name/projects.txt" "${envs[@]}" \
        timeout "$limit" "$drav" "$@" >/dev/null 2>"$root/$name.err")
    status=$?
    if [[ $status -ne 0 ]]; then
        fail "$name: exit status $status"
        cat "$root/$name.err"
    fi
}

exists() { [[ -e "$root/$1" ]] || fail "$1 is missing"; }
absent() { [[ ! -e "$root/$1" ]] || fail "$1 should not exist"; }
contains() { grep -qF -- "$2" "$root/$1" || fail "$1 does not contain: $2"; }

# EXIT in command mode saves the configuration; the empty console file goes.
run exit -- /COM=EXIT
exists exit/drav._sc
absent exit/stdout.txt

# QUIT ends without saving: only start-up's new project wrote its file.
run quit -- /com=QUIT
exists quit/drav._sc
absent quit/drav_offline._sc

# Without goniometer and detector the configuration is the offline one.
run offline -- /NODI /NODE /COM=EXIT
exists offline/drav_offline._sc

# The console file stays when the debug name is set and something was
# written: a switch without its value ends the program with the syntax text.
run syntax TEKO_DBGLEVEL=1 -- /CONFIG /COM=EXIT
exists syntax/stdout.txt
contains syntax/stdout.txt "/CONFIG=filename:   Command syntax error."
absent syntax/drav._sc

# Detector types that disagree: the run goes offline; with /NODE it saves
# the offline configuration.
run mismatch TEKO_DBGLEVEL=1 DRAV_SIM_FAULT=type-mismatch -- /NODE /COM=EXIT
exists mismatch/drav_offline._sc
exists mismatch/stdout.txt
contains mismatch/stdout.txt "Detector Type mismatch between DIZUZ.DLL & DETECTOR.DLL: the goniometer controller reports detector type 8 (CCD), the detector 1 (MULTIWIRE)"
contains mismatch/stdout.txt "Resetting to NO goniometer controller: goniometer, generator and shutter commands do nothing in this run"

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all end-to-end checks passed"
