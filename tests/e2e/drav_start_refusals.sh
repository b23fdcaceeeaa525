#!/usr/bin/env bash
# What the command line asks that the program cannot do is said, and an
# unattended run then ends with status 1:
#   - a configuration file named by /CONFIG= that is not there: the file is
#     named and what is used in its place said; the script still runs;
#   - a word that is no switch (a bare word, "--help", "-x"): refused before
#     anything runs, the word named and the switches listed; "--help" alone
#     ends at once rather than wait for a menu pick nobody makes;
#   - /NOP where no new project can be made: no command of the script runs
#     (it would write outside any project);
#   - a start-up file that is a named pipe without writer or a link to
#     /dev/zero (the project database, the simulator's settings, the user
#     tasks, the script of /COM=; the console file, which is written, as a
#     pipe): refused at once with its name, never waited on; the run goes on
#     where it can do without the file, and its status says what was
#     refused;
#   - a numeric switch (/X=, /Y=, /PORT=, /TCPORT=) whose value is no
#     number or out of its range: refused with the switch named;
#   - simulator settings holding values they cannot hold: each said with
#     its file and line, the value before kept;
#   - a service address setting that names no address: said at the start
#     with the setting and its value, the run goes on without the service;
#     audit records lost (no service listening at the address given, an
#     Info file that is a pipe) are said once at the end, with how many;
#     the address where nothing listens is said at the start, with the
#     cause.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
failures=()

printf 'ECHO ran /OUT=ran.txt\nQUIT\n' > q.slm

# run NAME ARGS...: the program with ARGS, its status in $status, its
# standard error in NAME.err.
run() {
    local name="$1"
    shift
    rm -f ran.txt
    timeout 60 "$drav" "$@" </dev/null >"$name.out" 2>"$name.err"
    status=$?
}

run config /CONFIG=nosuch._sc /COM=@q
[[ $status -eq 1 ]] || failures+=("/CONFIG=nosuch._sc: exit status $status")
grep -q "Can't open nosuch._sc. Using " config.err || failures+=("/CONFIG=nosuch._sc: $(cat config.err)")
[[ -f ran.txt ]] || failures+=("/CONFIG=nosuch._sc: the script did not run")

for words in "foo /COM=@q" "--help /COM=@q" "-x" "--help" "/COM=@q /NODI late"; do
    # shellcheck disable=SC2086 # the words are the arguments
    run words $words
    read -r -a list <<<"$words"
    word="${list[0]}"
    [[ $word == /COM=@q ]] && word=late
    [[ $status -eq 1 ]] || failures+=("$words: exit status $status")
    grep -qF -- "Unknown argument $word (not a switch): the program did not start" words.err ||
        failures+=("$words: the word is not named: $(cat words.err)")
    grep -qF -- "Switches: /COM=command /NODI /NODE /CONFIG=file" words.err ||
        failures+=("$words: the switches are not listed")
    [[ ! -f ran.txt ]] || failures+=("$words: the script ran")
done

# No project can be made: the frames root is a file.
: > "$root/notadir"
DRAV_FRAMES="$root/notadir/frames/" run noproject /NOP /COM=@q
[[ $status -eq 1 ]] || failures+=("/NOP without a project: exit status $status")
grep -q "Unable to create a new project." noproject.err || failures+=("/NOP: $(cat noproject.err)")
[[ ! -f ran.txt ]] || failures+=("/NOP without a project: the script ran")

# The run starts in $root/bad, which holds the input; the script q.slm
# writes ran.txt in the project's directory ($root) when it runs.
# input | the file made a pipe or a link to /dev/zero | a setting naming it | /COM= | status | words
inputs=(
    "project database|projects.txt|DRAV_PROJECT=@/projects.txt|@q|1|@/projects.txt: not a regular file"
    "simulator settings|w.sim|DRAV_SIM_SETTINGS=@/w.sim|@q|1|Simulator settings, file @/w.sim: not a regular file, defaults kept"
    "user tasks|usertask.ini|DRAV_SYSDATA=@/|@q|1|User tasks not read: @/usertask.ini: not a regular file"
    "script|s.slm||@s|1|@/s.slm: not a regular file"
    "console file|stdout.txt||@q|0|@/stdout.txt: not a regular file; the console lines are not kept"
)
for kind in pipe zero; do
    for row in "${inputs[@]}"; do
        IFS='|' read -r what file setting command want words <<<"$row"
        # The console file is written: a device takes what is written to it.
        [[ $what == console* && $kind == zero ]] && continue
        place="$root/bad"
        rm -rf "$place" ran.txt
        mkdir "$place"
        cp q.slm "$place/"
        if [[ $kind == pipe ]]; then mkfifo "$place/$file"; else ln -s /dev/zero "$place/$file"; fi
        environment=()
        [[ -n $setting ]] && environment=("${setting//@/$place}")
        began=$SECONDS
        (cd "$place" && env "${environment[@]}" timeout 30 "$drav" /COM="$command" </dev/null >"$root/start.out" 2>"$root/start.err")
        status=$?
        case $status in
            124) failures+=("$what ($kind): the run waited on it") ;;
            "$want") ;;
            *) failures+=("$what ($kind): exit status $status, not $want") ;;
        esac
        (( SECONDS - began <= 10 )) || failures+=("$what ($kind): took $((SECONDS - began)) s")
        said="${words//@/$place}"
        grep -qF -- "$said" start.err || failures+=("$what ($kind): no '$said' in: $(cat start.err)")
        if [[ $command == @q && $what != project* ]]; then
            [[ -f ran.txt ]] || failures+=("$what ($kind): the script did not run")
        fi
    done
