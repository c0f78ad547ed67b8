#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite, then again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
# What the tests need beyond the show, one line per area.
# need_packages PACKAGE... (see scripts/setup.sh)
# The DOS program in DOSBox against the PC (tests/dos): its build, DOSBox
# under Xvfb driven by xdotool, the captures read with ffmpeg, ImageMagick, numpy.
need_packages clang-14 lld-14 nasm binutils dosbox xvfb xdotool ffmpeg imagemagick python3-numpy
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build" && ctest --output-on-failure -j "$jobs")
"$root/tests/dos/dos_show_test.sh" "$root/build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_tree build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSLIDESHOW_SANITIZE=ON -DSLIDESHOW_BENCH=OFF
(cd "$root/build-sanitize" && ctest --output-on-failure -j "$jobs")
