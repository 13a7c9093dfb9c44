#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the test suite: the unit, plug-in and
# allocation tests, the threading tests again under ThreadSanitizer, and a short fuzzing run.
#   ZELKA_SANITIZE=asan   the whole suite under AddressSanitizer + UBSan (build-asan/)
#   ZELKA_SANITIZE=tsan   only the threading tests under ThreadSanitizer (build-tsan/)
#   ZELKA_QUICK=1         the main suite only
#   ZELKA_PACKAGE_CHECK=1 (as root; set in CI) the install tests install the Debian package too
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
jobs=$(nproc)
# In CI (root, on a fresh system) the install tests also install the Debian package, play it and
# purge it (ctest -L install, install.package-system).
if [[ ${CI:-} == true && $(id -u) -eq 0 ]]; then
  export ZELKA_PACKAGE_CHECK=${ZELKA_PACKAGE_CHECK:-1}
fi

run_suite() {  # build dir, ctest args..., -- cmake args...
  local build=$1; shift
  local ctest_args=() cmake_args=()
  while (($#)) && [[ $1 != -- ]]; do ctest_args+=("$1"); shift; done
  (($#)) && shift
  cmake_args=("$@")
  ZELKA_BUILD_DIR=$build "$here/scripts/build.sh" -DZELKA_WERROR=ON "${cmake_args[@]}"
  (cd "$build" && ctest --output-on-failure -j"$jobs" "${ctest_args[@]}")
}

run_threading_under_tsan() {  # build dir
  ZELKA_BUILD_DIR=$1 ZELKA_TARGETS=zelka_threading_tests \
    "$here/scripts/build.sh" -DZELKA_WERROR=ON -DZELKA_TSAN=ON -DZELKA_BENCH=OFF
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$1/tests/zelka_threading_tests"
}

case "${ZELKA_SANITIZE:-}" in
  asan) run_suite "${ZELKA_BUILD_DIR:-$here/build-asan}" -- -DZELKA_ASAN=ON; exit 0 ;;
  tsan) run_threading_under_tsan "${ZELKA_BUILD_DIR:-$here/build-tsan}"; exit 0 ;;
esac

# The sanitizer and fuzzing passes come first, so that the main suite's summary closes the output.
if [[ "${ZELKA_QUICK:-0}" != "1" ]]; then
  echo "== threading tests under ThreadSanitizer"
  run_threading_under_tsan "$here/build-tsan"
  echo "== fuzzing"
  ZELKA_FUZZ_SECONDS=${ZELKA_FUZZ_SECONDS:-20} "$here/scripts/fuzz.sh"
fi
echo "== test suite"
run_suite "${ZELKA_BUILD_DIR:-$here/build}"
