#!/usr/bin/env bash
# PRINT unattended into names beyond ASCII (Cyrillic, accents, CJK) in every
# file format: each picture is written whole and the print succeeds (the
# next line runs, status 0), also where the name has no letter or digit to
# count up.  A format that writes nothing here (/FORMAT=77, 8, a name that
# is no format) fails in words with the formats there are, and the next
# PRINT uses the format before it.  /FORMAT=native to a file name writes a
# PDF there; to $DEFAULT with no printer it fails in words.
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
mkdir -p "$root/out"
failures=()
fail() { failures+=("$*"); }

o="$root/out"
cat > names.slm <<SCRIPT
PRINT "$o/экран.bmp" /FORMAT=6
ECHO next /OUT=next.txt
PRINT "$o/tête.bmp" /FORMAT=BMP
PRINT "$o/画面.tif" /FORMAT=TIFF-color
PRINT "$o/экран.tif" /FORMAT=TIFF-grey
PRINT "$o/экран.eps" /FORMAT=PostScript-grey
PRINT "$o/画面.eps" /FORMAT=PostScript-color
PRINT "$o/экран.pcl" /FORMAT=0
PRINT "$o/tête.pcl" /FORMAT=3
PRINT "$o/x.pdf" /FORMAT=native
ECHO done /OUT=done.txt
SCRIPT
timeout 60 "$drav" /COM=@names </dev/null >names.out 2>names.err
status=$?
[[ $status -eq 0 ]] || fail "names: exit status $status; $(cat names.err)"
[[ -e next.txt && -e done.txt ]] || fail "names: a line after a print did not run"
python3 - "$o" <<'PY' || fail "names: a picture is not whole"
import struct, sys
o = sys.argv[1]
def check(name, test):
    with open(o + "/" + name, "rb") as f:
        data = f.read()
    if not test(data):
        sys.exit(name + " is not whole")
check("экран.bmp", lambda d: d[:2] == b"BM" and struct.unpack("<I", d[2:6])[0] == len(d))
check("tête.bmp", lambda d: d[:2] == b"BM" and struct.unpack("<I", d[2:6])[0] == len(d))
check("画面.tif", lambda d: d[:4] == b"II*\0")
check("экран.tif", lambda d: d[:4] == b"II*\0")
check("экран.eps", lambda d: d.startswith(b"%!PS") and b"showpage" in d)
check("画面.eps", lambda d: d.startswith(b"%!PS") and b"showpage" in d)
check("экран.pcl", lambda d: d[:1] == b"\x1b" and len(d) > 1000)
check("tête.pcl", lambda d: d[:1] == b"\x1b" and len(d) > 1000)
check("x.pdf", lambda d: d.startswith(b"%PDF") and b"%%EOF" in d[-64:])
PY
grep -q "Unknown Error Message" names.err && fail "names: a print said \"Unknown Error Message\""

# Formats that write nothing, each in its own run.
refused() {
    local format="$1" words="$2"
    printf 'PRINT "%s/a.bmp" /FORMAT=%s\nECHO after /OUT=after.txt\n' "$o" "$format" > refused.slm
    rm -f after.txt
    timeout 60 "$drav" /COM=@refused </dev/null >refused.out 2>refused.err
    local status=$?
    [[ $status -eq 1 ]] || fail "/FORMAT=$format: exit status $status; $(cat refused.err)"
    grep -qF "$words" refused.err || fail "/FORMAT=$format: no \"$words\": $(cat refused.err)"
    grep -qF "native, BMP, TIFF-color, TIFF-grey, PostScript-color, PostScript-grey, 0, 3, 7 to LPTn/COMn" refused.err ||
        fail "/FORMAT=$format: the formats are not named: $(cat refused.err)"
    [[ -e "$o/a.bmp" || -e after.txt ]] && fail "/FORMAT=$format: something ran"
}
refused 77 'Format "77" writes nothing: '
refused 8 'Format "8" writes nothing: '
refused TIFF 'Format "TIFF" is unknown: '

# Not remembered: the next PRINT without /FORMAT uses BMP, as before.
cat > kept.slm <<SCRIPT
#ON ERR CONTINUE
PRINT "$o/k.bmp" /FORMAT=BMP
PRINT "$o/a.bmp" /FORMAT=77
PRINT "$o/b.bmp"
SCRIPT
timeout 60 "$drav" /COM=@kept </dev/null >kept.out 2>kept.err
head -c 2 "$o/b.bmp" 2>/dev/null | grep -q BM || fail "PRINT after /FORMAT=77 wrote no BMP: $(cat kept.err)"

# Native with no printer to print on.
printf 'PRINT $DEFAULT /FORMAT=native\nECHO after /OUT=after.txt\n' > noprinter.slm
rm -f after.txt
timeout 60 "$drav" /COM=@noprinter </dev/null >noprinter.out 2>noprinter.err
status=$?
[[ $status -eq 1 ]] || fail "native to \$DEFAULT: exit status $status; $(cat noprinter.err)"
grep -qF 'no one to answer in an unattended run' noprinter.err || fail "native to \$DEFAULT: not said: $(cat noprinter.err)"
[[ -e after.txt ]] && fail "native to \$DEFAULT: the next line ran"

e2e_report names.err kept.err