done

# setting | value (@ stands for the run's directory) | why it is none
addresses=(
    "DRAV_INSTRUMENT_SERVICE|foo:bar|neither \"unix:/path\" nor \"tcp:port\""
    "DRAV_INSTRUMENT_SERVICE|tcp:abc|the port is no number"
    "DRAV_INSTRUMENT_SERVICE|tcp:99999|port 99999 is outside 1-65535"
    "DRAV_INSTRUMENT_SERVICE|unix:@/q.slm|@/q.slm is no socket"
    "DRAV_AUDIT_SERVICE|unix:/$(printf 'a%.0s' {1..210})|a socket path holds at most 107 characters"
    "DRAV_VIDEO_PIPE|tcp:4000|not \"unix:/path\""
)
for row in "${addresses[@]}"; do
    IFS='|' read -r setting value why <<<"$row"
    value="${value//@/$root}"
    began=$SECONDS
    env "$setting=$value" timeout 30 "$drav" /COM=@q </dev/null >address.out 2>address.err
    status=$?
    [[ $status -eq 0 ]] || failures+=("$setting=$value: exit status $status")
    (( SECONDS - began <= 10 )) || failures+=("$setting=$value: took $((SECONDS - began)) s")
    [[ -f ran.txt ]] || failures+=("$setting=$value: the script did not run")
    rm -f ran.txt
    shown="$value"
    (( ${#value} > 80 )) && shown="${value:0:39}...${value: -38}"
    said="${setting/_/\$} \"$shown\" is no service address (${why//@/$root}): the program goes on without it"
    grep -qF -- "$said" address.err || failures+=("$setting=$value: no '$said' in: $(cat address.err)")
done

# Without a display and without a script, an instrument service address
# that is none is named before the refusal.
DRAV_INSTRUMENT_SERVICE=bogus timeout 30 "$drav" /COM </dev/null >bogus.out 2>bogus.err
status=$?
[[ $status -eq 1 ]] || failures+=("DRAV_INSTRUMENT_SERVICE=bogus /COM: exit status $status")
grep -qF -- 'DRAV$INSTRUMENT_SERVICE "bogus" is no service address (' bogus.err ||
    failures+=("DRAV_INSTRUMENT_SERVICE=bogus /COM: the address is not named: $(cat bogus.err)")
grep -qF -- "an unattended run needs a script" bogus.err || failures+=("DRAV_INSTRUMENT_SERVICE=bogus /COM: $(cat bogus.err)")

# A numeric switch whose value is no number or outside its range: refused
# with the switch named, as an unknown switch is; the script does not run.
for words in "/X=abc|Switch /X=abc: not a number" "/Y=-99999|Switch /Y=-99999: outside -32768 to 32767" \
    "/PORT=abc|Switch /PORT=abc: not a number" "/TCPORT=0|Switch /TCPORT=0: outside 1 to 255"; do
    IFS='|' read -r switch said <<<"$words"
    run switch "$switch" /COM=@q
    [[ $status -eq 1 ]] || failures+=("$switch: exit status $status")
    grep -qF -- "$said" switch.err || failures+=("$switch: no '$said' in: $(cat switch.err)")
    grep -qF -- "Switches: /COM=command" switch.err || failures+=("$switch: the switches are not listed")
    [[ ! -f ran.txt ]] || failures+=("$switch: the script ran")
done

# The simulator's settings: a value a setting cannot hold, and a key it does
# not know, are said with the file and line; the value before stays and the
# script runs.
printf 'flux = abc\nnoise = nan\nunknown_key = 7\ndetector_type = 77\n' > bad.sim
DRAV_SIM_SETTINGS="$root/bad.sim" timeout 60 "$drav" /COM=@q </dev/null >sim.out 2>sim.err
[[ -f ran.txt ]] || failures+=("bad.sim: the script did not run: $(cat sim.err)")
for said in "file $root/bad.sim line 1: bad value \"abc\" for flux (it takes a number from 0 to 1e+12), kept the value before" \
    "file $root/bad.sim line 2: bad value \"nan\" for noise" \
    "file $root/bad.sim line 3: unknown key \"unknown_key\" ignored" \
    "file $root/bad.sim line 4: bad value \"77\" for detector_type"; do
    grep -qF -- "$said" sim.err || failures+=("bad.sim: no '$said' in: $(cat sim.err)")
done
rm -f ran.txt

mkdir -p "$root/audit"
mkfifo "$root/audit/HalvexInstrumentInfo.txt"
DRAV_AUDIT_DIR="$root/audit" DRAV_AUDIT_SERVICE="unix:$root/nobody.sock" timeout 30 "$drav" /COM=@q </dev/null >audit.out 2>audit.err
status=$?
[[ $status -eq 0 ]] || failures+=("audit records lost: exit status $status")
for said in "audit records were not sent to the audit service \"Halvex_FDA_GLP_LogService\" (nothing listens at unix:$root/nobody.sock)" \
    "audit records were not written to $root/audit/HalvexInstrumentInfo.txt (not a regular file)" \
    "Audit service \"Halvex_FDA_GLP_LogService\": nothing listens at unix:$root/nobody.sock; its records go to the audit files only"; do
    [[ $(grep -cF -- "$said" audit.err) -eq 1 ]] || failures+=("audit records lost: '$said' not said once: $(cat audit.err)")
done
rm -f ran.txt

e2e_report ./*.err
