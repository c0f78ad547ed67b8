#!/usr/bin/env bash
# Installs a build tree into a fresh prefix and uses what it installed as a
# user would: the programs, their manual pages (every option that --help
# lists is in the page) and their bash completion (every such option is
# offered), the desktop entry and its icon.
# usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/slideshow bin/mxm lib/slideshow/slideshow-media.so lib/slideshow/slideshow-sndfile.so \
         share/man/man1/slideshow.1 share/man/man1/mxm.1 \
         share/bash-completion/completions/slideshow share/bash-completion/completions/mxm \
         share/applications/slideshow.desktop share/icons/hicolor/256x256/apps/slideshow.png \
         share/doc/slideshow/README.md; do
    [ -s "$prefix/$f" ] || fail "$f not installed"
done

# The installed programs run, and find their modules (FLAC is written by one).
slideshow=$prefix/bin/slideshow mxm=$prefix/bin/mxm
[ "$("$slideshow" --version)" = "slideshow 1.0.0" ] || fail "slideshow --version"
[ "$("$mxm" --version)" = "mxm 1.0.0" ] || fail "mxm --version"
code=0
"$slideshow" --max-seconds 1 --record "$prefix/show.flac" 2>/dev/null || code=$?
[ "$code" = 124 ] && [ -s "$prefix/show.flac" ] || fail "installed slideshow --record show.flac (exit $code)"
"$mxm" render "$(dirname "$0")/../../assets/song.mxm" --seconds 1 -o "$prefix/song.flac" >/dev/null 2>&1 ||
    fail "installed mxm render"
[ -s "$prefix/song.flac" ] || fail "installed mxm render wrote nothing"

# The long options of a program's help text.
options_of() { "$@" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u; }

# man -l renders each page without a warning, and the page names every option.
check_page() {  # check_page PAGE COMMAND...
    local page=$1 rendered warnings; shift
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page"
    [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
    rendered=$(MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
    grep -q '^EXIT STATUS' <<<"$rendered" || fail "$page has no EXIT STATUS"
    local option
    for option in $(options_of "$@"); do
        grep -qe "$option\b" <<<"$rendered" || fail "$page does not describe $option"
    done
}
check_page "$prefix/share/man/man1/slideshow.1" "$slideshow"
check_page "$prefix/share/man/man1/mxm.1" "$mxm"
for command in info import render play; do check_page "$prefix/share/man/man1/mxm.1" "$mxm" "$command"; done

# What bash completion offers for a command line whose last word is being typed.
complete_line() {  # complete_line WORD...
    bash -c 'source /usr/share/bash-completion/bash_completion
             source "$0"
             COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
             "_${1}" "$1" "${@: -1}" "${@: -2:1}"
             printf "%s\n" "${COMPREPLY[@]}"' "$prefix/share/bash-completion/completions/$1" "$@"
}
[ "$(complete_line slideshow --rec)" = "--record" ] || fail "slideshow --rec does not complete to --record"
[ "$(complete_line mxm ren)" = "render" ] || fail "mxm ren does not complete to render"
offered=$(complete_line slideshow --)
for option in $(options_of "$slideshow"); do
    grep -qx -- "$option" <<<"$offered" || fail "completion does not offer slideshow $option"
done
for command in import render play; do
    offered=$(complete_line mxm "$command" --)
    for option in $(options_of "$mxm" "$command"); do
        grep -qx -- "$option" <<<"$offered" || fail "completion does not offer mxm $command $option"
    done
done
# File arguments are completed from the right kinds of file.
mkdir -p "$prefix/files" && touch "$prefix/files/a.mp4" "$prefix/files/b.txt" "$prefix/files/c.xm"
offered=$(cd "$prefix/files" && complete_line slideshow --record '')
[ "$offered" = "a.mp4" ] || fail "slideshow --record completes '$offered', not a.mp4"
offered=$(cd "$prefix/files" && complete_line mxm import '')
[ "$offered" = "c.xm" ] || fail "mxm import completes '$offered', not c.xm"

desktop-file-validate "$prefix/share/applications/slideshow.desktop" || fail "the desktop entry is not valid"
python3 - "$prefix/share/icons/hicolor/256x256/apps/slideshow.png" <<'PY' || fail "the icon is not a 256x256 PNG"
import struct, sys
data = open(sys.argv[1], 'rb').read(32)
assert data[:8] == b'\x89PNG\r\n\x1a\n' and struct.unpack('>II', data[16:24]) == (256, 256)
PY

[ "$failures" = 0 ] || { echo "$failures install checks failed"; exit 1; }
echo "installed tree checked"
