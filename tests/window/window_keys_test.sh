#!/usr/bin/env bash
# The live window driven by its keys under Xvfb: Space pauses ("paused" in
# the title and over the picture), Right seeks 5 s forward also while
# paused, q quits with exit code 0; after each seek the sound is exactly a
# stretch of the recorded show's (the run replayed from power-on), and the
# picture is the one the show shows there.
# usage: window_keys_test.sh SLIDESHOW   (run under xvfb-run)
set -euo pipefail
slideshow=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$slideshow" --record "$dir/show.wav" --frames "$dir/frames" 2>/dev/null
# The X and D-Bus client libraries that SDL loads keep a few blocks to the
# end; in a sanitizer build those are not ours to report.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/live.raw" \
    "$slideshow" >"$dir/log" 2>&1 &
pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --name "One Day on the Island" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window"; kill "$pid"; exit 1; }
title() { xdotool getwindowname "$window"; }
key() { xdotool key --window "$window" "$@"; }
shot() { import -window "$window" "$dir/$1.png"; }

sleep 1; key Right              # to about 6 s, where the song plays
sleep 1.5; key space; sleep 0.5
[ "$(title)" = "One Day on the Island (paused)" ] || fail "title while paused: $(title)"
shot paused
key Right; sleep 1.5            # a seek while paused lands paused
[ "$(title)" = "One Day on the Island (paused)" ] || fail "title after a paused seek: $(title)"
shot seeked
key space; sleep 0.5
[ "$(title)" = "One Day on the Island" ] || fail "title after resuming: $(title)"
sleep 1.5; key q
code=0
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "q did not end the show"; kill "$pid"; fi
wait "$pid" || code=$?
[ "$code" = 0 ] || fail "exit code $code after q: $(cat "$dir/log")"

/usr/bin/python3 - "$dir" <<'PY' || fail "sound or pictures after the seeks"
import glob, os, subprocess, sys, wave
import numpy as np
folder = sys.argv[1]
with wave.open(os.path.join(folder, 'show.wav')) as w:
    rate = w.getframerate()
    show = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2)
live = np.fromfile(os.path.join(folder, 'live.raw'), dtype='<i2').reshape(-1, 2)
# The stretches with sound: runs of frames not silent for long (a seek
# clears the queue and the device plays silence until the replay lands).
loud = np.abs(live.astype(int)).sum(1) > 0
gap = int(0.05 * rate)
edges, start, quiet = [], None, 0
for i, on in enumerate(loud):
    if on:
        if start is None: start = i
        quiet = 0
    elif start is not None:
        quiet += 1
        if quiet > gap:
            edges.append((start, i - quiet + 1)); start, quiet = None, 0
if start is not None: edges.append((start, len(live)))
stretches = [(a, b) for a, b in edges if b - a > rate // 2]
assert len(stretches) == 2, f'expected two stretches with sound, found {[(a / rate, b / rate) for a, b in edges]}'
# Every place in the show that the stretch is exactly (the song's groove
# repeats to the sample, so there may be several).
def places_in_show(a, b):
    piece = live[a:b]
    return [c / rate for c in np.nonzero((show[:, 0] == piece[0, 0]) & (show[:, 1] == piece[0, 1]))[0]
            if c + len(piece) <= len(show) and np.array_equal(show[c:c + len(piece)], piece)]
first, second = (places_in_show(a, b) for a, b in stretches)
assert first and second, 'live sound that is no stretch of the show'
# From about 1 s to about 6 s; then, from where the pause held it, 5 s on.
at0 = min(first, key=lambda t: abs(t - 6))
held = at0 + (stretches[0][1] - stretches[0][0]) / rate
at1 = min(second, key=lambda t: abs(t - held - 5))
print(f'the live sound is the show at {at0:.3f} s, then at {at1:.3f} s (paused at {held:.3f} s)')
assert 4.5 < at0 < 8 and abs(at1 - held - 5) < 0.3, (first, second)
at = [at0, at1]
# The picture after the paused seek: the show's screen standing at that time.
frames = sorted(glob.glob(os.path.join(folder, 'frames', '*.png')))
standing = [f for f in frames if float(os.path.basename(f)[:-4]) <= at[1]][-1]
def rgb(path, size=None):
    args = ['convert', path] + (['-resize', size + '!'] if size else []) + ['-depth', '8', 'rgb:-']
    return np.frombuffer(subprocess.run(args, capture_output=True, check=True).stdout, dtype=np.uint8)
seeked = rgb(os.path.join(folder, 'seeked.png'), '320x200').reshape(200, 320, 3).astype(int)
expected = rgb(standing).reshape(200, 320, 3).astype(int)
# Away from the "paused" band across the middle, the window is the screen.
rows = list(range(0, 80)) + list(range(120, 200))
assert np.abs(seeked[rows] - expected[rows]).mean() < 4, f'window after the seek is not {standing}'
paused = rgb(os.path.join(folder, 'paused.png'), '320x200').reshape(200, 320, 3)
assert (paused[90:110].min(axis=2) > 240).sum() > 300, 'no white "PAUSED" across the middle'
PY
[ "$failures" = 0 ] || { echo "$failures window checks failed"; exit 1; }
echo "window keys checked"
