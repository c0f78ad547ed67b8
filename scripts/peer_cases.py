#!/usr/bin/env python3
"""Small S3M and IT songs, one per cause of a difference with the peer, written
to a folder for scripts/compare_peer.py (and for listening):

  skip_marker.s3m      orders 0, 254 (skip), 1: the peer numbers orders with
                       the marker, the import without it
  tempo_133.s3m        133 BPM: the peer's tick is a whole number of frames
  instrument_alone.s3m a note at volume 10, then its instrument alone on
                       later rows: the sample's volume again
  latched.s3m          an instrument alone at volume 20, then notes without
                       one: each starts afresh at the sample's volume
  note_alone.s3m       notes without an instrument keep the channel's volume
  octave_8.s3m         notes in octave 8, above MXM's 96
  mix_volume_48.it     the same note with IT's mixing volume 48 and 128
  tremor.it            Ixy in IT's own timing (on x, off y ticks)
  retrigger.s3m        Q03 on eight rows: a restart every 3 ticks, across rows

  scripts/peer_cases.py DIR
"""
import math
import os
import struct
import sys


def tone(frames, period, amplitude=100):
    """A square wave, as signed 8-bit bytes."""
    return bytes((amplitude if (i // (period // 2)) % 2 == 0 else -amplitude) & 0xFF for i in range(frames))


def s3m(orders, cells, tempo=125, speed=6, frames=None, sample_volume=64, global_volume=64):
    """cells: {(pattern, row, channel): (note, instrument, volume, command, param)}; None leaves a field out."""
    frames = frames if frames is not None else tone(4096, 32)
    patterns = 1 + max((p for p, _r, _c in cells), default=0)
    head = bytearray(0x60)
    head[0:8] = b"case s3m"
    head[0x1C], head[0x1D] = 0x1A, 16
    struct.pack_into("<HHHHHH", head, 0x20, len(orders), 1, patterns, 0, 0x1320, 1)
    head[0x2C:0x30] = b"SCRM"
    head[0x30:0x36] = bytes([global_volume, speed, tempo, 0x80 | 48, 0, 0])
    head[0x40:0x60] = bytes([0, 8, 1, 9] + [255] * 28)
    out = head + bytes(orders) + bytes(2 * (1 + patterns))
    pointers = 0x60 + len(orders)

    def pad():
        out.extend(bytes(-len(out) % 16))

    pad()
    record = len(out)
    struct.pack_into("<H", out, pointers, record // 16)
    out.extend(bytes(0x50))
    for p in range(patterns):
        pad()
        struct.pack_into("<H", out, pointers + 2 + 2 * p, len(out) // 16)
        body = bytearray()
        for row in range(64):
            for ch in range(4):
                c = cells.get((p, row, ch))
                if not c:
                    continue
                note, ins, vol, cmd, par = c
                what = ch | (0x20 if note is not None or ins is not None else 0) | (0x40 if vol is not None else 0) \
                    | (0x80 if cmd else 0)
                body.append(what)
                if what & 0x20:
                    body += bytes([255 if note is None else note, ins or 0])
                if vol is not None:
                    body.append(vol)
                if cmd:
                    body += bytes([cmd, par])
            body.append(0)
        out.extend(struct.pack("<H", len(body) + 2) + body)
    pad()
    data = len(out)
    out.extend(frames)
    out[record] = 1
    out[record + 0x0D] = (data // 16) >> 16
    struct.pack_into("<HIII", out, record + 0x0E, (data // 16) & 0xFFFF, len(frames), 0, len(frames))
    out[record + 0x1C] = sample_volume
    out[record + 0x1F] = 1  # looped
    struct.pack_into("<I", out, record + 0x20, 8363)
    out[record + 0x4C:record + 0x50] = b"SCRS"
    return bytes(out)


def it(cells, rows=32, mix_volume=48, flags=0x09, frames=None):
    """Sample mode; cells: {(row, channel): (note, instrument, volume, command, param)}."""
    frames = frames if frames is not None else tone(4096, 32)
    head = bytearray(0xC0)
    head[0:4] = b"IMPM"
    head[4:11] = b"case it"
    orders = bytes([0, 255])
    struct.pack_into("<HHHHHHHH", head, 0x20, len(orders), 0, 1, 1, 0x0214, 0x0214, flags, 0)
    head[0x30:0x36] = bytes([128, mix_volume, 6, 125, 128, 0])
    head[0x40:0x80] = bytes([32] * 64)
    head[0x80:0xC0] = bytes([64] * 64)
    out = head + orders + bytes(8)
    sample_at = len(out)
    struct.pack_into("<I", out, 0xC0 + len(orders), sample_at)
    out.extend(bytes(0x50))
    struct.pack_into("<I", out, 0xC0 + len(orders) + 4, len(out))
    body = bytearray()
    for row in range(rows):
        for ch in range(4):
            c = cells.get((row, ch))
            if not c:
                continue
            note, ins, vol, cmd, par = c
            mask = (1 if note is not None else 0) | (2 if ins is not None else 0) | (4 if vol is not None else 0) \
                | (8 if cmd else 0)
            body += bytes([(ch + 1) | 0x80, mask])
            for value, bit in ((note, 1), (ins, 2), (vol, 4)):
                if mask & bit:
                    body.append(value)
            if cmd:
                body += bytes([cmd, par])
        body.append(0)
    out.extend(struct.pack("<HHI", len(body), rows, 0) + body)
    data = len(out)
    out.extend(frames)
    s = sample_at
    out[s:s + 4] = b"IMPS"
    out[s + 0x11], out[s + 0x12], out[s + 0x13] = 64, 0x11, 64
    out[s + 0x2E], out[s + 0x2F] = 1, 32
    struct.pack_into("<IIIIIII", out, s + 0x30, len(frames), 0, len(frames), 8363, 0, 0, data)
    return bytes(out)


def letter(c):
    return ord(c) - 64


def cases():
    c4 = 0x40
    yield "skip_marker.s3m", s3m([0, 254, 1, 255], {(0, 0, 0): (c4, 1, None, 0, 0), (1, 0, 0): (c4 + 7, 1, None, 0, 0)})
    yield "tempo_133.s3m", s3m([0, 255], {(0, 0, 0): (c4, 1, None, 0, 0)}, tempo=133)
    alone = {(0, 0, 0): (c4, 1, 10, 0, 0)}
    for row in range(16, 64, 16):
        alone[(0, row, 0)] = (None, 1, None, 0, 0)
    yield "instrument_alone.s3m", s3m([0, 255], alone, sample_volume=48)
    latched = {(0, 0, 0): (None, 1, 20, 0, 0), (0, 1, 0): (c4, None, None, 0, 0), (0, 16, 0): (c4, None, None, 0, 0),
               (0, 32, 0): (None, 1, None, 0, 0), (0, 33, 0): (c4, None, None, 0, 0)}
    yield "latched.s3m", s3m([0, 255], latched, sample_volume=48)
    kept = {(0, 0, 0): (c4, 1, 10, 0, 0), (0, 16, 0): (c4, None, None, 0, 0), (0, 32, 0): (None, None, 0, 0, 0),
            (0, 48, 0): (c4, None, None, 0, 0)}
    yield "note_alone.s3m", s3m([0, 255], kept, sample_volume=48)
    yield "octave_8.s3m", s3m([0, 255], {(0, 0, 0): (0x84, 1, None, 0, 0), (0, 32, 0): (c4, 1, None, 0, 0)},
                              frames=tone(4096, 256))
    yield "mix_volume_48.it", it({(0, 0): (60, 1, None, 0, 0)}, mix_volume=48)
    yield "mix_volume_128.it", it({(0, 0): (60, 1, None, 0, 0)}, mix_volume=128)
    tremor = {(0, 0): (60, 1, None, letter("I"), 0x21)}
    for row in range(1, 32):
        tremor[(row, 0)] = (None, None, None, letter("I"), 0x21)
    yield "tremor.it", it(tremor)
    retrig = {(0, 0, 0): (c4, 1, None, letter("Q"), 0x03)}
    for row in range(1, 8):
        retrig[(0, row, 0)] = (None, None, None, letter("Q"), 0x03)
    yield "retrigger.s3m", s3m([0, 255], retrig, frames=tone(20000, 80))


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, data in cases():
        with open(os.path.join(sys.argv[1], name), "wb") as f:
            f.write(data)
        print(os.path.join(sys.argv[1], name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
