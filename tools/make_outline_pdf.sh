#!/usr/bin/env bash
# Makes tests/data/books/outline-pages.pdf: a two-page book set by groff, with its outline written as pdfmark
# operators that Ghostscript turns into the PDF's bookmarks. Two entries start on the first page; the third
# starts on the second page below a paragraph that goes on from the first. The test suite reads the committed
# file; it never runs this script.
#
# Run by hand only, never by CI. Needs: groff-base and ghostscript (ps2pdf).
set -euo pipefail
command -v groff >/dev/null && command -v ps2pdf >/dev/null || { echo "needs groff and ps2pdf" >&2; exit 1; }
out="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/data/books/outline-pages.pdf"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C.UTF-8

cat >"$work/outline.roff" <<'ROFF'
.ll 5i
.de OUT
\X'ps: exec [/Title (\\$1) /Count 0 /OUT pdfmark'
..
.de HD
.sp
.OUT "\\$1"
.ft B
\\$1
.ft R
.sp
..
.ft B
The Tide Tables
.ft R
.HD "Low Water"
The harbour emptied twice a day and the boats lay on their sides in the mud,
their masts leaning the same way like a row of tired men.
.HD "Slack Tide"
For a quarter of an hour nothing moved at all, and the keeper wrote it down.
.bp
The flood came back over the sand bars before noon, and it carried the smell of weed
up the lanes to the chapel door.
.HD "High Water"
At the top of the flood the quay stood only a hand's breadth above the sea,
and the children ran along its edge as if it were a game.
ROFF
groff -Tps "$work/outline.roff" >"$work/outline.ps"
ps2pdf "$work/outline.ps" "$out"
echo "wrote $out"
