#!/usr/bin/env bash
# The real-host check, run by hand (Ardour is too heavy for the test suite). Loads the plug-in into
# Ardour 7, driven headless by ../shared/tools/ardour-host/render.sh, plays a chord that starts in the
# middle of a block, and checks the exported WAV: the render is not silent and the sound starts at the
# chord's sample (no earlier, and at most ONSET_TOLERANCE samples later).
#
#   scripts/ardour-check.sh [PLUGIN.so]      (default: build/plugin/Zelka.so)
#   scripts/ardour-check.sh /usr/lib/vst/amsynth_vst.so     a known-good synth, to check the check
#
# Environment: ON=10000 (note-on sample), BLOCKS="1024 256" (host block sizes to try),
# ONSET_TOLERANCE=8 (samples), MIN_PEAK=0.001, ARDOUR_HOST_DIR (where render.sh lives).
# Needs Ardour, sox and python3: ZELKA_HOST_CHECKS=1 scripts/install-deps.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
plugin=$(readlink -f "${1:-$here/build/plugin/Zelka.so}")
tools=${ARDOUR_HOST_DIR:-$here/../shared/tools/ardour-host}
render="$tools/render.sh"
on=${ON:-10000}
blocks=${BLOCKS:-1024 256}
tolerance=${ONSET_TOLERANCE:-8}
min_peak=${MIN_PEAK:-0.001}
rate=44100

[[ -x "$render" ]] || { echo "ardour-check: $render is missing (the shared host tools sit next to the repository)" >&2; exit 2; }
[[ -f "$plugin" ]] || { echo "ardour-check: no plug-in at $plugin (build it first: scripts/build.sh)" >&2; exit 2; }
command -v ardour7-lua >/dev/null || { echo "ardour-check: Ardour is not installed: ZELKA_HOST_CHECKS=1 scripts/install-deps.sh" >&2; exit 2; }

work=$(mktemp -d /tmp/ardour-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
for block in $blocks; do
  log="$work/render-$block.log"
  echo "== $plugin in Ardour, block $block, chord 60 64 67 from sample $on"
  if ! NOTES="60 64 67" ON=$on OFF=$((on + rate)) LENGTH=$((on + 2 * rate)) RATE=$rate BLOCK=$block \
      "$render" "$plugin" "$work/out-$block.wav" >"$log" 2>&1; then
    sed 's/^/  /' "$log"
    echo "FAIL: Ardour could not render (block $block)"
    failed=1
    continue
  fi
  grep -E '^VH_(SCAN|PLUGIN|HOST_CRASH)' "$log" | sed 's/^/  /' || true
  wavinfo=$(grep '^VH_WAVINFO ' "$log" | head -n 1)
  echo "  $wavinfo"
  peak=$(sed -n 's/.* peak=\([0-9.eE+-]*\).*/\1/p' <<<"$wavinfo")
  first=$(sed -n 's/.* first_nonzero_frame=\(-\{0,1\}[0-9]*\).*/\1/p' <<<"$wavinfo")
  if [[ -z "$peak" || -z "$first" ]]; then
    echo "FAIL: no wavinfo line in the host's output (block $block)"
    failed=1
    continue
  fi
  if ! python3 -c "import sys; sys.exit(0 if float('$peak') >= float('$min_peak') else 1)"; then
    echo "FAIL: the render is silent (peak $peak, need at least $min_peak)"
    failed=1
  elif (( first < on || first > on + tolerance )); then
    echo "FAIL: the sound starts at frame $first; the chord starts at $on (tolerance $tolerance samples)"
    failed=1
  else
    echo "ok: peak $peak, sound starts at frame $first ($((first - on)) samples after the note-on)"
  fi
done
if (( failed )); then echo "ardour-check: FAILED"; exit 1; fi
echo "ardour-check: passed"
