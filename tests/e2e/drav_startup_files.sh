#!/usr/bin/env bash
# The configuration files named on the command line (/CONFIG= and
# /DEFAULT=) are refused in words, naming the file, when they cannot be
# read, whether or not the project's configuration is used in their place:
# a file cut short, one of random bytes, a named pipe, /dev/zero, a folder,
# one that is not there.  Each run goes on with the project's configuration
# (its script runs) and ends with status 1; a good file gives status 0.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1

printf 'ECHO ran /OUT=ran.txt\nQUIT\n' > run.slm
printf 'CONFIGURE /WRITE good\nQUIT\n' > write.slm
e2e_run_script write 60 </dev/null
head -c 1000 good._sc > cut._sc
python3 -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(bytes(random.randrange(256) for _ in range(8192)))' > noise._sc
mkfifo pipe._sc
mkdir folder._sc

failures=()
check() {  # SWITCH FILE STATUS SAID
    rm -f ran.txt
    timeout 60 "$drav" "$1=$2" /COM=@run >out.txt 2>err.txt </dev/null
    local status=$?
    [[ $status -eq $3 ]] || failures+=("$1=$2: exit status $status, not $3")
    [[ -f ran.txt ]] || failures+=("$1=$2: the script did not run")
    if [[ -n $4 ]] && ! grep -qF -- "$4" err.txt; then
        failures+=("$1=$2: '$4' not said: $(tr '\n' ' ' < err.txt)")
    fi
}
for switch in /CONFIG /DEFAULT; do
    check $switch good._sc 0 ""
    check $switch cut._sc 1 "cut._sc is damaged (truncated at byte 1000): not read. Using the project's configuration."
    check $switch noise._sc 1 "noise._sc is damaged (item 1 (LOGFILE_NEW) unreadable): not read."
    check $switch pipe._sc 1 "pipe._sc is not a regular file: not read."
    check $switch /dev/zero 1 "/dev/zero is not a regular file: not read."
    check $switch folder._sc 1 "folder._sc is a directory: not read."
    check $switch nosuch._sc 1 "Can't open nosuch._sc. Using the project's configuration."
done
e2e_report out.txt err.txt
