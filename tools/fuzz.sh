#!/usr/bin/env bash
# Builds every fuzz target (fuzz/*_fuzz.cpp) with libFuzzer in the sanitizer
# build (build-asan, clang with the address and undefined-behaviour
# sanitizers: see configure.sh; after tools/test.sh --sanitize they are built
# already), and runs them one after the other for a bounded time in all.
#
#   tools/fuzz.sh [seconds]      default 60, shared evenly among the targets
#
# Target NAME is build-asan/fuzz/NAME; it keeps its corpus in
# build-fuzz/corpus/NAME; a target that writes seeds (when the environment
# variable DRAV_FUZZ_SEEDS names a directory) gets build-fuzz/seeds/NAME.
# A target file may state its longest input with a line
#   // fuzz-max-len: N
# (DRAV_FUZZ_MAX_LEN overrides it for all targets).  DRAV_FUZZ_TARGETS, a
# list of names separated by blanks, runs only those targets.  Crashes are
# written to build-fuzz/ (NAME-crash-...); every target still runs, and any
# crash ends the run with a failure.  The build and the run print their times.
# DRAV_FUZZ_BUILT=1 runs targets built already (CI builds them with the
# sanitizer build while other work runs) without configuring or building.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: tools/fuzz.sh [seconds]" >&2
  exit 2
fi
jobs=${DRAV_FUZZ_JOBS:-$(nproc)}
if [[ "${DRAV_FUZZ_BUILT:-}" == 1 ]]; then
  dir=build-asan
else
  source tools/configure.sh
  configure_build sanitize
fi
out=build-fuzz
mkdir -p "$out/corpus" "$out/seeds"

# The targets.
mapfile -t targets < <(find fuzz -maxdepth 1 -name '*_fuzz.cpp' | sort)
if [[ -n "${DRAV_FUZZ_TARGETS:-}" ]]; then
  chosen=()
  for t in "${targets[@]}"; do
    name=$(basename "$t" .cpp)
    for want in $DRAV_FUZZ_TARGETS; do
      if [[ "$name" == "$want" ]]; then chosen+=("$t"); fi
    done
  done
  targets=("${chosen[@]}")
fi
if ((${#targets[@]} == 0)); then
  echo "No fuzz targets found" >&2
  exit 2
fi

start=$(date +%s)
names=()
for t in "${targets[@]}"; do names+=("$(basename "$t" .cpp)"); done
if [[ "${DRAV_FUZZ_BUILT:-}" != 1 ]]; then
  cmake --build "$dir" -j "$jobs" --target "${names[@]}"
  echo "== fuzz targets: build $(($(date +%s) - start)) s"
fi
built=$(date +%s)

# Share the time: every target gets seconds / count, the first ones one
# second more until the remainder is used; every target runs at least 1 s.
count=${#targets[@]}
share=$((seconds / count))
extra=$((seconds % count))

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
i=0
for t in "${targets[@]}"; do
  name=$(basename "$t" .cpp)
  time=$share
  if ((i < extra)); then time=$((time + 1)); fi
  if ((time < 1)); then time=1; fi
  i=$((i + 1))
  max_len=${DRAV_FUZZ_MAX_LEN:-$(sed -n 's|^// fuzz-max-len: *\([0-9][0-9]*\).*|\1|p' "$t" | head -n 1)}
  max_len=${max_len:-65536}
  mkdir -p "$out/corpus/$name" "$out/seeds/$name"
  echo "Fuzzing $name for ${time} s (max_len ${max_len})"
  # Absolute paths: a target may change its working directory.
  data="$PWD/$out"
  bin="$PWD/$dir/fuzz"
  # Each target runs in a scratch directory of the fuzz data, where also the
  # audit files and the home directory go: the checkout gets no new file.
  # Its temporary directories too (TMPDIR), removed when it ends.
  run="$data/run/$name"
  rm -rf "$run/tmp"
  mkdir -p "$run/home" "$run/tmp"
  if ! (cd "$run" && DRAV_AUDIT_DIR="$run" HOME="$run/home" XDG_DATA_HOME="$run/home" TMPDIR="$run/tmp" \
      DRAV_FUZZ_SEEDS="$data/seeds/$name" "$bin/$name" \
      -max_total_time="$time" -max_len="$max_len" -timeout=20 -rss_limit_mb=4096 \
      -artifact_prefix="$data/$name-" -print_final_stats=1 \
      "$data/corpus/$name" "$data/seeds/$name"); then
    failed+=("$name")
  fi
  rm -rf "$run/tmp"
done

echo "== fuzz targets: run $(($(date +%s) - built)) s"
if ((${#failed[@]})); then
  echo "Fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
