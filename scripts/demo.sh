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
"$host" render "$plugin" --midi "$here/factory/demo/demo.mid" --out "$here/out/demo.wav"
echo
echo "The demo song is in $here/out/demo.wav (32-bit float WAV, 44.1 kHz stereo)."
