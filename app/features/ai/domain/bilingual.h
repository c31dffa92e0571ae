#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Comparisons of a source text and its AI reply: the reply guards of chunk translation, and the pairing of
// source and translated paragraphs for the bilingual view.

// True when the reply came back in the source language: 80 % of its letters in paragraphs equal to source
// paragraphs, or 80 % of its word letters in source words. Sources under 200 letters are never judged.
bool looksUntranslated(const QString &source, const QString &reply);
// A polished reply keeps 60 % to 160 % of the source's letters (sources under 200 letters always pass).
bool polishLengthOk(const QString &source, const QString &reply);

// Lines trimmed, blank ones dropped.
QStringList splitBodyParagraphs(const QString &text);
// A picture rather than prose: U+FFFC and a stored path, or one image tag with a web or asset address.
bool isImageLine(const QString &line);
// The text without its image lines, for a prompt: a picture's address is nothing a model should read.
QString withoutImageLines(const QString &text);
// Both have paragraphs and neither count is more than twice the other; differing counts need some prose.
bool canPairBilingual(const QString &source, const QString &translated);

// Every translated paragraph of an interleaved text begins with this mark.
inline constexpr QChar kTranslationLineMark = QChar(0x2063);

// Source and translation paragraph by paragraph (translation lines marked), or none when they cannot be
// paired. Differing counts are aligned by length. The last call's result is reused for the same text objects.
std::optional<QString> interleaveBilingual(const QString &source, const QString &translated, bool translationFirst);

struct AlignmentGroup {
    int sourceStart = 0;
    int sourceEnd = 0;
    int targetStart = 0;
    int targetEnd = 0;
    bool operator==(const AlignmentGroup &) const = default;
};
// Groups of source and translated paragraphs that belong together, in text order, each with at least one
// translated paragraph.
QList<AlignmentGroup> alignParagraphs(const QList<int> &sourceLengths, const QList<int> &targetLengths);

// For each non-empty line of an interleaved text, the index of its pair (a source line and its translations).
QList<int> bilingualReaderToSource(const QString &interleaved, bool translationFirst);
