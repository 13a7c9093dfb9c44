#!/usr/bin/env bash
# Configures and builds into build/ (or $ZELKA_BUILD_DIR) with extra CMake arguments passed through.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELKA_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
