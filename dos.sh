#!/usr/bin/env bash
# Builds the DOS programs for a 386 with a Gravis UltraSound from the same
# slideshow/, player/, hardware/ and song/ sources, with the dos/ platform
# backend: clang (16-bit code for a 386), nasm, ld.lld. SHOW.EXE is the show,
# PLAY.EXE SONG.MXM plays any song; --profile builds SHOWPROF.EXE, the show
# measuring itself (scripts/dos_profile.sh runs it).
# Usage: ./dos.sh [--profile] [FOLDER]   (default build-dos)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
profile=
case "${1:-}" in
  -h|--help) sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
  --profile) profile=1; shift ;;
  -*) echo "dos.sh: unknown option $1 (usage: ./dos.sh [--profile] [FOLDER])" >&2; exit 2 ;;
esac
source "$root/scripts/setup_dos.sh"
folder=${1:-$root/build-dos}
mkdir -p "$folder"
if [ -n "$profile" ]; then
  dos_build "$folder/SHOWPROF.EXE" --profile
else
  dos_build "$folder/SHOW.EXE"
  dos_build "$folder/PLAY.EXE" --play
fi
