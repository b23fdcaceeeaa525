#!/usr/bin/env bash
# Runs the real program unattended as a new user would: ABOUT writes its
# lines (with the configured user and a site "not set") on the standard
# output and HELP /RELNOTES says where the release notes are, both
# succeeding; then each verb whose outside program is not there (SYSTEM's
# terminal, SPAWN's profile-fitting program, VIDEO's video program, SCAN
# /VELDRONY's radial-integration program) fails with one message that names
# the program and where it was looked for, never a bare "file not found".
# Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
e2e_own_system
cd "$root" || exit 1
mkdir -p "$root/empty"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME: the program on NAME.slm, without terminal programs in PATH and
# without the site's names.
run() {
    env -u TEKO_DBGLEVEL -u DRAV_SIM_FAULT -u TEKO_USERNAME -u TEKO_SITE -u DRAV_TERMINAL \
        -u KARV_SYSTEM -u SystemDrive PATH="$root/empty:/usr/bin:/bin" \
        DRAV_VIDEO_PIPE="unix:$root/video.sock" \
        timeout 120 "$drav" /NODE /COM=@"$1" </dev/null >"$1.out" 2>"$1.err"
    status=$?
}

cat > about.slm <<'SCRIPT'
CONFIGURE /EDIT /USER=tester
ABOUT
HELP /RELNOTES
QUIT
SCRIPT
run about
[[ $status -eq 0 ]] || fail "ABOUT and HELP: exit status $status: $(cat about.err)"
grep -qx "User: tester" about.out || fail "ABOUT does not show the configured user: $(cat about.out)"
grep -qx "Site: not set" about.out || fail "ABOUT does not say the site is not set: $(cat about.out)"
grep -q "TEKO\$" about.out && fail "ABOUT shows a logical name: $(cat about.out)"
grep -qx "Release notes: $root/system/readme.wnt" about.out ||
    fail "HELP /RELNOTES does not say where the notes are: $(cat about.out)"

# Each verb alone, so that its message is the run's error.
expect_message() {  # expect_message NAME "COMMAND" "MESSAGE"
    printf '%s\nQUIT\n' "$2" > "$1.slm"
    run "$1"
    [[ $status -ne 0 ]] || fail "$2: exit status 0"
    grep -qF -- "$3" "$1.err" || fail "$2: the message is not '$3': $(cat "$1.err")"
    grep -qi "file not found" "$1.err" && fail "$2: a bare file-not-found: $(cat "$1.err")"
}
expect_message system "SYSTEM cmd" \
    "Terminal not found: looked in PATH for x-terminal-emulator, xterm"
expect_message spawn "SPAWN" \
    "Profile-fitting program karven not found: looked in DRAV\$SYSTEM: ($root/system/karven), KARV\$SYSTEM: (not defined) : spawn"
expect_message video "VIDEO /LIVE" \
    "Video program not found: looked in DRAV\$VIDEO_PIPE (unix:$root/video.sock)"
expect_message veldrony "SCAN /VELDRONY veld /XBEG=1 /XEND=1.2 /XINC=0.2 /YBEG=1 /YEND=1.2 /YINC=0.2" \
    "Radial-integration program dravrad.exe not found: looked in DRAV\$SYSTEM: ($root/system/dravrad.exe)"

((failures == 0)) || exit 1
echo "outside programs end-to-end check passed"
