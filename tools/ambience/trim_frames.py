#!/usr/bin/env python3
"""Keeps a run of whole AAC frames of an M4A (one audio track in one chunk, as ffmpeg writes it with
+faststart) and drops the others, rewriting the sample tables, the durations and the media data.

    trim_frames.py IN.m4a OUT.m4a FIRST COUNT

Used by make_tracks.sh for seamless loops: the loop is encoded with a little of its own end before it and of its
own start after it, so that the encoder codes both edges of the loop with their real neighbours; then the frames
of that context are dropped. The frame kept before the loop's first one plays the part of the encoder's priming
frame (the edit list keeps skipping its 1024 samples), so a player decodes exactly the loop, and after a seek
back to the start the same way as on the first pass.
"""
import struct
import sys

CONTAINERS = {b'moov', b'trak', b'mdia', b'minf', b'stbl', b'edts'}


def parse(data, off, end):
    boxes = []
    while off < end:
        size, kind = struct.unpack('>I4s', data[off:off + 8])
        if size < 8 or off + size > end:
            raise SystemExit('unsupported box layout')
        body = data[off + 8:off + size]
        boxes.append([kind, parse(body, 0, len(body)) if kind in CONTAINERS else bytearray(body)])
        off += size
    return boxes


def serialise(boxes):
    out = bytearray()
    for kind, body in boxes:
        payload = serialise(body) if isinstance(body, list) else bytes(body)
        out += struct.pack('>I4s', len(payload) + 8, kind) + payload
    return out


def find(boxes, *path):
    for kind, body in boxes:
        if kind == path[0]:
            return body if len(path) == 1 else find(body, *path[1:])
    raise SystemExit('no ' + path[0].decode())


def main():
    source, target, first, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    data = open(source, 'rb').read()
    boxes = parse(data, 0, len(data))
    moov = find(boxes, b'moov')
    stbl = find(moov, b'trak', b'mdia', b'minf', b'stbl')

    stsz = find(stbl, b'stsz')
    fixed, total = struct.unpack('>II', stsz[4:12])
    if fixed != 0 or first < 0 or count < 1 or first + count > total:
        raise SystemExit('frames out of range')
    sizes = list(struct.unpack('>%dI' % total, stsz[12:12 + 4 * total]))
    stsc = find(stbl, b'stsc')
    stco = find(stbl, b'stco')
    if struct.unpack('>I', stsc[4:8])[0] != 1 or struct.unpack('>I', stco[4:8])[0] != 1:
        raise SystemExit('more than one chunk')
    chunk = struct.unpack('>I', stco[8:12])[0]
    stts = find(stbl, b'stts')
    if struct.unpack('>I', stts[4:8])[0] != 1:
        raise SystemExit('frames of several durations')
    frame = struct.unpack('>I', stts[12:16])[0]

    start = chunk + sum(sizes[:first])
    kept = data[start:start + sum(sizes[first:first + count])]
    sizes = sizes[first:first + count]

    stsz[:] = stsz[:4] + struct.pack('>II', 0, count) + struct.pack('>%dI' % count, *sizes)
    struct.pack_into('>II', stts, 8, count, frame)
    struct.pack_into('>I', stsc, 12, count)
    for kind, body in stbl:
        if kind == b'sbgp':  # the one roll group covers every frame
            struct.pack_into('>I', body, 12, count)
    mdhd = find(moov, b'trak', b'mdia', b'mdhd')
    for versioned in (mdhd, find(moov, b'mvhd'), find(moov, b'trak', b'tkhd'), find(moov, b'trak', b'edts', b'elst')):
        if versioned[0] != 0:
            raise SystemExit('64-bit header boxes')
    rate = struct.unpack('>I', mdhd[12:16])[0]
    struct.pack_into('>I', mdhd, 16, count * frame)
    mvhd = find(moov, b'mvhd')
    scale = struct.unpack('>I', mvhd[12:16])[0]
    elst = find(moov, b'trak', b'edts', b'elst')
    skip = struct.unpack('>i', elst[12:16])[0]
    # What plays: every frame's samples but the skipped ones, in the movie's time scale (rounded up, as the
    # encoder's own file does).
    shown = (count * frame - skip) * scale
    struct.pack_into('>I', elst, 8, shown // rate)
    struct.pack_into('>I', mvhd, 16, -(-shown // rate))
    struct.pack_into('>I', find(moov, b'trak', b'tkhd'), 20, -(-shown // rate))

    # The chunk moves to the new start of the media data, after every box before it (their sizes do not depend
    # on the offset).
    before = bytearray()
    for kind, body in boxes:
        if kind == b'mdat':
            break
        before += serialise([[kind, body]])
    struct.pack_into('>I', stco, 8, len(before) + 8)
    out = bytearray()
    for kind, body in boxes:
        if kind == b'mdat':
            out += struct.pack('>I4s', len(kept) + 8, b'mdat') + kept
        else:
            out += serialise([[kind, body]])
    open(target, 'wb').write(out)


if __name__ == '__main__':
    main()
