/*
 * Cuts chapter text into trimmed paragraph slices and judges single paragraphs by their
 * characters. sliceParagraphs() strips white space and the translation marker by moving offsets,
 * never by editing the text, so a slice's start and end still point into the content it was given.
 * The drop cap choice then works on the finished slices and relies on the heading test.
 */
#include "features/reader/layout/paragraph_slice.h"

#include <algorithm>

#include <QRegularExpression>

// Testing single code units is enough, as none of these characters needs a surrogate pair.
bool isReaderWhiteSpace(char16_t c)
{
    if ((c >= 9 && c <= 13) || c == 32)
        return true;
    switch (c) {
    case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// A negative `to` stands for the end of the text. The bounds are not clamped, so callers must pass
// 0 ≤ from ≤ to ≤ size.
int leadingWhiteSpace(const QString &text, int from, int to)
{
    if (to < 0)
        to = text.size();
    int i = from;
    while (i < to && isReaderWhiteSpace(text.at(i).unicode()))
        ++i;
    return i - from;
}

// A span of nothing but white space is counted whole, here and in leadingWhiteSpace(), so
// subtracting both counts from its length would go below zero.
int trailingWhiteSpace(const QString &text, int from, int to)
{
    if (to < 0)
        to = text.size();
    int i = to;
    while (i > from && isReaderWhiteSpace(text.at(i - 1).unicode()))
        --i;
    return to - i;
}

QString trimReaderWhiteSpace(const QString &text)
{
    const int lead = leadingWhiteSpace(text);
    // Blank text leaves here, before both counts would cover the same characters.
    if (lead == text.size())
        return {};
    const int trail = trailingWhiteSpace(text);
    return text.mid(lead, text.size() - lead - trail);
}

// Slices must be passed in chapter order. With next at 3, a new paragraph gets 3 and moves next to
// 4, and its continued piece gets 4 - 1 = 3 again. A continued piece that comes first, with next
// at 0, gets 0.
int sourceParagraphOrdinal(const ParagraphSlice &slice, int &next)
{
    if (slice.isTranslationLine)
        return -1;
    if (slice.continued)
        return std::max(0, next - 1);
    return next++;
}

QList<ParagraphSlice> sliceParagraphs(const QString &content)
{
    QList<ParagraphSlice> slices;
    const int length = content.size();
    int p = 0;
    // p may equal the length: after a final line feed one more empty line is examined, and it
    // yields no slice.
    while (p <= length) {
        int n = content.indexOf(QLatin1Char('\n'), p);
        const int lineEnd = n < 0 ? length : n;
        const int lead = leadingWhiteSpace(content, p, lineEnd);
        int s = p + lead;
        // For "ab\n  cd " the second line runs from 3 to 8; two leading spaces and one trailing
        // give s = 5 and e = 7, the offsets of "cd" in the content.
        int e = lineEnd - (s == lineEnd ? 0 : trailingWhiteSpace(content, s, lineEnd));
        if (s < e) {
            bool translation = false;
            if (content.at(s) == kTranslationMarker) {
                translation = true;
                ++s;
                // White space after the marker is skipped too, so start points at the first
                // visible character; a line with nothing after the marker fails the next test.
                s += leadingWhiteSpace(content, s, e);
            }
            if (s < e) {
                ParagraphSlice slice;
                slice.text = content.mid(s, e - s);
                slice.start = s;
                slice.end = e;
                slice.isTranslationLine = translation;
                if (slice.text.at(0) == kImageMarker) {
                    const QString rest = trimReaderWhiteSpace(slice.text.mid(1));
                    if (!rest.isEmpty())
                        slice.imageRef = rest;
                }
                // The address is looked for only when no stored path was found, so a slice never
                // has both.
                if (!slice.imageRef)
                    slice.imageUrl = chapterImageUrlFromLine(slice.text);
                slices.append(std::move(slice));
            }
        }
        if (n < 0)
            break;
        p = n + 1;
    }
    return slices;
}

// ASCII digits, spaces, common punctuation and surrogate halves count on neither side, so a line
// of figures takes the fallback. Two right-to-left letters of five give 10 > 10, which is false;
// three of seven give 15 > 14 and turn the paragraph.
Qt::LayoutDirection paragraphDirection(const QString &text, Qt::LayoutDirection fallback)
{
    const int n = std::min<int>(text.size(), 400);
    int rtl = 0;
    int other = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c >= 0x0591 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFD) || (c >= 0xFE70 && c <= 0xFEFC))
            ++rtl;
        else if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')
                 || (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7) || (c >= 0x0370 && c <= 0x058F)
                 || (c >= 0x0900 && c <= 0x1FFF) || (c >= 0x2C00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFB1C))
            ++other;
    }
    if (rtl + other == 0)
        return fallback;
    // Integer form of rtl > 0.4 × (rtl + other), so exactly 40 % stays left-to-right.
    return 5 * rtl > 2 * (rtl + other) ? Qt::RightToLeft : Qt::LeftToRight;
}


bool readsAsHeading(const QString &text)
{
    const QString t = trimReaderWhiteSpace(text);
    if (t.isEmpty())
        return true;
    // A line long enough to wrap is prose whatever its ending.
    if (t.size() > 120)
        return false;
    // The last mark before any closing quotes or brackets.
    static const QString closers = QStringLiteral("\"'\u2019\u201D\u00BB)]*");
    // Steps back over closing marks, so that a sentence ending in a full stop and a quote mark is
    // judged by the stop. Index 0 is never passed, even when the line is all closing marks.
    qsizetype i = t.size() - 1;
    while (i > 0 && closers.contains(t.at(i)))
        --i;
    static const QString enders = QStringLiteral(".!?\u2026\u3002\uFF01\uFF1F");
    return !enders.contains(t.at(i));
}

int dropCapSliceOf(const QList<ParagraphSlice> &slices)
{
    // Only the first two slices are tried: one heading may be skipped, but a second ends the loop
    // with no drop cap. Empty text counts as a heading, so front() below always has a character.
    for (int i = 0; i < std::min<int>(2, int(slices.size())); ++i) {
        const ParagraphSlice &s = slices[i];
        if (s.isImage() || s.isTranslationLine || s.continued)
            return -1;
        if (readsAsHeading(s.text))
            continue;
        // An enlarged digit reads as a fault ("1" large, then "1. Patents"), not as a drop cap.
        return s.text.front().isDigit() ? -1 : i;
    }
    return -1;
}
