#!/usr/bin/env bash
# The real-host check, run by hand (Ardour is too heavy for the test suite).
#
# VST 2.4: loads the plug-in into Ardour 7, driven headless by ../shared/tools/ardour-host/render.sh,
# plays a chord that starts in the middle of a block, and checks the exported WAV: the render is not
# silent and the sound starts at the chord's sample (no earlier, and at most ONSET_TOLERANCE samples
# later).
#
# LV2: puts the Zelka.lv2 bundle on a MIDI track of a session in ardour7-lua (scripts/ardour-lv2.lua,
# Dummy backend): it plays a chord (silent before, loud during); a program change by MIDI and a control
# the host moves change the sound; the session is saved, then loaded in a new Ardour process, where the
# control reads back, the chord sounds as before the save, and the plug-in's state (which Ardour keeps
# in plugins/*/state*/state.ttl) still holds the program chosen by MIDI.
#
#   scripts/ardour-check.sh                  both checks (build/plugin/Zelka.so, build/lv2/Zelka.lv2)
#   scripts/ardour-check.sh PLUGIN.so        the VST 2.4 check of that plug-in
#   scripts/ardour-check.sh /usr/lib/vst/amsynth_vst.so     a known-good synth, to check the check
#   scripts/ardour-check.sh --lv2 [BUNDLE]   the LV2 check only
#
# Environment: ON=10000 (note-on sample), BLOCKS="1024 256" (host block sizes to try),
# ONSET_TOLERANCE=8 (samples), MIN_PEAK=0.001, ARDOUR_HOST_DIR (where render.sh lives);
# LV2: PROGRAM=1 and PROGRAM_NAME="02 Acid Line" (the program changed to: about 2 dB louder than the
# default one, more than the chord's peak varies), CONTROL="Main Volume", VALUE=-11.2,
# LEVEL_TOLERANCE=1.0 (dB between the chord before the save and after the reload).
# Needs Ardour, sox and python3: ZELKA_HOST_CHECKS=1 scripts/install-deps.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
run_vst=1
run_lv2=1
if [[ "${1:-}" == "--lv2" ]]; then
  run_vst=0
  shift
  bundle=$(readlink -f "${1:-$here/build/lv2/Zelka.lv2}")
