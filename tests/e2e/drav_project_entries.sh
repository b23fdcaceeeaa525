#!/usr/bin/env bash
# A project database whose current entry names no configuration file in a
# directory the user can write (a directory, a device, a file on a read-only
# mount) is refused at start with a text naming the entry; the program never
# works in the entry's directory, and the
# unattended run ends with status 1.  The read-only case needs a bind mount
# (root) and is skipped with a message where it cannot be made.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
export DRAV_SCRIPTS="$root/scripts"
mkdir -p "$root/start" "$root/elsewhere/somedir" "$root/scripts" "$root/ro"
printf 'CONFIGURE /WRITE probe\nQUIT\n' > "$root/scripts/probe.slm"
failures=()

# A configuration file to name, on a read-only bind mount of its directory.
printf 'CONFIGURE /WRITE drav\nQUIT\n' > "$root/scripts/first.slm"
(cd "$root/start" && TEKO_ON=1 timeout 60 "$drav" /COM=@first >/dev/null 2>&1)
entries=("$root/elsewhere/somedir" /dev/zero)
if [[ -f "$root/drav._sc" ]] && cp "$root/drav._sc" "$root/ro/drav._sc" &&
    mount --bind "$root/ro" "$root/ro" 2>/dev/null; then
    trap 'umount "$root/ro" 2>/dev/null; rm -rf "$root"' EXIT
    if mount -o remount,bind,ro "$root/ro" 2>/dev/null; then
        entries+=("$root/ro/drav._sc")
    else
        echo "SKIP: the read-only entry (no read-only remount here)"
    fi
else
    echo "SKIP: the read-only entry (no bind mount here)"
fi

for entry in "${entries[@]}"; do
    rm -f "$root/probe._sc"
    printf 'PROJECT=%s\r\nprobe1=%s\r\n' "$entry" "$entry" > "$root/projects.txt"
    (cd "$root/start" && timeout 60 "$drav" /COM=@probe </dev/null >"$root/out.txt" 2>"$root/err.txt")
    status=$?
    [[ $status -eq 1 ]] || failures+=("$entry: exit status $status, not 1")
    grep -qF "Project entry $entry " "$root/err.txt" || failures+=("$entry: no text naming the entry")
    dir=$(dirname "$entry")
    [[ -e "$dir/probe._sc" && "$dir" != "$root" ]] && failures+=("$entry: wrote into $dir")
done

e2e_report "$root/out.txt" "$root/err.txt"
