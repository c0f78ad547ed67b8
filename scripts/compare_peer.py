#!/usr/bin/env python3
"""Our render of an imported song against the peer player's render of the original.

For each song: `mxm render` (the import, in memory) with --ticks and --stems,
and `peer-render` (libopenmpt) with its row start times and each channel
alone. Prints one table per song: length in ticks and seconds, row start
times, pitch of held notes, 10 ms loudness-envelope correlation.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

PIT_HZ = 315000000 / 264
RATE = 44100
WINDOW_S = 0.010


def read_wav(path):
    with wave.open(path, "rb") as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
        return data.reshape(-1, w.getnchannels())


def read_raw(path):
    return np.fromfile(path, dtype="<i2").astype(np.float64).reshape(-1, 2)


def run(cmd):
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)}: {done.stderr.strip()}")
    return done.stdout, done.stderr


def read_ticks(path):
    rows = []  # (seconds, order, row) at each row start
    ticks = []  # per tick: seconds, then per channel (note, instrument, volume, panning, pitch, frequency)
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            v = [int(x) for x in line.split()]
            t = v[1] / PIT_HZ
            ticks.append((t, v[5:]))
            if v[4] == 0:
                rows.append((t, v[2], v[3]))
    return rows, ticks


def order_numbers(song):
    """Order numbers as the import numbers them, by the peer's: S3M and IT
    skip markers (254) are dropped, so later orders move down."""
    with open(song, "rb") as f:
        head = f.read(0x100000)
    if head[0x2C:0x30] == b"SCRM":
        count, at = int.from_bytes(head[0x20:0x22], "little"), 0x60
    elif head[:4] == b"IMPM":
        count, at = int.from_bytes(head[0x20:0x22], "little"), 0xC0
    else:
        return None
    numbers, kept = [], 0
    for b in head[at:at + count]:
        numbers.append(kept)
        kept += b != 254
    return numbers


def read_peer_rows(path, duration_s):
    """The peer's rows up to its song end: the row start nearest its reported
    duration (where the song comes back to a row), or the duration itself."""
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            s, order, row, speed, tempo = line.split()
            rows.append((float(s), int(order), int(row), int(speed), int(tempo)))
    # A song that comes back to a row it played ends where that row starts
    # again (the peer's last row, begun before it stops); one that stops
    # after its last row ends at the duration.
    end_s = duration_s
    if len(rows) > 1 and (rows[-1][1], rows[-1][2]) in {(r[1], r[2]) for r in rows[:-1]}:
        end_s = rows[-1][0]
    return [r for r in rows if r[0] < end_s - 1e-6], end_s


def peer_ticks(rows, end_s):
    """Ticks of the peer's rows (from their length and tempo), and the song's
    nominal length at 2.5 / BPM seconds a tick."""
    # The peer's tick is a whole number of frames, 2.5 / BPM s rounded down
    # (828 frames at 133 BPM, not 828.95); counted on the running sum, so
    # that no tick is lost to rounding each row alone.
    exact = 0.0
    total = 0
    nominal = 0.0
    for i, (s, _o, _r, _speed, tempo) in enumerate(rows):
        nxt = rows[i + 1][0] if i + 1 < len(rows) else end_s
        exact += (nxt - s) * RATE / math.floor(RATE * 2.5 / tempo)
        ticks = round(exact) - total
        total += ticks
        nominal += ticks * 2.5 / tempo
    return total, nominal


def time_map(ours_rows, peer_rows):
    """Piecewise-linear map from our song time to the peer's, through the row starts."""
    n = min(len(ours_rows), len(peer_rows))
    xo = np.array([r[0] for r in ours_rows[:n]])
    xp = np.array([r[0] for r in peer_rows[:n]])
    return lambda t: np.interp(t, xo, xp, left=None, right=None) if n > 1 else t, xo, xp


def envelope(mono, rate, window_s=WINDOW_S):
    w = int(round(window_s * rate))
    n = len(mono) // w
    if n == 0:
        return np.zeros(0)
    return np.sqrt(np.mean(mono[: n * w].reshape(n, w) ** 2, axis=1))


