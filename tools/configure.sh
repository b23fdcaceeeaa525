#!/usr/bin/env bash
# Sourced by test.sh and fuzz.sh: installs the packages a build needs and
# configures it.  configure_build plain|sanitize sets $dir to its folder:
#   plain     build/       g++, optimised (the README's build)
#   sanitize  build-asan/  clang, optimised, address and undefined-behaviour
#                          sanitizers, libFuzzer's coverage; it holds both the
#                          sanitized tests and the fuzz targets (fuzz/), so the
#                          sources are compiled for both once.
# A compiler cache, when there is one, makes rebuilds of unchanged sources free.
# CI (CI=true) runs on a fresh machine whose cache is empty: every look-up
# would miss and cost a pass of the preprocessor, so it builds without one.

configure_build() {
  local launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=)
  if [[ "${CI:-}" != true ]] && command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
  fi
  case "$1" in
    plain)
      bash tools/deps.sh
      dir=build
      cmake -S . -B "$dir" -G Ninja "${launcher[@]}" >/dev/null
      ;;
    sanitize)
      bash tools/deps.sh clang-16 libfuzzer-16-dev
      dir=build-asan
      # A folder configured with another compiler is made afresh.
      if [[ -f "$dir/CMakeCache.txt" ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-16$' "$dir/CMakeCache.txt"; then
        rm -f "$dir/CMakeCache.txt"
      fi
      cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-16 \
        -DDRAV_SANITIZE=ON -DDRAV_FUZZ=ON -DDRAV_BENCH=OFF "${launcher[@]}" >/dev/null
      ;;
    *)
      echo "configure_build: plain or sanitize" >&2
      return 2
      ;;
  esac
}
