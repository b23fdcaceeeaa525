#!/usr/bin/env bash
# Unattended runs stopped by a signal, in each kind of script line: a flow
# loop, WAIT 30, a loop of WAITs, a loop that writes a file, SYSTEM, a
# nested script.  SIGINT ends the run with status 130, "Interrupted" with
# the script and its line on the standard error, and no later line run;
# SIGTERM ends it with status 143, "Terminated" with the script and its
# line, and no later line run; SIGHUP likewise with 129 and "Hung up",
# SIGQUIT with 131 and "Quit".
# Argument: the program binary.
set -u
drav="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_env.sh"
cd "$root" || exit 1

failures=()
fail() { failures+=("$*"); }

# Each script first writes started.txt, then runs its kind of line for far
# longer than the test waits; after.txt is written only by a later line.
write_scripts() {
    printf '#WHILE (TRUE)\n#LET %%A = 1\n#WEND\n' > flow_body
    printf 'WAIT 30\n' > wait_body
    printf '#WHILE (TRUE)\nWAIT 0.2\n#WEND\n' > waits_body
    printf '#WHILE (TRUE)\nECHO x /OUT=grow.txt /APPEND\n#WEND\n' > file_body
    printf 'SYSTEM "sleep 30"\n' > system_body
    printf '@inner\n' > nested_body
    printf 'WAIT 30\nECHO inner /OUT=after.txt\n' > inner.slm
    for kind in flow wait waits file system nested; do
        { printf 'ECHO go /OUT=started.txt\n'; cat "${kind}_body"; printf 'ECHO after /OUT=after.txt\n'; } > "$kind.slm"
    done
}
write_scripts

# run KIND SIGNAL: the run of KIND.slm, sent SIGNAL once it started; its
# status in $status, its standard error in KIND.err.
run() {
    local kind="$1" sig="$2" pid waited=0
    rm -f started.txt after.txt grow.txt
    "$drav" /COM=@"$kind" </dev/null >"$kind.out" 2>"$kind.err" &
    pid=$!
    while [[ ! -e started.txt ]] && (( waited < 600 )) && kill -0 "$pid" 2>/dev/null; do
        sleep 0.1
        waited=$((waited + 1))
    done
    [[ -e started.txt ]] || fail "$kind $sig: the script did not start; $(cat "$kind.err")"
    sleep 0.5
    kill -s "$sig" "$pid"
    # A run that does not end within 20 s is ended here, and fails below.
    # The wait is a loop of this shell, not a guard in a subshell: a subshell
    # killed before it drops the EXIT trap it inherits would remove $root.
    local n=0
    while alive "$pid" && ((n < 200)); do
        sleep 0.1
        n=$((n + 1))
    done
    alive "$pid" && kill -s KILL "$pid"
    wait "$pid"
    status=$?
}

# Whether process PID runs (a process that ended but is not yet waited for
# does not).
alive() {
    local state
    state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) || return 1
    [[ -n $state && $state != Z ]]
}

for kind in flow wait waits file system nested; do
    run "$kind" INT
    [[ $status -eq 130 ]] || fail "$kind INT: exit status $status; $(cat "$kind.err")"
    script="$kind"
    [[ $kind == nested ]] && script=inner
    grep -q "^Interrupted : $script @ line" "$kind.err" ||
        fail "$kind INT: no \"Interrupted\" on the standard error: $(cat "$kind.err")"
    [[ ! -e after.txt ]] || fail "$kind INT: a later line ran"

    for ending in "TERM 143 Terminated" "HUP 129 Hung up" "QUIT 131 Quit"; do
        read -r sig code said <<<"$ending"
        run "$kind" "$sig"
        [[ $status -eq $code ]] || fail "$kind $sig: exit status $status; $(cat "$kind.err")"
        grep -q "^$said : $script @ line" "$kind.err" ||
            fail "$kind $sig: no \"$said\" on the standard error: $(cat "$kind.err")"
        [[ ! -e after.txt ]] || fail "$kind $sig: a later line ran"
    done
done

e2e_report
