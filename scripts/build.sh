#!/usr/bin/env bash
# Configures and builds into build/ (or $ZELKA_BUILD_DIR); arguments go to CMake's configure step.
# ZELKA_TARGETS limits the build to those targets.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELKA_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for t in ${ZELKA_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
