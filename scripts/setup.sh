#!/usr/bin/env bash
# Installs what the build needs (Debian packages, only those missing) and
# builds into build/ (and build-sanitize/ when asked). Sourced by the
# top-level scripts.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the show needs; test.sh asks for more with need_packages.
packages=(
  g++ cmake ninja-build pkg-config
  libcli11-dev
  libsdl2-dev libpng-dev libsndfile1-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev
  xvfb xauth
)

need_packages() {  # need_packages PACKAGE... : installs those not installed yet
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

need_packages "${packages[@]}"

jobs=$(nproc)

build_tree() {  # build_tree DIR [cmake options...]; builds only $build_targets when set
  local dir=$1; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
  # shellcheck disable=SC2086  # a list of target names
  cmake --build "$root/$dir" -j "$jobs" ${build_targets:+--target $build_targets}
}
