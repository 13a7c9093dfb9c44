#!/usr/bin/env bash
# The real-host check of the editor, run by hand (Ardour's GUI is too heavy for the test suite). Opens
# the plug-in's editor in Ardour 7's GUI under Xvfb the way a user does (Mixer, double-click on the
# plug-in), then, with a user's mouse and keys (xdotool):
#   - opens the LFO 1 wave menu and closes it with Escape (the panel comes back unchanged);
#   - drags the filter cutoff knob up;
#   - saves the session (Ctrl+S) and checks that the saved state holds the new cutoff;
#   - chooses "17 Warm Pad" in the panel's PROGRAM line (its pop-up, with the keys), saves again and
#     checks that the values Ardour stores for its controls are the program's, not the old ones.
# It runs at 100 % and at 200 % (the zoom stored in the plug-in's settings) and keeps screenshots.
#
#   scripts/ardour-gui-check.sh [PLUGIN.so]      (default: build/plugin/Zelka.so)
#
# Environment: ZOOMS="1 2", OUT=/tmp/ardour-gui-check (screenshots), WAIT=25 (seconds for Ardour),
# ARDOUR_HOST_DIR (where render.sh lives), KEEP=1 (keep the work folder).
# Needs Ardour, xdotool, x11-utils, imagemagick: ZELKA_HOST_CHECKS=1 scripts/install-deps.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
plugin=$(readlink -f "${1:-$here/build/plugin/Zelka.so}")
tools=${ARDOUR_HOST_DIR:-$here/../shared/tools/ardour-host}
host=$(dirname "$plugin")/../zelka-host
bank="$(dirname "$plugin")/Zelka 3 Banks/ZelkaFREE"
zooms=${ZOOMS:-1 2}
out=${OUT:-/tmp/ardour-gui-check}
wait_s=${WAIT:-25}
mkdir -p "$out"

for tool in ardour xdotool xwininfo convert Xvfb; do
  command -v "$tool" >/dev/null || { echo "ardour-gui-check: $tool is missing: ZELKA_HOST_CHECKS=1 scripts/install-deps.sh" >&2; exit 2; }
done
[[ -x "$tools/render.sh" ]] || { echo "ardour-gui-check: $tools/render.sh is missing" >&2; exit 2; }
[[ -x "$host" ]] || { echo "ardour-gui-check: our host is missing at $host (build first)" >&2; exit 2; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }
# A failure that ends this zoom's run: Ardour and Xvfb stop, the next zoom starts afresh.
give_up() { fail "$*"; cleanup; trap - EXIT; }

# The filter cutoff (parameter 11) in a saved session's chunk, as our host reads it.
cutoff_of() {  # session file
  local session=$1 chunk=$W/chunk.bin
  sed -n '/<chunk/,/<\/chunk>/p' "$session" | sed 's/<[^>]*>//g' | tr -d ' \n' | base64 -d >"$chunk" 2>/dev/null || return 1
  "$host" chunk-load "$plugin" --in "$chunk" --param 11 | sed -n 's/^parameter 11 .* = \([0-9.]*\) .*/\1/p'
}

# The values Ardour stored for the plug-in's controls (parameter=value lines) of a saved session.
stored_values() {  # session file
  sed -n 's/.*<Controllable name="[^"]*" id="[0-9]*" flags="[^"]*" value="\([^"]*\)" parameter="\([0-9]*\)".*/\2=\1/p' "$1"
}
# The values a preset file gives the same parameters (parameter=value lines), as our host reads it.
program_values() {  # fxp file, parameters...
  local file=$1; shift
  local args=()
  for p in "$@"; do args+=(--param "$p"); done
  "$host" chunk-load "$plugin" --in "$file" "${args[@]}" | sed -n 's/^parameter \([0-9]*\) .* = \([0-9.]*\) .*/\1=\2/p'
}

# Pixel position on the screen of a point of the editor (editor pixels at 100 %).
screen_x() { echo $((ex + $1 * zoom)); }
screen_y() { echo $((ey + $2 * zoom)); }

