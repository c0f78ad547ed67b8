#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the show (options pass through).
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
# Only the program and its front-end modules: no tests, benchmarks or tools.
build_targets=slideshow build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLIDESHOW_TESTS=OFF -DSLIDESHOW_BENCH=OFF
exec "$root/build/host/slideshow" "$@"
