#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the test suite.
# ZELKA_SANITIZE=asan|tsan builds into its own folder with that sanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
args=(-DZELKA_WERROR=ON)
build=${ZELKA_BUILD_DIR:-$here/build}
case "${ZELKA_SANITIZE:-}" in
  asan) args+=(-DZELKA_ASAN=ON); build=${ZELKA_BUILD_DIR:-$here/build-asan} ;;
  tsan) args+=(-DZELKA_TSAN=ON); build=${ZELKA_BUILD_DIR:-$here/build-tsan} ;;
esac
ZELKA_BUILD_DIR=$build "$here/scripts/build.sh" "${args[@]}"
cd "$build"
label=()
if [[ "${ZELKA_SANITIZE:-}" == "tsan" ]]; then label=(-L threading); fi
ctest --output-on-failure -j"$(nproc)" "${label[@]}"
