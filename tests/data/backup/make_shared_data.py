#!/usr/bin/env python3
"""Writes shared-data.ondrelbak: a backup whose central directory adds 30 fonts/ and 30 backgrounds/ records that
all point at the local header of one deflated blob of 38 MB of zeros (a 60-fold claim on one piece of data),
with a manifest that verifies and reading settings that name one of the claimed backgrounds.

    python3 tests/data/backup/make_shared_data.py tests/data/backup/shared-data.ondrelbak
"""
import hashlib
import io
import json
import struct
import sys
import zipfile

BLOB = "fonts/f0/0.ttf"


def main(path):
    buf = io.BytesIO()
    digests = {}
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in [("data/novels.ndjson", b""),
                           ("data/reader_prefs.json", json.dumps({"id": 1, "bgImage": "file:b0.jpg"}).encode())]:
            z.writestr(name, data)
            digests[name] = hashlib.sha256(data).hexdigest()
        z.writestr(BLOB, bytes(38 * 1024 * 1024))
        manifest = {"formatVersion": 1, "createdAt": "2025-03-01T08:15:30.000Z",
                    "checksum": {"algo": "sha256", "entries": digests}}
        z.writestr("manifest.json", json.dumps(manifest).encode())
    raw = bytearray(buf.getvalue())

    # The end record, and the directory it points at.
    end = raw.rindex(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HIIH", raw, end + 10)[:3]
    directory = bytes(raw[offset:offset + size])
    # The blob's own record, copied under other names.
    at = 0
    blob_record = None
    while at < len(directory):
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", directory, at + 28)
        name = directory[at + 46:at + 46 + name_len].decode()
        length = 46 + name_len + extra_len + comment_len
        if name == BLOB:
            blob_record = directory[at:at + length]
        at += length
    assert blob_record is not None
    extra = b""
    names = ["fonts/f%d/0.ttf" % i for i in range(1, 31)] + ["backgrounds/b%d.jpg" % i for i in range(30)]
    for name in names:
        encoded = name.encode()
        record = bytearray(blob_record[:46]) + encoded + blob_record[46 + len(BLOB.encode()):]
        struct.pack_into("<H", record, 28, len(encoded))
        extra += bytes(record)
    directory += extra
    total = count + len(names)
    out = bytes(raw[:offset]) + directory + struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, total, total,
                                                         len(directory), offset, 0)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1])
