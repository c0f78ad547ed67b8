#!/usr/bin/python3
"""Compares SHOW.EXE's sound in DOSBox with the software PC's recording.

Usage: compare_sound.py DOSBOX.wav MODEL.wav MODEL_FRAMES_DIR

Both recordings are aligned on the first pattern start that sounds. Checked:
every note onset of the model is in DOSBox's sound (within 10 ms), each
pattern start's onset within 5 ms of the model's, the 10 ms loudness
envelopes correlated at 0.99 or better, and the length from the first
pattern start to the end within 0.1 s. Prints the figures; exit code 1 when
a check fails.
"""
import os
import sys
import wave

import numpy as np

RATE = 44100
MS = RATE // 1000  # frames in 1 ms, near enough for envelopes (44)


def read_wav(path):
    with wave.open(path) as w:
        if w.getframerate() != RATE or w.getnchannels() != 2 or w.getsampwidth() != 2:
            sys.exit(f"{path}: expected 16-bit stereo at {RATE} Hz")
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return data.reshape(-1, 2).astype(np.float64)


def envelope(samples, frames):
    """RMS of both channels over consecutive blocks of `frames` frames."""
    count = len(samples) // frames
    blocks = samples[: count * frames].reshape(count, frames, 2)
    return np.sqrt((blocks**2).mean(axis=(1, 2)))


def onsets(env_ms, floor):
    """Note onsets (ms): the level over 5 ms at least doubles the 20 ms before."""
    found = []
    for t in range(25, len(env_ms) - 5):
        after = env_ms[t : t + 5].mean()
        before = env_ms[t - 20 : t].mean()
        if after > floor and after > 2 * before + floor / 4:
            if not found or t - found[-1] > 40:
                found.append(t)
    # The steepest millisecond of each rise.
    refined = []
    for t in found:
        rise = np.diff(env_ms[t - 5 : t + 10])
        refined.append(t - 5 + int(np.argmax(rise)) + 1)
    return refined


def rise(env_ms, t):
    """How much the level over 5 ms from t exceeds the 20 ms before it."""
    if t < 20 or t + 5 > len(env_ms):
        return 0.0
    return env_ms[t : t + 5].mean() / (env_ms[t - 20 : t].mean() + 1e-9)


def local_lag(model_ms, dosbox_ms, at, guess, span=(-20, 200), search=40):
    """The lag (ms) of DOSBox's envelope against the model's around `at`."""
    a = model_ms[at + span[0] : at + span[1]]
    best, best_lag = -2.0, guess
    for lag in range(guess - search, guess + search + 1):
        start = at + span[0] + lag
        b = dosbox_ms[start : start + len(a)]
        if start < 0 or len(b) < len(a) or a.std() == 0 or b.std() == 0:
            continue
        c = np.corrcoef(a, b)[0, 1]
        if c > best:
            best, best_lag = c, lag
    return best_lag, best


def picture_changes(frames_dir):
    """Virtual times (s) at which the model's screen changes after a pause."""
    times = sorted(float(name[:-4]) for name in os.listdir(frames_dir) if name.endswith(".png"))
    return [t for i, t in enumerate(times) if i == 0 or t - times[i - 1] > 0.1]


def main():
    dosbox_path, model_path, frames_dir = sys.argv[1:4]
    dosbox, model = read_wav(dosbox_path), read_wav(model_path)
    model_ms, dosbox_ms = envelope(model, MS), envelope(dosbox, MS)
    floor = 0.01 * model_ms.max()
    model_onsets = onsets(model_ms, floor)
    dosbox_onsets = onsets(dosbox_ms, 0.01 * dosbox_ms.max())
    if not model_onsets or not dosbox_onsets:
        sys.exit("no sound in " + (model_path if not model_onsets else dosbox_path))

    # A pattern start is a picture change (the screen follows the tick within
    # a frame); its onset is where the sound from it lines up, found by
    # matching the 1 ms envelopes from 20 ms before to 200 ms after it.
    changes_ms = [int(round(t * 1000)) for t in picture_changes(frames_dir)]
    pattern_starts = [t for t in changes_ms if model_ms[t : t + 200].max() > floor]
    failures = []
    if len(pattern_starts) < 10:
        failures.append(f"only {len(pattern_starts)} pattern starts with sound in the model")
        pattern_starts = pattern_starts or [model_onsets[0]]
    first = pattern_starts[0]
    # Coarse alignment by the first note of each, then the envelopes decide.
    guess = dosbox_onsets[0] - model_onsets[0]
    lag0, _ = local_lag(model_ms, dosbox_ms, first, guess, search=60)
    print(f"first pattern start: model {first / 1000:.3f} s, DOSBox {(first + lag0) / 1000:.3f} s of its capture")

    worst = 0
    lags = []
    previous = lag0
    for at in pattern_starts:
        # Near the lag before: the groove repeats every tick, a whole tick off
        # would match nearly as well.
        lag, c = local_lag(model_ms, dosbox_ms, at, previous, span=(-20, 400), search=12)
        previous = lag
        lags.append((at, lag))
        error = lag - lag0
        worst = max(worst, abs(error))
        print(f"  pattern start at {at / 1000:7.3f} s: onset {error:+d} ms (envelope match {c:.3f})")
        if abs(error) > 5:
            failures.append(f"pattern start at {at / 1000:.3f} s is {error:+d} ms off")
    print(f"pattern starts: {len(pattern_starts)}, largest onset difference {worst} ms")

    # Every note of the model in DOSBox's sound: where the lag at the pattern
    # start before it puts the note, within 10 ms, DOSBox's level rises too
    # (by half over the 20 ms before; the model's rise doubles it).
    missing = []
    for t in model_onsets:
        lag = [l for at, l in lags if at <= t + 5]
        lag = lag[-1] if lag else lag0
        rises = [rise(dosbox_ms, u) for u in range(t + lag - 10, t + lag + 11)]
        if max(rises) < 1.5:
            missing.append(t)
    print(f"notes: {len(model_onsets)} onsets in the model, {len(model_onsets) - len(missing)} found in DOSBox")
    if missing:
        failures.append("notes missing at " + ", ".join(f"{t / 1000:.3f} s" for t in missing[:10]))

    # 10 ms envelopes over the common stretch, aligned on the first pattern start.
    shift = lag0 * MS
    if shift >= 0:
        a, b = model, dosbox[shift:]
    else:
        a, b = model[-shift:], dosbox
    n = min(len(a), len(b))
    ea, eb = envelope(a[:n], 10 * MS), envelope(b[:n], 10 * MS)
    correlation = np.corrcoef(ea, eb)[0, 1]
    print(f"10 ms envelopes: correlation {correlation:.4f} over {n / RATE:.1f} s")
    if correlation < 0.99:
        failures.append(f"envelope correlation {correlation:.4f} below 0.99")

    model_length = len(model) / RATE - first / 1000
    dosbox_length = len(dosbox) / RATE - (first + lag0) / 1000
    print(f"length from the first pattern start: model {model_length:.3f} s, DOSBox {dosbox_length:.3f} s, "
          f"difference {dosbox_length - model_length:+.3f} s")
    if abs(dosbox_length - model_length) > 0.1:
        failures.append(f"length differs by {dosbox_length - model_length:+.3f} s")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
