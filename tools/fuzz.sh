#!/usr/bin/env bash
# Builds every fuzz target (fuzz/*_fuzz.cpp) with clang and libFuzzer, with
# the address and undefined-behaviour sanitizers, and runs them one after the
# other for a bounded time in all.
#
#   tools/fuzz.sh [seconds]      default 60, shared evenly among the targets
#
# The build lives in build-fuzz/: the library sources are compiled once into
# build-fuzz/obj and recompiled only when they change; every target links
# against the same objects.  Target NAME keeps its corpus in
# build-fuzz/corpus/NAME; a target that writes seeds (when the environment
# variable DRAV_FUZZ_SEEDS names a directory) gets build-fuzz/seeds/NAME.
# A target file may state its longest input with a line
#   // fuzz-max-len: N
# (DRAV_FUZZ_MAX_LEN overrides it for all targets).  DRAV_FUZZ_TARGETS, a
# list of names separated by blanks, runs only those targets.  Crashes are
# written to build-fuzz/ (NAME-crash-...); every target still runs, and any
# crash ends the run with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: tools/fuzz.sh [seconds]" >&2
  exit 2
fi
jobs=${DRAV_FUZZ_JOBS:-$(nproc)}

packages=(clang-14 libfuzzer-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

cxx=clang++-14
out=build-fuzz
mkdir -p "$out/obj" "$out/corpus" "$out/seeds"
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -Isrc
       -fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link)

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

# The library: every source but the Qt half and the program's entry.
mapfile -t sources < <(find src -name '*.cpp' ! -path 'src/qt/*' ! -name main.cpp | sort)
compile_list=()
objects=()
for src in "${sources[@]}"; do
  obj="$out/obj/${src//\//_}.o"
  objects+=("$obj")
  if [[ ! -f "$obj" || "$src" -nt "$obj" ]] || find src -name '*.h' -newer "$obj" | grep -q .; then
    compile_list+=("$src")
  fi
done
if ((${#compile_list[@]})); then
  echo "Compiling ${#compile_list[@]} sources"
  printf '%s\n' "${compile_list[@]}" |
    xargs -P "$jobs" -I{} sh -c 'o="'"$out"'/obj/$(echo "{}" | tr / _).o"; exec '"$cxx"' '"${flags[*]}"' -c "{}" -o "$o"'
fi

for t in "${targets[@]}"; do
  name=$(basename "$t" .cpp)
  echo "Linking $name"
  "$cxx" "${flags[@]/-fsanitize=fuzzer-no-link/-fsanitize=fuzzer}" -Ifuzz "$t" fuzz/fuzz_wiring.cpp \
    "${objects[@]}" -lpthread -o "$out/$name"
done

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
  dir="$PWD/$out"
  # Each target runs in a scratch directory of the build, where also the
  # audit files and the home directory go: the checkout gets no new file.
  run="$dir/run/$name"
  mkdir -p "$run/home"
  if ! (cd "$run" && DRAV_AUDIT_DIR="$run" HOME="$run/home" XDG_DATA_HOME="$run/home" \
      DRAV_FUZZ_SEEDS="$dir/seeds/$name" "$dir/$name" \
      -max_total_time="$time" -max_len="$max_len" -timeout=20 -rss_limit_mb=4096 \
      -artifact_prefix="$dir/$name-" -print_final_stats=1 \
      "$dir/corpus/$name" "$dir/seeds/$name"); then
    failed+=("$name")
  fi
done

if ((${#failed[@]})); then
  echo "Fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
