#!/usr/bin/env bash
# The user's files are never taken for temporaries: names that end in "~"
# and digits or letters stay in the project's folder (swept at start-up) and
# in another folder the run writes into (swept at the first write there),
# while the temporaries that a run which ended left there go.
set -euo pipefail
drav="$1"
source "$(dirname "$0")/e2e_env.sh"
cd "$root"

dead=$(e2e_ended_run_mark)
mkdir other
users=("results~20251218" "notes~2024" "report.txt~31337" "keep~abc" "x.mfrm~${dead#~drav}")
for dir in . other; do
    for name in "${users[@]}"; do echo "the user's" >"$dir/$name"; done
    echo half >"$dir/y.mfrm$dead"
    ln -s "$root/$dir/results~20251218" "$dir/link$dead"
done

cat >s.slm <<'SCRIPT'
ECHO hi /OUT=x.txt
ECHO there /OUT="other/y.txt"
SCRIPT
e2e_run_script s 60

failures=0
for dir in . other; do
    for name in "${users[@]}"; do
        if [[ "$(cat "$dir/$name" 2>/dev/null)" != "the user's" ]]; then
            echo "FAIL: $dir/$name was removed or changed"
            failures=1
        fi
    done
    if [[ -e "$dir/y.mfrm$dead" ]]; then
        echo "FAIL: $dir/y.mfrm$dead, the temporary of a run that ended, was left"
        failures=1
    fi
    if [[ ! -L "$dir/link$dead" ]]; then
        echo "FAIL: the link $dir/link$dead was removed"
        failures=1
    fi
done
[[ "$(cat other/y.txt)" == "there" ]] || { echo "FAIL: other/y.txt not written"; failures=1; }
exit "$failures"