for zoom in $zooms; do
  echo "== Ardour 7 GUI, editor at $((zoom * 100)) %"
  W=$(mktemp -d /tmp/ardour-gui-check.XXXXXX)
  XPID=""; APID=""
  cleanup() {
    [[ -n "$APID" ]] && { kill "$APID" 2>/dev/null; sleep 1; kill -9 "$APID" 2>/dev/null; } || true
    [[ -n "$XPID" ]] && kill "$XPID" 2>/dev/null || true
    [[ "${KEEP:-0}" == 1 ]] && echo "work folder: $W" || rm -rf "$W"
  }
  trap cleanup EXIT

  # A saved session with the plug-in on a MIDI track (render.sh also checks that it loads and plays).
  VH_WORK="$W/h" ROUNDTRIP=0 KEEP=1 VH_SAVE=1 "$tools/render.sh" "$plugin" "$W/render.wav" >"$W/render.log" 2>&1 ||
    { cat "$W/render.log"; give_up "Ardour could not make the session"; continue; }
  session="$W/h/session/render.ardour"
  before=$(cutoff_of "$session") || true

  # Ardour's user settings: no first-run wizard, the Dummy engine started; our plug-in's zoom.
  export HOME="$W/h/home" XDG_CONFIG_HOME="$W/h/home/.config" XDG_CACHE_HOME="$W/h/home/.cache"
  export XDG_DATA_HOME="$W/h/home/.local/share" LXVST_PATH="$(dirname "$plugin")"
  c="$XDG_CONFIG_HOME/ardour7"; mkdir -p "$c" "$XDG_CONFIG_HOME/Morvane"; : >"$c/.a7"
  printf 'ZelkaEditorZoom=%d\n' $((zoom * 100)) >>"$XDG_CONFIG_HOME/Morvane/settings.conf"
  cat >"$c/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-path-lxvst" value="$LXVST_PATH"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="44100" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
  display=:$((70 + RANDOM % 20))
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$W/xvfb.log" 2>&1 & XPID=$!
  sleep 2
  export DISPLAY=$display
  ardour --no-splash --no-announcements "$session" >"$W/ardour.log" 2>&1 & APID=$!

  main=""
  for _ in $(seq 1 "$wait_s"); do
    sleep 1
    main=$(xdotool search --name '^render - Ardour$' 2>/dev/null | head -n 1 || true)
    [[ -n "$main" ]] && break
    for wid in $(xdotool search --name '^Ardour$' 2>/dev/null || true); do xdotool key --window "$wid" Return 2>/dev/null || true; done
  done
  if [[ -z "$main" ]]; then give_up "Ardour's session window did not appear"; continue; fi
  sleep 3
  # The Mixer, then a double-click on the plug-in in the "Synth" strip (Ardour 7.3's layout on 1600x1000).
  xdotool mousemove 1326 73 click 1; sleep 3
  xdotool mousemove 324 207 click --repeat 2 --delay 80 1
  editor=""
  for _ in $(seq 1 10); do
    sleep 1
    editor=$(xwininfo -root -tree 2>/dev/null | grep -E '"[^"]*\[VST\]"' | awk '{print $1}' | head -n 1 || true)
    [[ -n "$editor" ]] && break
  done
  if [[ -z "$editor" ]]; then give_up "no editor window"; continue; fi
  sleep 2
  # Our window: the child of Ardour's parent that has the editor's size.
  width=$((724 * zoom)); height=$((282 * zoom))
  child=$(xwininfo -tree -id "$editor" | grep -E " ${width}x${height}\+" | awk '{print $1}' | tail -n 1 || true)
  if [[ -z "$child" ]]; then
    fail "no ${width}x${height} window inside the editor window"
    xwininfo -tree -id "$editor" | sed 's/^/  /'
    cleanup; trap - EXIT; continue
  fi
  ex=$(xwininfo -id "$child" | sed -n 's/.*Absolute upper-left X: *//p')
  ey=$(xwininfo -id "$child" | sed -n 's/.*Absolute upper-left Y: *//p')
  echo "  editor window $child: ${width}x${height} at $ex,$ey"
  shot() { import -window root -crop "${width}x${height}+${ex}+${ey}" "$1"; }
  shot "$out/panel@${zoom}x.png"

  # The LFO 1 wave menu opens, and Escape closes it.
  xdotool mousemove "$(screen_x 453 0)" "$(screen_y 0 129)" click 1; sleep 1
  shot "$out/menu-open@${zoom}x.png"
  xdotool key Escape; sleep 1
  shot "$out/menu-closed@${zoom}x.png"
  opened=$(compare -metric AE "$out/panel@${zoom}x.png" "$out/menu-open@${zoom}x.png" null: 2>&1 || true)
  closed=$(compare -metric AE "$out/panel@${zoom}x.png" "$out/menu-closed@${zoom}x.png" null: 2>&1 || true)
  if [[ "${opened%% *}" -lt 1000 ]]; then fail "the menu did not open ($opened pixels changed)"; else echo "  ok: the menu opened ($opened pixels changed)"; fi
  if [[ "${closed%% *}" -gt 50 ]]; then fail "the panel did not come back after Escape ($closed pixels differ)"; else echo "  ok: Escape closed it"; fi

  # The cutoff knob (221, 24; 25 x 25) dragged 60 pixels up (at 100 %; twice that at 200 %).
  kx=$(screen_x 233 0); ky=$(screen_y 0 36)
  xdotool mousemove "$kx" "$ky" mousedown 1
  for step in $(seq 1 12); do xdotool mousemove "$kx" $((ky - step * 5 * zoom)); sleep 0.05; done
  xdotool mouseup 1; sleep 1
  shot "$out/dragged@${zoom}x.png"

  # Save, and read the cutoff back from the saved session.
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key --window "$main" ctrl+s; sleep 3
  after=$(cutoff_of "$session") || true
  echo "  cutoff in the saved session: before ${before:-?}, after ${after:-?}"
  if [[ -z "$after" || -z "$before" ]]; then
    fail "no cutoff could be read from the session"
  elif ! python3 -c "import sys; sys.exit(0 if float('$after') > float('$before') + 0.05 else 1)"; then
    fail "the saved cutoff did not follow the drag"
  else
    echo "  ok: the saved state holds the new cutoff"
  fi

  # The PROGRAM line (298, 246; 122 x 13): its pop-up opens on the current program; 16 entries down
  # is "17 Warm Pad". Ardour's stored control values must follow the program the panel loaded.
  xdotool mousemove "$(screen_x 359 0)" "$(screen_y 0 252)" click 1; sleep 1
  for _ in $(seq 1 16); do xdotool key Down; sleep 0.05; done
  xdotool key Return; sleep 2
  shot "$out/program@${zoom}x.png"
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key --window "$main" ctrl+s; sleep 3
  checked=(0 2 8 11 12 16 20 24 29 32 48 50 64)
  mismatches=0
  while IFS='=' read -r parameter expected; do
    stored=$(stored_values "$session" | sed -n "s/^$parameter=//p" | head -n 1)
    if [[ -z "$stored" ]] || ! python3 -c "import sys; sys.exit(0 if abs(float('$stored') - float('$expected')) < 1e-4 else 1)"; then
      echo "  parameter $parameter: Ardour stored ${stored:-nothing}, the program has $expected"
      mismatches=$((mismatches + 1))
    fi
  done < <(program_values "$bank/17 Warm Pad.fxp" "${checked[@]}")
  if [[ $mismatches -gt 0 ]]; then
    fail "Ardour's stored controls do not follow the program chosen in the panel"
  else
    echo "  ok: Ardour stores the program's values for ${#checked[@]} controls"
  fi
  cleanup; trap - EXIT
done

echo "screenshots in $out"
[[ $failed == 0 ]] && echo "ardour-gui-check: passed" || echo "ardour-gui-check: FAILED"
exit $failed
