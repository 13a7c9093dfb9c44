#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, when they are missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsndfile1-dev
  libx11-dev libcairo2-dev libpng-dev zlib1g-dev
  libxcb1-dev libxcb-shm0-dev libxcb-xtest0-dev libfreetype-dev fonts-liberation2 xvfb
  libjack-jackd2-dev libasound2-dev liblo-dev jackd2
  lv2-dev
  liblilv-dev lilv-utils sordi serdi
  clang libclang-rt-14-dev
  python3
  dpkg-dev lintian
)
if [[ "${ZELKA_HOST_CHECKS:-0}" == "1" ]]; then
  packages+=(ardour amsynth sox imagemagick xdotool x11-utils jalv jackd2 qtractor)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
