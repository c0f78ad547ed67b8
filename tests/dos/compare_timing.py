#!/usr/bin/python3
"""Checks that SHOW.EXE in DOSBox shows every picture at its own pattern start.

Usage: compare_timing.py DOSBOX.avi MODEL.wav MODEL_FRAMES_DIR [--silent]

DOSBox's video capture carries the sound of the same run, so each picture's
appearance can be set against that run's own pattern starts, wherever a slow
CPU puts them: the timer interrupt restarts the PIT late by its latency, so
the song itself runs a little long, and only the pictures' place in it is
checked. A pattern start is found in DOSBox's sound by matching the model's
envelope around it (as compare_sound.py does); each picture must appear
within two video frames of its pattern start (the model shows it there),
and a third late frame is allowed for the capture, whose frame shows a
change up to a frame after it happened. The show must end with the song: from the first pattern start to the
end, within 0.3 s of the model's length once the measured stretch is taken
off. With --silent (no card: no sound to read) each picture's time after the
second must match the model's within two video frames plus 0.3 % of the time
between them, which no missed pattern start (1.27 s or more) can meet. The
first picture, up before the song's first tick, is not timed.
Prints the figures; exit code 1 when a check fails.
"""
import os
import subprocess
import sys

import numpy as np

from compare_screens import PICTURES, TOLERANCE, read_png, video_segments
from compare_sound import MS, RATE, envelope, local_lag, picture_changes, read_wav

STRETCH_ALLOWED = 0.003  # of the time between two pictures, without the card
LENGTH_TOLERANCE = 0.3   # s


def avi_sound(path):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vn", "-f", "s16le", "-ac", "2", "-ar", str(RATE), "-"],
                         capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype="<i2").reshape(-1, 2).astype(np.float64)


def coarse_lag(model_ms, dosbox_ms):
    """The lag (ms) at which the 10 ms envelopes correlate best."""
    a = envelope_blocks(model_ms, 10)
    b = envelope_blocks(dosbox_ms, 10)
    a, b = a - a.mean(), b - b.mean()
    n = len(a) + len(b)
    spectrum = np.fft.rfft(b, n) * np.conj(np.fft.rfft(a, n))
    correlation = np.fft.irfft(spectrum, n)
    best = int(np.argmax(correlation))
    if best > len(b):
        best -= n
    return best * 10


def envelope_blocks(env_ms, width):
    count = len(env_ms) // width
    return env_ms[: count * width].reshape(count, width).mean(axis=1)


def picture_times(video_path, frames_dir):
    """Model times and DOSBox times (s, video time) of the pictures both show."""
    names = sorted(n for n in os.listdir(frames_dir) if n.endswith(".png"))
    model_times = [float(n[:-4]) for n in names]
    model_frames = [read_png(os.path.join(frames_dir, n)) for n in names]
    pictures = [i for i, f in enumerate(model_frames) if f.max() > 0][-PICTURES:]
    segments, count, fps = video_segments(video_path)
    appears = {}
    for number, image in segments[1:]:
        differences = [int(np.abs(image - f).max()) for f in model_frames]
        best = int(np.argmin(differences))
        if differences[best] <= TOLERANCE and best in pictures and best not in appears:
            appears[best] = number / fps
    return [(pictures.index(f) + 1, model_times[f], appears.get(f)) for f in pictures], fps, count / fps


def main():
    video_path, model_path, frames_dir = sys.argv[1:4]
    silent = "--silent" in sys.argv[4:]
    shown, fps, video_seconds = picture_times(video_path, frames_dir)
    frame = 1 / fps
    failures = []
    seen = [(k, m, d) for k, m, d in shown if d is not None]
    print(f"DOSBox video: {video_seconds:.1f} s at {fps:.3f} Hz; pictures seen: {len(seen)} of {PICTURES}")
    # The first picture may be up before the capture began; every later one must appear.
    if len(seen) < PICTURES - 1 or any(d is None for _, _, d in shown[1:]):
        failures.append("pictures missing: " + ", ".join(str(k) for k, _, d in shown if d is None))

    # The first picture goes up as soon as it is decoded, before the song's
    # first tick: it has no pattern start of its own to meet. Had it missed
    # the song's first pattern start, every later picture and the show's end
    # would come a pattern late.
    seen = [(k, m, d) for k, m, d in seen if k != 1]
    if silent:
        k0, m0, d0 = seen[0]
        worst = 0.0
        for k, m, d in seen[1:]:
            error = (d - d0) - (m - m0)
            allowed = 2 * frame + STRETCH_ALLOWED * (m - m0)
            worst = max(worst, abs(error))
            if abs(error) > allowed:
                failures.append(f"picture {k} appears {error * 1000:+.0f} ms off its time after picture {k0}")
        print(f"largest difference from the model's picture times (after picture {k0}): {worst * 1000:.0f} ms")
    else:
        dosbox, model = avi_sound(video_path), read_wav(model_path)
        model_ms, dosbox_ms = envelope(model, MS), envelope(dosbox, MS)
        if model_ms.max() == 0 or dosbox_ms.max() == 0:
            print("FAIL: no sound in the model or in DOSBox's video")
            return 1
        starts = [int(round(t * 1000)) for t in picture_changes(frames_dir)]
        starts = [t for t in starts if model_ms[t : t + 200].max() > 0.01 * model_ms.max()]
        # The picture changes: each the model's pattern start; DOSBox's pattern
        # start found in its own sound near the lag of the one before, the
        # first near where the whole envelopes match best.
        lag = coarse_lag(model_ms, dosbox_ms)
        starts = [t for t in starts if t + lag >= 20]
        lag, _ = local_lag(model_ms, dosbox_ms, starts[0], lag, search=40)
        by_time = {}
        first_lag = lag
        for at in starts:
            lag, _ = local_lag(model_ms, dosbox_ms, at, lag, span=(-20, 400), search=40)
            by_time[at] = at + lag
        last_lag = lag
        worst = 0.0
        errors = []
        for k, m, d in seen:
            at = min(by_time, key=lambda t: abs(t - m * 1000))
            if abs(at - m * 1000) > 50:
                continue
            # The model's change time is exact, DOSBox's the first captured
            # frame that shows it: up to a frame later than the change.
            error = d - by_time[at] / 1000
            errors.append(f"{error * 1000:+.0f}")
            worst = max(worst, abs(error))
            if error < -2 * frame or error > 3 * frame:
                failures.append(f"picture {k} appears {error * 1000:+.0f} ms from its pattern start")
        print("pictures 2 to 19 against their pattern starts (ms): " + " ".join(errors))
        stretch = (last_lag - first_lag) / 1000
        print(f"pictures against their pattern starts in DOSBox's own sound: largest difference "
              f"{worst * 1000:.0f} ms (two video frames are {2000 * frame:.0f} ms)")
        model_length = len(model) / RATE - starts[0] / 1000
        dosbox_length = len(dosbox) / RATE - by_time[starts[0]] / 1000
        print(f"length from the first pattern start: model {model_length:.3f} s, DOSBox {dosbox_length:.3f} s, "
              f"of which the latency stretch {stretch * 1000:+.0f} ms")
        if abs(dosbox_length - stretch - model_length) > LENGTH_TOLERANCE:
            failures.append(f"the show's length differs by {dosbox_length - stretch - model_length:+.3f} s "
                            "beyond the stretch")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
