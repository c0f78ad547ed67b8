#!/usr/bin/env bash
# Sets up what is missing and builds the show as one web page,
# build-web/slideshow.html: the same PC, program and assets compiled to
# WebAssembly with Debian's emscripten.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
# emscripten 3.1.6 runs on the machine's Node.js, which finds acorn here.
need_packages emscripten node-acorn nodejs binaryen
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S "$root" -B "$root/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-web" -j "$jobs"
echo "Open $root/build-web/slideshow.html in a browser: straight from disk, or from any static"
echo "web server (python3 -m http.server -d build-web, then http://localhost:8000/slideshow.html)."
