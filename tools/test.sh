#!/usr/bin/env bash
# Builds and runs every test.  With --sanitize: the sanitizer build
# (build-asan, see configure.sh), which also builds the fuzz targets.  Each
# phase prints its time.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/configure.sh
jobs=$(nproc)
if [[ "${1:-}" == "--sanitize" ]]; then
  configure_build sanitize
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  configure_build plain
fi
start=$(date +%s)
cmake --build "$dir" -j "$jobs"
built=$(date +%s)
echo "== $dir: build $((built - start)) s"
# ctest starts the longest tests first.  It learns their times from each run;
# a fresh build starts from the times in tools/test_costs.txt.
costs="$dir/Testing/Temporary/CTestCostData.txt"
if [[ ! -f "$costs" ]]; then
  mkdir -p "$(dirname "$costs")"
  cp tools/test_costs.txt "$costs"
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
echo "== $dir: tests $(($(date +%s) - built)) s"
