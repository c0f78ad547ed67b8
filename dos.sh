#!/usr/bin/env bash
# Builds SHOW.EXE, the show as a DOS program for a 386 with a Gravis
# UltraSound, from the same slideshow/, player/ and hardware/ sources, with
# the dos/ platform backend: clang (16-bit code for a 386), nasm, ld.lld.
# Usage: ./dos.sh [OUTPUT.EXE]   (default build-dos/SHOW.EXE)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
if (($# > 1)) || [[ ${1-} == -* ]]; then
  echo "usage: ./dos.sh [OUTPUT.EXE]   (default build-dos/SHOW.EXE)" >&2
  exit 2
fi
source "$root/scripts/setup_dos.sh"
dos_build "${1:-$root/build-dos/SHOW.EXE}"
