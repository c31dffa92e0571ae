#pragma once

#include "shared/utils/novel_utils.h" // assetCoverPath
#include "shared/utils/source_url.h" // chapterImageUrlFromLine

#include <QList>
#include <QString>
#include <Qt>
#include <optional>

// One paragraph line of a chapter's displayed content. Offsets count UTF-16 code units in the content as
// displayed (after text rules and bilingual interleaving); every surface maps pages, highlights, search hits
// and the spoken word back to the chapter through them.
struct ParagraphSlice {
    QString text;
    int start = 0;
    int end = 0;
    std::optional<QString> imageRef; // a stored image path (line led by U+FFFC)
    std::optional<QString> imageUrl; // a web or asset address of a line that is one image tag
    bool isTranslationLine = false;  // the line began with U+2063
    bool continued = false;          // a later piece of a paragraph cut by the page layout

    bool isImage() const { return imageRef.has_value() || imageUrl.has_value(); }
    bool operator==(const ParagraphSlice &o) const = default;
};

inline constexpr QChar kTranslationMarker = QChar(0x2063);
inline constexpr QChar kImageMarker = QChar(0xFFFC);

// The reader's white space: 9..13, 32, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000 and U+FEFF (QString::trimmed misses the last).
bool isReaderWhiteSpace(char16_t c);
// Number of reader white-space code units at the front / back of [from, to) of text.
int leadingWhiteSpace(const QString &text, int from = 0, int to = -1);
int trailingWhiteSpace(const QString &text, int from = 0, int to = -1);
QString trimReaderWhiteSpace(const QString &text);

// Cuts chapter content (paragraphs separated by line feeds) into slices; blank lines and lines that hold only
// a marker give none.
QList<ParagraphSlice> sliceParagraphs(const QString &content);
// Whether a paragraph reads as a heading or a title-page line rather than prose: short and not closed like a
// sentence ("11. Patents", a book's title, its author's name).
bool readsAsHeading(const QString &text);
// The slice of a chapter that opens with the drop cap: its first paragraph when that is prose not beginning
// with a digit; after one heading line, the paragraph under it. A chapter that opens with more heading lines (a title
// page), an image or a translation line gets none (-1).
int dropCapSliceOf(const QList<ParagraphSlice> &slices);
// The ordinal of one slice among the chapter's source paragraphs, counting on from `next` (the ordinal the
// next paragraph gets, advanced here): the pieces of a cut paragraph share its ordinal; a translation line of
// the bilingual layout has none (−1).
int sourceParagraphOrdinal(const ParagraphSlice &slice, int &next);

// Direction of one paragraph from its first 400 code units: right-to-left when right-to-left letters are more
// than 40 % of the counted letters; the fallback when no letter counts.
Qt::LayoutDirection paragraphDirection(const QString &text, Qt::LayoutDirection fallback);

