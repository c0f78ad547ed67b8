#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite, then again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
# What the tests need beyond the show, one line per area.
# need_packages PACKAGE... (see scripts/setup.sh)
need_packages libgtest-dev libgmock-dev libbenchmark-dev   # the suites and the benchmarks
need_packages libswscale-dev   # the tests read recorded pictures back to RGB
# The installed tree: its manual pages, completion and desktop entry in use.
need_packages man-db bsdextrautils bash-completion desktop-file-utils
# The peer comparison's songs: libopenmpt as the peer, numpy for the analysis.
need_packages libopenmpt-dev python3-numpy pekka-kana-2-data tecnoballz-data gl-117-data biniax2-data
# The web page: emscripten builds it, Node.js drives Debian's Chromium.
web_page=1
need_packages emscripten node-acorn nodejs binaryen chromium || web_page=
need_packages clang libclang-rt-14-dev   # the fuzzers: clang's libFuzzer and sanitizers
# The DOS program in DOSBox against the PC (tests/dos): its build, DOSBox
# under Xvfb driven by xdotool, the captures read with ffmpeg, ImageMagick, numpy;
# an XM song of flobopuyo for PLAY.EXE.
need_packages clang-14 lld-14 nasm binutils dosbox xvfb xdotool ffmpeg imagemagick python3-numpy flobopuyo
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLIDESHOW_TESTS=ON -DSLIDESHOW_BENCH=ON
(cd "$root/build" && ctest --output-on-failure -j "$jobs")
if [ -n "$web_page" ]; then
  "$root/web.sh" >/dev/null
  node "$root/tests/web/page_test.js" --page "$root/build-web/slideshow.html" \
    --slideshow "$root/build/host/slideshow" --mxm "$root/build/tools/mxm/mxm" --song "$root/assets/song.mxm" \
    --screenshots "$root/build-web"
  # The recordings in the browser: the MKV's lossless colours to the bit, the MP4's close.
  node "$root/tests/web/recording_colours_test.js" --slideshow "$root/build/host/slideshow"
else
  echo "Skipping the web page's tests: emscripten, Node.js or Chromium cannot be installed here."
fi
"$root/tests/dos/dos_show_test.sh" "$root/build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_tree build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSLIDESHOW_SANITIZE=ON -DSLIDESHOW_BENCH=OFF
(cd "$root/build-sanitize" && ctest --output-on-failure -j "$jobs")

# The fuzzers, built by clang in a tree of their own, each run for 20 s on
# its committed corpus, all at once; a crash fails the suite.
CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLIDESHOW_FUZZ=ON \
  -DSLIDESHOW_TESTS=OFF -DSLIDESHOW_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs" --target fuzzers
"$root/fuzz/run.sh" 20 "$root/build-fuzz"
