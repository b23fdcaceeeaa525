# Sourced by the end-to-end scripts: makes the run's temporary directory
# $root (removed on exit) and points every place the program may write to
# outside its working directory into it, so that a run leaves nothing in the
# checkout or in the user's home directory.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# The Python helpers beside these scripts (frame_files.py) can be imported;
# no byte code is written into the checkout.
e2e_helpers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export PYTHONPATH="$e2e_helpers${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
# They run on the system's own Python, which the set-up installs with numpy:
# a version manager's shim found first on PATH costs a second or more a call.
if [[ -x /usr/bin/python3 ]]; then e2e_python=/usr/bin/python3; else e2e_python=$(command -v python3); fi
python3() { "$e2e_python" "$@"; }
export DRAV_AUDIT_DIR="$root"
export DRAV_PROJECT="$root/projects.txt"
export HOME="$root/home"
export XDG_DATA_HOME="$root/home/data"
export XDG_CONFIG_HOME="$root/home/config"
export XDG_CACHE_HOME="$root/home/cache"
export XDG_RUNTIME_DIR="$root/home/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset TEKO_DBGLEVEL DRAV_SIM_FAULT
# The frames root, and the directory start-up's new project takes there
# ("$PROJECT": root, year, month, the default project name unknown0).
# e2e_startup_project DIR makes DIR/frames/<year>/<Mon>/unknown0 beforehand
# as a link to DIR, so that a run with DRAV_FRAMES=DIR/frames/ finds nothing
# to ask at start-up and, in the project's directory, reads and writes its
# files in DIR.  The run's own frames root is $root/frames/.
e2e_startup_project() {
    local home="$1"
    local dir
    dir="$home/frames/$(LC_ALL=C date +%Y)/$(LC_ALL=C date +%b)"
    mkdir -p "$dir"
    ln -sfn "$home" "$dir/unknown0"
}
export DRAV_FRAMES="$root/frames/"
e2e_startup_project "$root"

# e2e_run_script NAME SECONDS: runs the program ($drav) on the script
# NAME.slm of the current directory (/COM=@NAME) under a time limit, its
# output in out.txt and err.txt; a run that does not end with status 0 fails
# the test at once.
e2e_run_script() {
    timeout "$2" "$drav" /COM=@"$1" >out.txt 2>err.txt
    e2e_check_status $?
}

# e2e_run_world DIR SCRIPT CALIB: a run on the script SCRIPT.slm of the
# directory DIR in the simulated world of DIR/world.sim, DIR a project of
# its own (its frames, configuration and audit files stay there), the
# calibration files in CALIB; a run that does not end with status 0 ends
# the test.
e2e_run_world() {
    (
        cd "$1" || exit 1
        export DRAV_SIM_SETTINGS="$1/world.sim" DRAV_CALIB="$3"
        export DRAV_FRAMES="$1/frames/" DRAV_PROJECT="$1/projects.txt" DRAV_AUDIT_DIR="$1"
        e2e_startup_project "$1"
        e2e_run_script "$2" 300 </dev/null
    ) || exit 1
}

# e2e_start_script NAME SECONDS: the same run in the background, its process
# in $e2e_pid; e2e_wait_script waits for it and checks its status.
e2e_start_script() {
    timeout "$2" "$drav" /COM=@"$1" >out.txt 2>err.txt </dev/null &
    e2e_pid=$!
}
e2e_wait_script() {
    wait "$e2e_pid"
    e2e_check_status $?
}

e2e_check_status() {
    if [[ $1 -ne 0 ]]; then
        echo "FAIL: exit status $1"
        cat out.txt err.txt
        exit 1
    fi
}

# e2e_own_system: the program's own documents and default configuration,
# copied into the run's directory and named by DRAV_SYSTEM, so that a run
# never depends on what other runs do with the shipped ones.
e2e_own_system() {
    cp -r "$e2e_helpers/../../data/help" "$root/system"
    export DRAV_SYSTEM="$root/system/"
}

# e2e_report FILE...: ends the test: PASS when the array failures is empty,
# else each failure as "FAIL: ..." followed by the files given (the run's
# output), and status 1.
# e2e_expect_report LINE TEXT: the report of the failure at the script's
# line LINE (in err.txt) says TEXT; else a failure is added to $failures.
e2e_expect_report() {
    local report
    report=$(grep -F -- "$(printf '@ line %3d' "$1")" err.txt | head -n 1)
    [[ $report == *"$2"* ]] || failures+=("line $1: '$report' does not say '$2'")
}

e2e_report() {
    if ((${#failures[@]})); then
        printf 'FAIL: %s\n' "${failures[@]}"
        cat "$@" 2>/dev/null
        exit 1
    fi
    echo PASS
}

# e2e_mount_tmpfs DIR SIZE: a small file system of SIZE (tmpfs) on DIR;
# e2e_mount_readonly DIR: DIR bound onto itself read-only.  Both need root:
# where the mount cannot be made the test is skipped with a message.  What
# was mounted is unmounted, before $root is removed, when the test ends.
e2e_mounts=()
e2e_unmount_all() {
    cd / || true
    local i
    for ((i = ${#e2e_mounts[@]} - 1; i >= 0; i--)); do umount "${e2e_mounts[i]}" 2>/dev/null; done
    rm -rf "$root"
}
e2e_mount_tmpfs() {
    if ! mount -t tmpfs -o size="$2" tmpfs "$1" 2>/dev/null; then
        echo "SKIP: no tmpfs mount here"
        exit 0
    fi
    e2e_mounts+=("$1")
    trap e2e_unmount_all EXIT
}
e2e_mount_readonly() {
    if ! mount --bind "$1" "$1" 2>/dev/null; then
        echo "SKIP: no read-only bind mount here"
        exit 0
    fi
    e2e_mounts+=("$1")
    trap e2e_unmount_all EXIT
    if ! mount -o remount,bind,ro "$1" 2>/dev/null; then
        echo "SKIP: no read-only bind mount here"
        exit 0
    fi
}

# e2e_run_rows NAME PREAMBLE...: a table test of commands that must fail.
# The array rows holds "what | command | text the report must hold"; the
# script NAME.slm runs the PREAMBLE lines, then every row's command, then
# QUIT (the caller exports TEKO_ON=1, so that it goes on after each
# failure).  Each row whose command did not fail at its own line, or whose
# text is not in err.txt, goes into the array failures.
e2e_run_rows() {
    local name="$1"
    shift
    local row reader command text line=$#
    {
        (($#)) && printf '%s\n' "$@"
        for row in "${rows[@]}"; do IFS='|' read -r _ command _ <<<"$row"; echo "$command"; done
        echo QUIT
    } > "$name.slm"
    e2e_run_script "$name" 60
    for row in "${rows[@]}"; do
        IFS='|' read -r reader _ text <<<"$row"
        line=$((line + 1))
        grep -qF -- "$text" err.txt || failures+=("$reader: no '$text'")
        grep -q "@ line *$line\$" err.txt || failures+=("$reader: line $line did not fail")
    done
}

# e2e_ended_run_mark: the mark ("~dravPID-START") that the temporaries of a
# run that has ended carry: a process started and stopped here, its number and
# its start (the 22nd field of /proc/PID/stat, read while it runs).
e2e_ended_run_mark() {
    local pid start
    sleep 60 &
    pid=$!
    start=$(sed 's/.*) //' "/proc/$pid/stat" | cut -d' ' -f20)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "~drav$pid-$start"
}
