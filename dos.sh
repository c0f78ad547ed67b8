#!/usr/bin/env bash
# Builds SHOW.EXE, the show as a DOS program for a 386 with a Gravis
# UltraSound, from the same slideshow/, player/ and hardware/ sources, with
# the dos/ platform backend: clang (16-bit code for a 386), nasm, ld.lld.
# Usage: ./dos.sh [OUTPUT.EXE]   (default build-dos/SHOW.EXE)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
case "${1:-}" in
  -h|--help) sed -n '2,5s/^# \{0,1\}//p' "$0"; exit 0 ;;
  -*) echo "dos.sh: unknown option $1 (usage: ./dos.sh [OUTPUT.EXE])" >&2; exit 2 ;;
esac
source "$root/scripts/setup_dos.sh"
dos_build "${1:-$root/build-dos/SHOW.EXE}"
