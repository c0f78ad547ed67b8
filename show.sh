#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the show (options pass through).
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$root/build/host/slideshow" "$@"
