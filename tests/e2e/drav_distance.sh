#!/usr/bin/env bash
# Runs the real program on a simulated instrument whose distance stage reads
# 25 cm and whose stage X stands at 6 mm: "@9" gives the controller's distance
# and "@5" the X position.  With the controller failing to open, "@9" gives the
# configured distance (12 cm, set by the script first).  Argument: the program binary.
set -u
drav="$1"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_env.sh"
cd "$root" || exit 1
cat > world.sim <<'SIM'
positions = 0 0 0 0 6 10 0 0 25
distance_readable = 1
SIM
cat > pos.slm <<'SCRIPT'
CONFIGURE /ADMIN /DISTANCE=12
ECHO @9 /OUT=pos.txt
ECHO @5 /OUT=pos.txt /APPEND
QUIT
SCRIPT

run() {
    local fault="$1"
    rm -f pos.txt
    env -u TEKO_DBGLEVEL TEKO_SERVICE=1 DRAV_SIM_SETTINGS="$root/world.sim" DRAV_SIM_FAULT="$fault" \
        timeout 120 "$drav" /COM=@pos >/dev/null 2>err.txt
    local status=$?
    if [[ $status -ne 0 ]]; then
        echo "FAIL: exit status $status (fault '$fault')"
        cat err.txt
        exit 1
    fi
}

check() {
    local expected="$1" what="$2"
    local got
    got="$(tr -s ' ' < pos.txt 2>/dev/null | sed 's/^ //')"
    if [[ "$got" != "$expected" ]]; then
        echo "FAIL ($what): pos.txt is:"
        cat pos.txt
        exit 1
    fi
}

run ""
check $'25.000\n6.000' "connected"
run "controller-open"
check $'12.000\n6.000' "controller does not open"
echo "distance end-to-end check passed"
