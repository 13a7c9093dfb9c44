#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on a copy of its seed corpus.
# ZELKA_FUZZ_SECONDS: total time shared by all targets (default 20).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELKA_FUZZ_BUILD_DIR:-$here/build-fuzz}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DZELKA_FUZZ=ON -DZELKA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for src in "$here"/tests/fuzz/fuzz_*.cpp; do
  [[ -e "$src" ]] || continue
  targets+=("$(basename "$src" .cpp)")
done
((${#targets[@]} > 0)) || { echo "no fuzz targets"; exit 0; }
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
total=${ZELKA_FUZZ_SECONDS:-20}
each=$(( total / ${#targets[@]} )); ((each > 0)) || each=1
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  work=$(mktemp -d)
  if [[ -d "$here/tests/fuzz/corpus/$name" ]]; then cp -r "$here/tests/fuzz/corpus/$name/." "$work/"; fi
  echo "fuzzing $name for ${each}s"
  "$build/tests/fuzz/$t" -max_total_time="$each" -rss_limit_mb=2048 -max_len=65536 -print_final_stats=0 "$work" 2>"$build/$t.log" \
    || { tail -n 40 "$build/$t.log"; rm -rf "$work"; exit 1; }
  rm -rf "$work"
done
echo "fuzzing: no crash"
