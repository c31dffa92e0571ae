#!/usr/bin/env bash
# Makes the cross-check book files in tests/data/books/ from one small source text, with the tools real
# books come from: pandoc (EPUB, DOCX), calibre's ebook-convert (MOBI from the EPUB) and LibreOffice
# (PDF with bookmarks from the DOCX). The test suite reads the committed files; it never runs this script.
#
# Run by hand only, never by CI, after changing the source text below. Needs (not in tools/setup.sh):
#   apt-get install pandoc calibre libreoffice-writer-nogui
# Nothing is downloaded. Dates and identifiers are pinned so reruns differ as little as the tools allow.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/tests/data/books"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

for tool in pandoc ebook-convert soffice python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

export SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C.UTF-8
export HOME="$work/home" QT_QPA_PLATFORM=offscreen CALIBRE_CONFIG_DIRECTORY="$work/calibre"
mkdir -p "$HOME"

# A 160x160 two-colour PNG (big enough not to count as a decoration), written byte by byte so no image tool
# is needed.
python3 - "$work/lantern.png" <<'PY'
import struct, sys, zlib
w = h = 160
rows = b"".join(b"\x00" + b"".join(b"\xd0\x90\x20" if (x // 40 + y // 40) % 2 else b"\x20\x30\x60"
                                   for x in range(w)) for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
open(sys.argv[1], "wb").write(png)
PY

# The later chapters start on a new page in the DOCX and so in the PDF, as in a real book; the page breaks
# are Word markup that the EPUB leaves out. (One before the first chapter would give the EPUB an empty
# opening chapter.)
cat > "$work/crosscheck.md" <<'MD'
---
title: The Lantern Keeper
author: Mira Olsen
lang: en
date: 2023-11-14
identifier: urn:uuid:6b1f3c2e-8a4d-4f0e-9c21-3d5e7a9b0c11
---

# The Harbour at Dusk

Tomas climbed the hundred steps to the lantern room every evening.[^oil] The gulls had gone quiet.

![A lantern](lantern.png)

```{=openxml}
<w:p><w:r><w:br w:type="page"/></w:r></w:p>
```

# A Storm from the North

The wind rose before midnight and the sea turned white. He kept the flame burning until dawn.

```{=openxml}
<w:p><w:r><w:br w:type="page"/></w:r></w:p>
```

# The Letter

A letter came with the supply boat; the harbour office kept a copy at <https://example.org/letter>.
Tomas read it twice and smiled.

[^oil]: The lamp burned whale oil until the year of the great fire.
MD

cd "$work"
pandoc crosscheck.md -s -o crosscheck.epub --epub-chapter-level=1 --toc-depth=1
pandoc crosscheck.md -s -o crosscheck.docx
ebook-convert crosscheck.epub crosscheck.mobi --mobi-file-type=old --no-inline-toc \
    --book-producer=Velmora --pretty-print >/dev/null
# Writer exports headings as PDF bookmarks; the filter options spell it out in case the defaults change.
soffice --headless --norestore \
    --convert-to 'pdf:writer_pdf_Export:{"ExportBookmarks":{"type":"boolean","value":"true"}}' \
    --outdir "$work/pdf" crosscheck.docx >/dev/null
cp crosscheck.epub crosscheck.docx crosscheck.mobi "$out/"
cp pdf/crosscheck.pdf "$out/"
ls -l "$out"/crosscheck.*
