#!/usr/bin/env bash
# PROJECT against the folders and the database, unattended, as a user runs
# it: the one project of a database is chosen at start with /PROJECT=; a
# switch to a project whose configuration file is damaged fails with the
# cause at the end, the file set aside and the database as it was; a new
# project over an entry whose configuration file is gone is the database's
# current project; a delete of a folder that holds a subfolder is refused
# before any question, nothing deleted; a backup whose archiver makes no
# archive fails with the archiver's status and output, and a backup typed
# leaves the calibration files out as the form does.  Last, on a full disk
# (a tmpfs mount: skipped without root) the start goes on in its last
# project without writing the database, and the commands run.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
export DRAV_SCRIPTS="$root/scripts"
mkdir -p "$root/scripts"
cd "$root" || exit 1
month_dir="$root/frames/$(LC_ALL=C date +%Y)/$(LC_ALL=C date +%b)"
# The clock runs 20 times faster, so that the save question before each
# project change (its time-out answers yes) is answered at once.
printf 'time_scale = 20\n' > "$root/world.sim"
export DRAV_SIM_SETTINGS="$root/world.sim"
failures=()

run() {  # run SCRIPT [ARGS...]: status in $status, output in out.txt / err.txt
    local script="$1"
    shift
    timeout 60 "$drav" "$@" /COM=@"$script" </dev/null >out.txt 2>err.txt
    status=$?
}
said() {  # said TEXT: err.txt holds TEXT
    grep -qF -- "$1" err.txt || failures+=("no '$1' in: $(tr '\n' ' ' <err.txt)")
}

# A first start makes unknown0, the database's one project.
printf 'QUIT\n' > scripts/quit.slm
run quit
# /PROJECT= names it: chosen, the run goes on.
printf 'CONFIGURE /WRITE probe\nQUIT\n' > scripts/probe.slm
run probe /PROJECT=unknown0
[[ $status -eq 0 ]] || failures+=("/PROJECT=unknown0: status $status: $(cat err.txt)")
[[ -f probe._sc ]] || failures+=("/PROJECT=unknown0: the script did not run in the project")

mkdir -p "$month_dir/gamma3" "$month_dir/delta4" "$month_dir/beta8" "$month_dir/beta7"
printf 'PROJECT /NEW /CNAME=delta 4\nPROJECT /NEW /CNAME=beta 8\nPROJECT /NEW /CNAME=beta 7\nPROJECT /NEW /CNAME=gamma 3\nQUIT\n' \
    > scripts/make.slm
run make
[[ $status -eq 0 ]] || failures+=("making the projects: status $status: $(cat err.txt)")

# A switch to a damaged project: the cause at the end, nothing removed.
truncate -s 1000 "$month_dir/delta4/drav._sc"
cp projects.txt before.txt
printf 'PROJECT /SWITCH delta4\nQUIT\n' > scripts/switch.slm
TEKO_ON=1 run switch
said "Switch project command failed: delta4: drav._sc is damaged (truncated at byte 1000)"
said "the damaged file is kept as drav._sc.damaged"
grep -q "Interrupted by user" err.txt && failures+=("the failed switch said 'Interrupted by user'")
cmp -s projects.txt before.txt || failures+=("the failed switch changed the database")
[[ -f "$month_dir/delta4/drav._sc.damaged" ]] || failures+=("the damaged file was not set aside")

# A new project over an entry whose configuration file is gone is current;
# /REMOVE then refuses it.
rm "$month_dir/beta7/drav._sc"
printf 'PROJECT /NEW /CNAME=beta 7\nPROJECT /REMOVE beta7\nQUIT\n' > scripts/new.slm
TEKO_ON=1 run new
head -1 projects.txt | grep -q "^PROJECT=$month_dir/beta7/drav._sc" ||
    failures+=("the new beta7 is not the database's current project: $(head -1 projects.txt)")
grep -q "^beta7=" projects.txt || failures+=("beta7 was removed while running")
said "Current project is not allowed here"

# A delete of a folder that holds a subfolder: refused before any question.
mkdir -p "$month_dir/beta8/sub"
echo keep > "$month_dir/beta8/sub/keep.txt"
echo data > "$month_dir/beta8/data.txt"
ls -A "$month_dir/beta8" > beta8_before.txt
printf 'PROJECT /DELETE beta8\nQUIT\n' > scripts/delete.slm
TEKO_ON=1 run delete
said "Nothing deleted: $month_dir/beta8/ holds the subfolder sub, which delete does not remove"
ls -A "$month_dir/beta8" | cmp -s - beta8_before.txt || failures+=("the refused delete changed beta8's folder")
grep -q "^beta8=" projects.txt || failures+=("the refused delete took beta8 out of the database")

# A backup whose archiver refuses its options: said with its status and output.
cat > refuse.sh <<'ZIP'
#!/bin/sh
echo "zip error: Invalid command arguments" >&2
exit 16
ZIP
cat > zip.sh <<ZIP
#!/bin/sh
printf '%s\n' "\$@" > "$root/zipargs.txt"
echo archive > "\$4"
ZIP
chmod +x refuse.sh zip.sh
printf 'PROJECT /BACKUP gamma3\nQUIT\n' > scripts/backup.slm
TEKO_PKZIP="$root/refuse.sh" run backup
[[ $status -eq 1 ]] || failures+=("a backup that made no archive ended with status $status")
said "No backup made: the archiver $root/refuse.sh ended with status 16 and made no archive $root/frames/gamma3.zip: zip error: Invalid command arguments"
TEKO_PKZIP="$root/zip.sh" run backup
[[ $status -eq 0 ]] || failures+=("the backup: status $status: $(cat err.txt)")
[[ -f frames/gamma3.zip ]] || failures+=("the backup made no archive")
[[ $(grep -c '\*\.\*$' zipargs.txt) -eq 1 ]] || failures+=("the typed backup did not leave the calibration files out: $(cat zipargs.txt)")

# A full disk: the start takes its last project without writing the
# database, says nothing about it, and the commands run.
if mkdir -p "$root/full" && mount -t tmpfs -o size=1m tmpfs "$root/full" 2>/dev/null; then
    e2e_mounts+=("$root/full")
    trap e2e_unmount_all EXIT
    mkdir -p "$root/full/frames/$(LC_ALL=C date +%Y)/$(LC_ALL=C date +%b)"
    ln -sfn "$root/full/work" "$root/full/frames/$(LC_ALL=C date +%Y)/$(LC_ALL=C date +%b)/unknown0"
    mkdir -p "$root/full/work"
    export DRAV_PROJECT="$root/full/projects.txt" DRAV_FRAMES="$root/full/frames/"
    run quit
    [[ $status -eq 0 ]] || failures+=("the start on the small disk: status $status: $(cat err.txt)")
    cp "$root/full/projects.txt" full_before.txt
    dd if=/dev/zero of="$root/full/filler" bs=4k count=1000 2>/dev/null
    printf 'ECHO hi /OUT="%s/elsewhere.txt"\nECHO full /OUT=here.txt\nQUIT\n' "$root" > scripts/full.slm
    run full
    [[ -f "$root/elsewhere.txt" ]] || failures+=("the full disk: the commands did not run: $(cat err.txt)")
    said "here.txt: disk full"
    grep -q "Unable to" err.txt && failures+=("the full disk: $(cat err.txt)")
    cmp -s "$root/full/projects.txt" full_before.txt || failures+=("the full disk changed the database")
else
    echo "(no tmpfs mount here: the full disk is not tried)"
fi

e2e_report err.txt