def correlation(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return float("nan")
    a, b = a[:n], b[:n]
    if a.std() == 0 or b.std() == 0:
        return float("nan")
    return float(np.corrcoef(a, b)[0, 1])


def warped_envelope(ours_mono, to_peer, n_windows):
    """Our envelope on the peer's 10 ms grid: each peer window from our audio at the mapped time."""
    centres_peer = (np.arange(n_windows) + 0.5) * WINDOW_S
    # Invert the map by sampling it densely.
    grid = np.arange(0, len(ours_mono) / RATE, 0.001)
    mapped = to_peer(grid)
    ours_t = np.interp(centres_peer, mapped, grid)
    energy = np.concatenate(([0.0], np.cumsum(ours_mono ** 2)))
    half = int(round(WINDOW_S * RATE / 2))
    centre = np.round(ours_t * RATE).astype(np.int64)
    lo = np.clip(centre - half, 0, len(ours_mono))
    hi = np.clip(centre + half, 0, len(ours_mono))
    width = np.maximum(hi - lo, 1)
    return np.sqrt((energy[hi] - energy[lo]) / width)


def log_spectrum(segment, rate, size):
    """Magnitude spectrum on a grid of 1 cent from 40 Hz, in dB."""
    seg = segment - segment.mean()
    magnitude = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), size))
    freqs = np.arange(len(magnitude)) * rate / size
    grid = 40.0 * 2 ** (np.arange(0, 1200 * math.log2(min(10000, rate / 2) / 40)) / 1200)
    return 20 * np.log10(np.interp(grid, freqs, magnitude) + 1e-9)


def shift_cents(ours, peer, rate, reach=150):
    """How many cents our segment lies above the peer's: the shift that best
    lines up the two log-frequency spectra (the same sample, played at two rates)."""
    n = min(len(ours), len(peer))
    if n < 2048 or not np.any(ours) or not np.any(peer):
        return None
    size = 1 << (int(math.log2(n)) + 2)
    a = log_spectrum(ours[:n], rate, size)
    b = log_spectrum(peer[:n], rate, size)
    a = a - a.mean()
    b = b - b.mean()
    scores = []
    for k in range(-reach, reach + 1):
        x = a[max(0, k): len(a) + min(0, k)]
        y = b[max(0, -k): len(b) + min(0, -k)]
        scores.append(float(np.dot(x, y)) / len(x))
    i = int(np.argmax(scores))
    if i in (0, len(scores) - 1):
        return None
    l, m, r = scores[i - 1], scores[i], scores[i + 1]
    frac = 0.5 * (l - r) / (l - 2 * m + r) if (l - 2 * m + r) != 0 else 0.0
    return i - reach + frac


def held_notes(ticks, channel, min_ticks=10, limit=12):
    """Stretches where the channel's frequency word and volume stay put after a new note."""
    found = []
    start = None
    for i in range(1, len(ticks)):
        f = ticks[i][1][6 * channel + 5]
        v = ticks[i][1][6 * channel + 2]
        prev_f = ticks[i - 1][1][6 * channel + 5]
        steady = f != 0 and v >= 16 and f == prev_f
        if start is None:
            if f != 0 and v >= 16:
                start = i
        elif not steady:
            if i - start >= min_ticks:
                found.append((ticks[start][0], ticks[i - 1][0]))
            start = i if (f != 0 and v >= 16) else None
    found.sort(key=lambda s: s[0] - s[1])
    return found[:limit]


def pitch_differences(ours_stems, peer_stems, ticks, to_peer):
    cents = []
    for c, (ours, peer) in enumerate(zip(ours_stems, peer_stems)):
        om = ours.mean(axis=1)
        pm = peer.mean(axis=1)
        for t0, t1 in held_notes(ticks, c):
            a, b = t0 + 0.03, t1 - 0.005
            if b - a < 0.08:
                continue
            pa = float(to_peer(a))
            length = int((b - a) * RATE)
            shift = shift_cents(om[int(a * RATE): int(a * RATE) + length], pm[int(pa * RATE): int(pa * RATE) + length], RATE)
            if shift is not None:
                cents.append(shift)
    return cents


