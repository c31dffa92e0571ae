#!/usr/bin/env bash
# Makes the two PDFs of spacing accents in tests/data/books/ with the tools such books come from:
# - accented.pdf, set by pdfTeX in its default (OT1) font encoding, whose fonts lack accented letters, so every
#   one is drawn as the letter with a separate accent over or under it;
# - accents-beside.pdf, set by groff, whose acute accents stand beside their letters in place of apostrophes.
# The test suite reads the committed files; it never runs this script.
#
# Run by hand only, never by CI. Needs (not in tools/setup.sh): apt-get install texlive-latex-base groff
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/tests/data/books"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for tool in pdflatex groff; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
mkdir -p "$out"

export SOURCE_DATE_EPOCH=1700000000 FORCE_SOURCE_DATE=1 TZ=UTC LC_ALL=C.UTF-8
cat > "$work/accented.tex" <<'TEX'
\pdftrailerid{}
\documentclass{article}
\pagestyle{empty}
\begin{document}
Micha\"el met Ren\'e at the caf\'e in Z\"urich; na\"\i ve fa\c{c}ade, \^etre, \`a la, se\~nor, \r{A}ngstr\"om.

The letters the font has are drawn as they are; only the others are built from a letter and an accent.
\end{document}
TEX
(cd "$work" && pdflatex -interaction=nonstopmode -halt-on-error accented.tex >/dev/null)
cp "$work/accented.pdf" "$out/accented.pdf"

printf '%s\n' '.ll 6i' \
    "It\\(aas what I\\(aam after, and we\\(aare sure it\\(aas not what you\\(aad call a typo; don\\(aat mind the" \
    "marks, they\\(aare written beside their letters on purpose here." >"$work/beside.ms"
groff -Tpdf "$work/beside.ms" >"$out/accents-beside.pdf"
echo "wrote $out/accented.pdf and $out/accents-beside.pdf"
