#!/usr/bin/env bash
# Reruns the comparison with the peer player: every XM song of Debian's
# flobopuyo and pekka-kana-2-data, every MOD song of tecnoballz-data, every
# S3M song of gl-117-data and penguin-command and every IT song of
# biniax2-data (or the songs given), rendered by libopenmpt from the original and by
# `mxm render` from the import, and prints a table per song (Markdown).
#   scripts/compare-peer.sh [--no-pitch] [SONG...]
set -euo pipefail
source "$(dirname "$0")/setup.sh"
# The peer (libopenmpt, run as a black box), the analysis, and the songs.
need_packages libopenmpt-dev python3-numpy flobopuyo pekka-kana-2-data tecnoballz-data gl-117-data \
  penguin-command biniax2-data
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo
options=()
while [ $# -gt 0 ] && [ "${1#--}" != "$1" ]; do options+=("$1"); shift; done
if [ $# -eq 0 ]; then
  set -- /usr/share/games/flobopuyo/sfx/*.xm /usr/share/games/pekka-kana-2/data/music/*.xm \
         /usr/share/games/tecnoballz/musics/*.mod /usr/share/games/gl-117/music/*.s3m \
         /usr/share/games/penguin-command/sound/*.s3m /usr/share/games/biniax2/music/*.it
fi
exec /usr/bin/python3 "$root/scripts/compare_peer.py" --mxm "$root/build/tools/mxm/mxm" \
  --peer "$root/build/tools/peer/peer-render" "${options[@]}" "$@"
