#!/usr/bin/env bash
# Builds the program and starts it on the simulated instrument.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target drav
# The program starts as it normally does (menu mode); /COM starts it in
# command mode.
exec ./build/drav "$@"
