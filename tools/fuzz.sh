#!/usr/bin/env bash
# Builds the frame-file fuzz target (fuzz/fra_read_fuzz.cpp) with clang and
# libFuzzer, with the address and undefined-behaviour sanitizers, and runs it
# for a bounded time.
#
#   tools/fuzz.sh [seconds]      default 60
#
# The build lives in build-fuzz/: the library sources are compiled once into
# build-fuzz/obj and recompiled only when they change.  The corpus is kept in
# build-fuzz/corpus; seeds of both frame layouts are written to
# build-fuzz/seeds.  Crashes are written to build-fuzz/ and end the run with a
# failure.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: tools/fuzz.sh [seconds]" >&2
  exit 2
fi
# Old-layout seeds are 512 x 512 pixels of one or two bytes.
max_len=${DRAV_FUZZ_MAX_LEN:-600000}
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

# The library: every source but the Qt half and the program's entry.
mapfile -t sources < <(find src -name '*.cpp' ! -path 'src/platform/gui/*' ! -name main.cpp | sort)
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

"$cxx" "${flags[@]/-fsanitize=fuzzer-no-link/-fsanitize=fuzzer}" fuzz/fra_read_fuzz.cpp \
  "${objects[@]}" -lpthread -o "$out/fra_read_fuzz"

echo "Fuzzing FRA_OPEN + FRA_READ_IMAGE for ${seconds} s (max_len ${max_len})"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
DRAV_FUZZ_SEEDS="$out/seeds" "$out/fra_read_fuzz" \
  -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=4096 \
  -artifact_prefix="$out/" -print_final_stats=1 \
  "$out/corpus" "$out/seeds"
