#!/usr/bin/env bash
# Frame names with characters the command line or the file-name grammar
# reads: a name in a path is taken as written (a quote at the end, brackets,
# an ANSI escape, letters beyond ASCII); a version (";1") and a quote left
# open are said as they were understood, a name beyond ASCII as typed.  Runs the real program unattended.  Argument: the
# program binary.
set -u
drav="$1"
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$e2e_dir/e2e_env.sh"
mkdir -p "$root/frames" "$root/run[2]"
cd "$root" || exit 1

esc=$'\e'
python3 - "$root" "$esc" <<'PY' || exit 1
import sys
from frame_files import write_frame
root, esc = sys.argv[1], sys.argv[2]
for name in ("w.mfrm", "a'b.mfrm", "run[2]/f.mfrm", "n" + esc + "[1mx.mfrm", "M\u00fcller_\u00fc.mfrm"):
    write_frame(root + "/" + name, 16, lambda r, c: 5, npixelb=2, FILENAM="w.mfrm")
PY

export TEKO_ON=1
rows=(
    "version|LOAD \"$root/w;1\" \$null|version 1 of $root/w.mfrm: not found"
    "version with extension|LOAD \"$root/w.mfrm;12\" \$null|version 12 of $root/w.mfrm: not found"
    "double quote left open|LOAD \"$root/a\"b.mfrm\" \$null|$root/ab.mfrm \$null: not found (the \" at column $((${#root} + 16)) is not closed, so the rest of the line belongs to its item)"
    "single quote left open|LOAD \"$root/a'b.mfrm\" \$null|$root/a'b.mfrm \$null: not found (the ' at column $((${#root} + 9)) is not closed, so the rest of the line belongs to its item)"
    "escape, missing|LOAD \"$root/m${esc}[1mx.mfrm\" \$null|$root/m\\x1B[1mx.mfrm: not found"
    "letters beyond ASCII, missing|LOAD \"$root/Größe_Ж.mfrm\" \$null|$root/Größe_Ж.mfrm: not found"
)
failures=()
# First the names taken as written: none of these lines may fail.  A frame
# saved under a version is read back by the same name.
e2e_run_rows names "LOAD \"$root/run[2]/f.mfrm\" \$null" "LOAD \"$root/n${esc}[1mx.mfrm\" \$null" \
    "LOAD \"$root/a'b.mfrm\"" "SAVE \"$root/s;2\"" "LOAD \"$root/s;2\" \$null" \
    "LOAD \"$root/Müller_ü.mfrm\" \$null"
for line in 1 2 3 4 5 6; do
    if grep -q "@ line *$line\$" err.txt; then failures+=("line $line failed"); fi
done
[[ -f "$root/s.mfrm;2" && ! -e "$root/s.mfrm" ]] || failures+=("SAVE s;2 did not write s.mfrm;2: $(ls "$root")")
e2e_report err.txt out.txt
