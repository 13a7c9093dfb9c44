#!/usr/bin/env bash
# Draws the pictures of the editor that the README and the guide show: both pages of the built
# plug-in at 100%, opened by our host in a private X server (Xvfb). Run after a build.
#   scripts/editor-pictures.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=$here/docs/pictures
mkdir -p "$out"
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# Settings of their own, so that a zoom stored by the user does not change the pictures.
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$XDG_CONFIG_HOME"' EXIT
sleep 1
export DISPLAY=$display
host=$build/zelka-host
plugin=$build/plugin/Zelka.so
"$host" editor "$plugin" --shot "$out/edit-page.png"
"$host" editor "$plugin" --page back --shot "$out/back-page.png"
echo "pictures in $out"
