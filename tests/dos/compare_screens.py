#!/usr/bin/python3
"""Compares SHOW.EXE's screen in DOSBox with the software PC's frames.

Usage: compare_screens.py DOSBOX.avi MODEL_FRAMES_DIR

DOSBox's video capture holds every frame it rendered, in emulated time; the
model's frames are named by virtual time, each on the screen until the next.
The two are aligned on the first picture DOSBox shows. Checked: at the middle
of each of the 19 pictures' times DOSBox's frame equals the model's there (up
to the DAC's 6-to-8-bit widening), and every picture appears within two video
frames of the model's time. Exit code 1 when a check fails.
"""
import os
import subprocess
import sys

import numpy as np

WIDTH, HEIGHT = 320, 200
FRAME_BYTES = WIDTH * HEIGHT * 3
TOLERANCE = 8  # per channel: 6-bit DAC values widened differently
PICTURES = 19


def read_png(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype=np.uint8).reshape(HEIGHT, WIDTH, 3).astype(np.int16)


def video_rate(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=r_frame_rate,width,height", "-of", "csv=p=0", path],
                         capture_output=True, text=True, check=True).stdout.strip().split(",")
    width, height, rate = int(out[0]), int(out[1]), out[2]
    num, den = rate.split("/")
    return width, height, int(num) / int(den)


def video_segments(path):
    """(first frame number, image) for every change of DOSBox's screen."""
    width, height, fps = video_rate(path)
    scale = [] if (width, height) == (WIDTH, HEIGHT) else ["-vf", f"scale={WIDTH}:{HEIGHT}:flags=neighbor"]
    decoder = subprocess.Popen(["ffmpeg", "-v", "error", "-i", path, *scale, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                               stdout=subprocess.PIPE)
    segments, previous, number = [], None, 0
    while True:
        raw = decoder.stdout.read(FRAME_BYTES)
        if len(raw) < FRAME_BYTES:
            break
        if raw != previous:
            segments.append((number, np.frombuffer(raw, dtype=np.uint8).reshape(HEIGHT, WIDTH, 3).astype(np.int16)))
            previous = raw
        number += 1
    decoder.wait()
    return segments, number, fps


def main():
    video_path, frames_dir = sys.argv[1:3]
    names = sorted(n for n in os.listdir(frames_dir) if n.endswith(".png"))
    model_times = [float(n[:-4]) for n in names]
    model_frames = [read_png(os.path.join(frames_dir, n)) for n in names]
    # The pictures: frames that are not all black (the cleared screens are).
    pictures = [i for i, f in enumerate(model_frames) if f.max() > 0][-PICTURES:]

    segments, count, fps = video_segments(video_path)
    print(f"DOSBox video: {count} frames at {fps:.3f} Hz ({count / fps:.1f} s), {len(segments)} screen changes")

    def model_frame_of(image):
        differences = [int(np.abs(image - f).max()) for f in model_frames]
        best = int(np.argmin(differences))
        return (best, differences[best]) if differences[best] <= TOLERANCE else (None, differences[best])

    # Where each picture first appears in DOSBox (frame number); one already
    # up when the capture began has no time of its own.
    appears = {}
    for number, image in segments[1:]:
        frame, _ = model_frame_of(image)
        if frame in pictures and frame not in appears:
            appears[frame] = number
    failures = []
    if not appears:
        print("FAIL: no picture of the model appears in DOSBox's video")
        return 1
    first = min(appears, key=appears.get)
    offset = model_times[first] - appears[first] / fps  # virtual time = frame / fps + offset
    print(f"aligned on picture {pictures.index(first) + 1}: model {model_times[first]:.3f} s, "
          f"DOSBox video {appears[first] / fps:.3f} s")

    worst = 0.0
    for frame in pictures:
        if frame not in appears:
            if model_times[frame] > offset:  # shown after the capture began
                failures.append(f"picture {pictures.index(frame) + 1} never appears")
            continue
        error = appears[frame] / fps + offset - model_times[frame]
        worst = max(worst, abs(error))
        if abs(error) > 2 / fps:
            failures.append(f"picture {pictures.index(frame) + 1} appears {error * 1000:+.0f} ms off")
    print(f"picture changes: {len(appears)} of {PICTURES} seen, largest difference {worst * 1000:.1f} ms "
          f"(a video frame is {1000 / fps:.1f} ms)")

    # The screens at the middle of each picture's time, side by side.
    starts = [n for n, _ in segments]
    compared, largest = 0, 0
    for frame in pictures:
        end = model_times[frame + 1] if frame + 1 < len(model_times) else model_times[frame] + 1.0
        middle = (model_times[frame] + end) / 2
        number = int(round((middle - offset) * fps))
        if number < 0 or number >= count:
            continue
        segment = segments[int(np.searchsorted(starts, number, side="right")) - 1][1]
        difference = int(np.abs(segment - model_frames[frame]).max())
        largest = max(largest, difference)
        compared += 1
        if difference > TOLERANCE:
            failures.append(f"at {middle:.3f} s DOSBox's screen differs from the model's by up to {difference}")
    print(f"screens at the pictures' middle times: {compared} compared, largest channel difference {largest}")
    if compared < PICTURES - 1:
        failures.append(f"only {compared} screens compared")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
