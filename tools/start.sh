#!/usr/bin/env bash
# Builds the program and starts it on the simulated instrument.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target drav
# Until the menu bar exists, commands are typed at the "DRAV>" prompt of the
# window's command line, so the program starts in command mode by default.
if [[ $# -eq 0 ]]; then set -- /COM; fi
exec ./build/drav "$@"