elif [[ $# -gt 0 ]]; then
  run_lv2=0
fi
bundle=${bundle:-$here/build/lv2/Zelka.lv2}
plugin=$(readlink -f "${1:-$here/build/plugin/Zelka.so}")
tools=${ARDOUR_HOST_DIR:-$here/../shared/tools/ardour-host}
render="$tools/render.sh"
on=${ON:-10000}
blocks=${BLOCKS:-1024 256}
tolerance=${ONSET_TOLERANCE:-8}
min_peak=${MIN_PEAK:-0.001}
rate=44100

command -v ardour7-lua >/dev/null || { echo "ardour-check: Ardour is not installed: ZELKA_HOST_CHECKS=1 scripts/install-deps.sh" >&2; exit 2; }
if (( run_vst )); then
  [[ -x "$render" ]] || { echo "ardour-check: $render is missing (the shared host tools sit next to the repository)" >&2; exit 2; }
  [[ -f "$plugin" ]] || { echo "ardour-check: no plug-in at $plugin (build it first: scripts/build.sh)" >&2; exit 2; }
fi
if (( run_lv2 )); then
  [[ -f "$bundle/manifest.ttl" ]] || { echo "ardour-check: no LV2 bundle at $bundle (build it first: scripts/build.sh)" >&2; exit 2; }
fi

work=$(mktemp -d /tmp/ardour-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
(( run_vst )) && for block in $blocks; do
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

# ---- LV2
lv2_value() {  # log, key [, field]: the value after "ZK_<key> <field> "
  sed -n "s/^ZK_$2 ${3:-}[ ]*\([-0-9.]*\).*/\1/p" "$1" | tail -n 1
}
lv2_program_in_state() {  # session dir, program name: the newest state Ardour keeps holds the program
  python3 - "$1" "$2" <<'PY'
import base64, glob, os, re, sys
states = sorted(glob.glob(os.path.join(sys.argv[1], "plugins", "*", "state*", "state.ttl")), key=os.path.getmtime)
if len(states) < 2:
    print("no second state.ttl in the session (%d found)" % len(states)); sys.exit(1)
text = open(states[-1]).read()
# Ardour writes the base64 in long quotes over several lines; a short state fits in plain quotes.
found = re.search(r'<urn:morvane:zelka#chunk>\s*(?:"""(.*?)"""|"([^"]*)")', text, re.S)
if not found:
    print("no Zelka state in " + states[-1]); sys.exit(1)
blob = base64.b64decode(re.sub(r"\s", "", found.group(1) or found.group(2)))
ok = blob[:4] == b"ZLV2" and sys.argv[2].encode() in blob
print(("holds" if ok else "does not hold") + " '" + sys.argv[2] + "' (" + os.path.relpath(states[-1], sys.argv[1]) + ", " + str(len(blob)) + " bytes)")
sys.exit(0 if ok else 1)
PY
}
lv2_run() {  # mode, log
  ( cd "$work/lv2" && ZK_MODE=$1 exec timeout -k 5 300 ardour7-lua "$here/scripts/ardour-lv2.lua" ) </dev/null >"$2" 2>&1 || true
  grep -E '^ZK_' "$2" | sed 's/^/  /'
  if ! grep -q '^ZK_DONE' "$2" || grep -q '^ZK_ERROR' "$2"; then
    grep -v '^ZK_' "$2" | tail -n 15 | sed 's/^/  | /'
    return 1
  fi
}
if (( run_lv2 )); then
  echo "== $bundle in Ardour (LV2), a session saved and loaded again"
  mkdir -p "$work/lv2"
  # A home of its own: Ardour's configuration and the plug-in's settings stay out of the user's.
  export HOME="$work/lv2/home" XDG_CONFIG_HOME="$work/lv2/home/.config" XDG_CACHE_HOME="$work/lv2/home/.cache" \
    XDG_DATA_HOME="$work/lv2/home/.local/share"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"
  export ZK_SESSION_DIR="$work/lv2/session" ZK_PROGRAM=${PROGRAM:-1} ZK_CONTROL=${CONTROL:-Main Volume} \
    ZK_VALUE=${VALUE:--11.2}
  program_name=${PROGRAM_NAME:-02 Acid Line}
  level_tolerance=${LEVEL_TOLERANCE:-1.0}
  unset DISPLAY || true
  if ! lv2_run create "$work/lv2/create.log"; then
    echo "FAIL: Ardour could not play the LV2 build"
    failed=1
  elif ! lv2_run reload "$work/lv2/reload.log"; then
    echo "FAIL: Ardour could not load the saved session"
    failed=1
  else
    silence=$(lv2_value "$work/lv2/create.log" LEVEL silence)
    default=$(lv2_value "$work/lv2/create.log" LEVEL default)
    changed=$(lv2_value "$work/lv2/create.log" LEVEL changed)
    reloaded=$(lv2_value "$work/lv2/reload.log" LEVEL reloaded)
    set_value=$(lv2_value "$work/lv2/create.log" CONTROL "$ZK_CONTROL")
    read_back=$(lv2_value "$work/lv2/reload.log" CONTROL "$ZK_CONTROL")
    verdict=$(python3 - "$silence" "$default" "$changed" "$reloaded" "$set_value" "$read_back" "$ZK_VALUE" "$level_tolerance" <<'PY'
import sys
try:
    silence, default, changed, reloaded, set_value, read_back, wanted, tolerance = map(float, sys.argv[1:])
except ValueError:
    print("FAIL: a value is missing in Ardour's output"); sys.exit(1)
problems = []
if silence > -100: problems.append("sound before the first note (%.1f dBFS)" % silence)
if default < -40: problems.append("the chord is silent (%.1f dBFS)" % default)
if abs(set_value - wanted) > 1e-3: problems.append("the control took %.3f, not %.3f" % (set_value, wanted))
if abs(read_back - wanted) > 1e-3: problems.append("the control reloaded as %.3f, not %.3f" % (read_back, wanted))
if abs(reloaded - changed) > tolerance:
    problems.append("the reloaded chord is %.2f dBFS, %.2f dBFS before the save" % (reloaded, changed))
print("FAIL: " + "; ".join(problems) if problems else
      "ok: plays (%.1f dBFS; %.1f dBFS after the program change and the control), the control reloads as %.1f, "
      "the chord %.2f dBFS after the reload" % (default, changed, read_back, reloaded))
sys.exit(1 if problems else 0)
PY
) || failed=1
    echo "  $verdict"
    if state=$(lv2_program_in_state "$ZK_SESSION_DIR" "$program_name"); then
      echo "  ok: the state Ardour saved after the reload $state"
    else
      echo "  FAIL: the state Ardour saved after the reload $state"
      failed=1
    fi
  fi
fi

if (( failed )); then echo "ardour-check: FAILED"; exit 1; fi
echo "ardour-check: passed"
