#!/usr/bin/env bash
# The main job: install what is missing, build, and run the plug-in through our host.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
build=${ZELKA_BUILD_DIR:-$here/build}
"$build/zelka-host" info "$build/plugin/Zelka.so"
