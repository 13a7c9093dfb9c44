#!/usr/bin/env bash
# The main job: install what is missing, build, show what a host sees of the plug-in, and play the
# demo song (factory/demo/demo.mid) through it into out/demo.wav.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
build=${ZELKA_BUILD_DIR:-$here/build}
plugin="$build/plugin/Zelka.so"
host="$build/zelka-host"

echo "== The plug-in as a host sees it"
info=$("$host" info "$plugin")
sed -n '/^can do:/q;p' <<<"$info"   # identity and counts; `zelka-host info` lists the rest

echo
echo "== The demo song"
mkdir -p "$here/out"
# Factory program 35, "36 Synth Brass": two detuned saws through the 24 dB low-pass whose envelope
# opens with every attack (harder notes open it further), with the chorus on the sum - the chords
# and the lead of the song both show it off.
program=35
"$host" render "$plugin" --midi "$here/factory/demo/demo.mid" --out "$here/out/demo.wav" --program "$program"
echo
echo "The demo song is in $here/out/demo.wav (32-bit float WAV, 44.1 kHz stereo),"
name=$(ls "$build/plugin/Zelka 3 Banks/ZelkaFREE" | sort -f | sed -n "$((program + 1))p")
echo "played with factory program $program, \"${name%.*}\"."
