#!/usr/bin/python3
"""Compares PLAY.EXE's sound in DOSBox with `mxm render` of the same song.

Usage: compare_song.py DOSBOX.wav RENDER.wav (--to-end | --stopped-by-key)

The two are aligned where their 1 ms loudness envelopes match best; then the
10 ms envelopes over the common stretch must correlate at 0.99 or better.
--to-end: the song played to its end, so DOSBox's sound must end where the
render's does (within 0.3 s, or up to 1 s later: the card may ring on until
the program has stopped it). --stopped-by-key: the key ended
it, at least 5 s before the render's end. Prints the figures; exit code 1
when a check fails.
"""
import sys

import numpy as np

from compare_sound import MS, RATE, envelope, read_wav

MAX_LAG_MS = 5000
LENGTH_TOLERANCE = 0.3  # s
QUIT_ALLOWANCE = 1.0    # s of capture after the program has ended


def best_lag(model_ms, dosbox_ms):
    """The lag (ms, DOSBox later) of the best 1 ms envelope match."""
    a, b = model_ms - model_ms.mean(), dosbox_ms - dosbox_ms.mean()
    n = len(a) + len(b)
    correlation = np.fft.irfft(np.fft.rfft(b, n) * np.conj(np.fft.rfft(a, n)), n)
    lags = np.r_[0:MAX_LAG_MS, n - MAX_LAG_MS:n]
    best = int(lags[np.argmax(correlation[lags])])
    return best - n if best > n // 2 else best


def sounding_end(samples):
    """Seconds to the last frame louder than silence."""
    loud = np.nonzero(np.abs(samples).max(axis=1) > 64)[0]
    return (loud[-1] + 1) / RATE if len(loud) else 0.0


def main():
    dosbox_path, render_path, mode = sys.argv[1:4]
    dosbox, render = read_wav(dosbox_path), read_wav(render_path)
    lag = best_lag(envelope(render, MS), envelope(dosbox, MS))
    shift = lag * MS
    a, b = (render, dosbox[shift:]) if shift >= 0 else (render[-shift:], dosbox)
    n = min(len(a), len(b))
    correlation = np.corrcoef(envelope(a[:n], 10 * MS), envelope(b[:n], 10 * MS))[0, 1]
    failures = []
    print(f"aligned: DOSBox {lag:+d} ms against the render; 10 ms envelopes: correlation {correlation:.4f} "
          f"over {n / RATE:.1f} s")
    if correlation < 0.99:
        failures.append(f"envelope correlation {correlation:.4f} below 0.99")
    render_length = sounding_end(render)
    played = sounding_end(dosbox) - lag / 1000
    print(f"song: the render sounds for {render_length:.3f} s, DOSBox for {played:.3f} s of it")
    if mode == "--to-end":
        if played < render_length - LENGTH_TOLERANCE or played > render_length + QUIT_ALLOWANCE:
            failures.append(f"played {played:.3f} s of a {render_length:.3f} s song")
    elif mode == "--stopped-by-key":
        if played > render_length - 5:
            failures.append(f"played {played:.3f} s of a {render_length:.3f} s song: the key did not stop it")
    else:
        sys.exit(f"unknown mode {mode}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