def compare(song, mxm, peer, work, solo):
    base = os.path.join(work, os.path.basename(song))
    out, ours_err = run([mxm, "render", song, "-o", base + ".wav", "--ticks", base + ".ticks"]
                        + (["--stems", base + ".stems"] if solo else []))
    peer_out, _ = run([peer, song, "-o", base + ".s16", "--rows", base + ".rows"])
    ours = read_wav(base + ".wav")
    theirs = read_raw(base + ".s16")
    ours_rows, ticks = read_ticks(base + ".ticks")
    channels = len(ticks[0][1]) // 6 if ticks else 0
    peer_duration = float(peer_out.split("libopenmpt duration ")[1].split(" s")[0])
    peer_rows, peer_len = read_peer_rows(base + ".rows", peer_duration)
    numbers = order_numbers(song)
    if numbers:
        peer_rows = [(t, numbers[o] if o < len(numbers) else o, row, speed, tempo) for t, o, row, speed, tempo in peer_rows]
    theirs = theirs[: int(round(peer_len * RATE))]
    ours_len = len(ours) / RATE
    r = {"song": os.path.basename(song), "channels": channels}
    r["ticks_ours"] = len(ticks)
    r["ticks_peer"], r["nominal_s"] = peer_ticks(peer_rows, peer_len)
    r["seconds_ours"] = ours_len
    r["seconds_peer"] = peer_len
    r["rows_ours"] = len(ours_rows)
    r["rows_peer"] = len(peer_rows)
    same = [(a[1], a[2]) == (b[1], b[2]) for a, b in zip(ours_rows, peer_rows)]
    r["rows_same"] = all(same) and len(ours_rows) == len(peer_rows)
    r["first_row_mismatch"] = None if all(same) else same.index(False)
    n = min(len(ours_rows), len(peer_rows))
    d = np.array([ours_rows[i][0] - peer_rows[i][0] for i in range(n)])
    r["row_diff_max_ms"] = float(np.max(np.abs(d)) * 1000) if n else float("nan")
    # The same after taking out one constant rate (our ticks are 2983615 / BPM
    # PIT clocks plus the interrupt's few clocks, the peer's 2.5 / BPM s).
    if n > 1:
        xp = np.array([peer_rows[i][0] for i in range(n)])
        xo = np.array([ours_rows[i][0] for i in range(n)])
        scale = float(np.dot(xp, xo) / np.dot(xp, xp)) if np.dot(xp, xp) else 1.0
        r["rate_ppm"] = (scale - 1) * 1e6
        r["row_diff_rate_ms"] = float(np.max(np.abs(xo - scale * xp)) * 1000)
    else:
        r["rate_ppm"] = 0.0
        r["row_diff_rate_ms"] = float("nan")
    to_peer, _, _ = time_map(ours_rows, peer_rows)
    eo = envelope(ours.mean(axis=1), RATE)
    ep = envelope(theirs.mean(axis=1), RATE)
    r["env_corr"] = correlation(eo, ep)
    r["env_corr_aligned"] = correlation(warped_envelope(ours.mean(axis=1), to_peer, len(ep)), ep)
    r["warnings"] = sorted({line.split(": warning: ", 1)[1] for line in ours_err.splitlines() if ": warning: " in line})
    rms_o = math.sqrt(float(np.mean(ours ** 2))) or 1e-9
    rms_p = math.sqrt(float(np.mean(theirs ** 2))) or 1e-9
    r["level_db"] = 20 * math.log10(rms_o / rms_p)
    r["cents"] = []
    if solo and channels:
        ours_stems = [read_wav(os.path.join(base + ".stems", f"channel{c + 1:02d}.wav")) for c in range(channels)]
        peer_stems = []
        for c in range(channels):
            run([peer, song, "-o", f"{base}.solo{c}.s16", "--solo", str(c)])
            peer_stems.append(read_raw(f"{base}.solo{c}.s16"))
            os.remove(f"{base}.solo{c}.s16")
        r["cents"] = pitch_differences(ours_stems, peer_stems, ticks, to_peer)
        # Where the whole falls short, which channels do.
        if not r["env_corr_aligned"] >= 0.9:
            r["channel_corr"] = channel_correlations(ours_stems, peer_stems, to_peer)
    return r


def channel_correlations(ours_stems, peer_stems, to_peer):
    """Each channel's 10 ms envelope correlation on the peer's row times, silent channels left out."""
    found = []
    for c, (ours, peer) in enumerate(zip(ours_stems, peer_stems)):
        ep = envelope(peer.mean(axis=1), RATE)
        eo = warped_envelope(ours.mean(axis=1), to_peer, len(ep))
        value = correlation(eo, ep)
        if not math.isnan(value):
            found.append((c + 1, value))
    return found


def ppm(value, nominal):
    return f"{(value / nominal - 1) * 1e6:+.0f} ppm" if nominal else ""


