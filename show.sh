#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the show (options pass through).
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
# Only what `cmake --install build` installs (the program, its front-end
# modules, mxm, the icon): no tests, benchmarks or other tools.
build_targets=installed build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLIDESHOW_TESTS=OFF -DSLIDESHOW_BENCH=OFF
exec "$root/build/host/slideshow" "$@"