def table(r):
    cents = np.array(r["cents"]) if r["cents"] else None
    lines = [
        f"### {r['song']} ({r['channels']} channels)",
        "",
        "| measure | ours | peer | difference |",
        "|---|---|---|---|",
        f"| song length, ticks | {r['ticks_ours']} | {r['ticks_peer']} | {r['ticks_ours'] - r['ticks_peer']} |",
        f"| song length, s | {r['seconds_ours']:.3f} | {r['seconds_peer']:.3f} | {1000 * (r['seconds_ours'] - r['seconds_peer']):+.1f} ms |",
        f"| nominal length (2.5 / BPM s a tick) | {ppm(r['seconds_ours'], r['nominal_s'])} | {ppm(r['seconds_peer'], r['nominal_s'])} | {r['nominal_s']:.3f} s |",
        f"| rows played | {r['rows_ours']} | {r['rows_peer']} | {'same order and rows' if r['rows_same'] else 'differ from row ' + str(r['first_row_mismatch'])} |",
        f"| row start, largest difference | | | {r['row_diff_max_ms']:.1f} ms ({r['row_diff_rate_ms']:.2f} ms after a rate of {r['rate_ppm']:+.0f} ppm) |",
    ]
    if cents is not None and len(cents):
        within = int(np.sum(np.abs(cents) <= 5))
        lines.append(f"| held notes, pitch | {len(cents)} notes | | median {np.median(cents):+.1f} cents, {within} within 5 cents, largest {cents[np.argmax(np.abs(cents))]:+.1f} cents |")
    else:
        lines.append("| held notes, pitch | none measured | | |")
    lines.append(f"| 10 ms loudness envelope, correlation | | | {r['env_corr']:.3f} ({r['env_corr_aligned']:.3f} on the peer's row times) |")
    if r.get("channel_corr"):
        worst = sorted(r["channel_corr"], key=lambda x: x[1])[:4]
        listed = ", ".join(f"{c}: {v:.3f}" for c, v in worst)
        lines.append(f"| lowest channels, envelope correlation | | | {listed} |")
    lines.append(f"| level (RMS) | | | {r['level_db']:+.1f} dB |")
    for w in r["warnings"]:
        lines.append(f"| import warning | {w} | | |")
    return "\n".join(lines)


def summary_line(r):
    cents = np.array(r["cents"]) if r["cents"] else None
    pitch = f"{np.median(cents):+.1f} / {cents[np.argmax(np.abs(cents))]:+.1f}" if cents is not None and len(cents) else ""
    return (f"| {r['song']} | {r['channels']} | {r['ticks_ours']} / {r['ticks_peer']} | "
            f"{r['seconds_ours']:.3f} / {r['seconds_peer']:.3f} | {r['row_diff_max_ms']:.1f} ({r['row_diff_rate_ms']:.2f}) | "
            f"{pitch} | {r['env_corr']:.3f} ({r['env_corr_aligned']:.3f}) | {r['level_db']:+.1f} |")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--mxm", required=True)
    ap.add_argument("--peer", required=True)
    ap.add_argument("--no-pitch", action="store_true", help="skip the per-channel renders")
    ap.add_argument("--check", action="store_true",
                    help="exit 1 unless every song agrees to the tick and its envelope, on the peer's row "
                         "times, correlates at 0.9 or more")
    ap.add_argument("songs", nargs="+")
    args = ap.parse_args()
    failed = []
    summary = []
    with tempfile.TemporaryDirectory() as work:
        for song in args.songs:
            try:
                r = compare(song, args.mxm, args.peer, work, not args.no_pitch)
            except RuntimeError as e:
                print(f"### {os.path.basename(song)}\n\nfailed: {e}\n")
                failed.append(song)
                continue
            print(table(r) + "\n", flush=True)
            summary.append(summary_line(r))
            if r["ticks_ours"] != r["ticks_peer"] or not r["env_corr_aligned"] >= 0.9:
                failed.append(song)
    if len(summary) > 1:
        print("### Summary\n")
        print("| song | channels | ticks, ours / peer | seconds, ours / peer | largest row-start difference, ms (after the rate) "
              "| held-note pitch, cents: median / largest | envelope correlation (on the peer's row times) | level, dB |")
        print("|---|---|---|---|---|---|---|---|")
        print("\n".join(summary))
    if args.check and failed:
        print("not within the bounds: " + ", ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
