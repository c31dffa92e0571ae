/*
 * Turns loose text into titled sections of a book. reflowLines rebuilds paragraphs from
 * hard-wrapped lines, and autoSplitParagraphs cuts paragraphs at chapter headings or, failing
 * that, by size. The same heading test serves both steps. stripGutenbergBoilerplate works apart
 * from them and empties the licence text around a book. The compiled patterns are function-local
 * statics, built on first use and shared by later calls.
 */
#include "features/books/data/text_sectioning.h"

#include "features/books/data/local_import_result.h"
#include "features/books/data/nav_markers.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using navmark::trimmed;

QRegularExpression compiledPattern(const QString &pattern, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression re(pattern, options);
    re.optimize();
    return re;
}

// Patterns are anchored at both ends and limit the text after the number or keyword, so a long
// sentence that opens like a heading is refused. "Chapter 12: The Road" matches the first one;
// "Chapter twelve" does not, since the number must be digits or Roman numeral letters.
const QList<QRegularExpression> &headingPatterns()
{
    static const QList<QRegularExpression> patterns = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        return QList<QRegularExpression>{
            compiledPattern(QStringLiteral("^(chapter|chương|chuong|capítulo|capitulo|chapitre|kapitel|глава|bab|บทที่)"
                                    "\\s*[\\divxlc]{1,6}\\b.{0,80}$"),
                     ci),
            compiledPattern(QStringLiteral("^第\\s*[0-9０-９一二三四五六七八九十百千零〇两]{1,6}\\s*[章回话話节節部卷幕].{0,60}$")),
            compiledPattern(QStringLiteral("^제?\\s*\\d{1,4}\\s*[장화편부].{0,60}$")),
            compiledPattern(QStringLiteral("^(prologue|epilogue|interlude|afterword|lời mở đầu|lời kết|prólogo|epílogo)"
                                    "\\b.{0,60}$"),
                     ci),
            compiledPattern(QStringLiteral("^(part|phần|quyển|hồi|partie|parte|teil|часть|bagian)\\s*[\\divxlc]{1,6}\\b"
                                    ".{0,60}$"),
                     ci),
        };
    }();
    return patterns;
}

// Matches one navigation marker: a pair of delimiters with its payload, or U+FDD4 standing alone.
// It is a bare alternation, so a pattern must wrap it in a group, as the ones below do.
const QString kMarkerAlternatives = QStringLiteral(
    "\\x{FDD0}[^\\x{FDD1}]*\\x{FDD1}|\\x{FDD2}[^\\x{FDD3}]*\\x{FDD3}|\\x{FDD4}|\\x{FDD5}[^\\x{FDD6}]*\\x{FDD6}");

// Markers may stand before the asterisks. Multiline mode lets the line sit anywhere in a piece,
// and the tail stops before the next newline, so capturedEnd() is the end of that line.
const QRegularExpression &startMarker()
{
    static const QRegularExpression re = compiledPattern(
        QStringLiteral("^[ \\t]*(?:%1)*[ \\t]*\\*{3}[ \\t]*START OF (?:THE|THIS) PROJECT GUTENBERG E-?BOOK[^\\n]*$")
            .arg(kMarkerAlternatives),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &endMarker()
{
    static const QRegularExpression re = compiledPattern(
        QStringLiteral("^[ \\t]*(?:%1)*[ \\t]*\\*{3}[ \\t]*END OF (?:THE|THIS) PROJECT GUTENBERG E-?BOOK[^\\n]*$")
            .arg(kMarkerAlternatives),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Without multiline mode ^ matches just the start of the string, so a paragraph that mentions
// these words further in is kept.
const QRegularExpression &signOff()
{
    static const QRegularExpression re = compiledPattern(
        QStringLiteral("^\\s*(?:%1)*\\s*End of (?:the )?Project Gutenberg'?s?\\b").arg(kMarkerAlternatives),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString trimmedRight(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && navmark::isSpace(s.at(e - 1).unicode()))
        --e;
    return s.left(e);
}

QString trimmedLeft(const QString &s)
{
    qsizetype b = 0;
    while (b < s.size() && navmark::isSpace(s.at(b).unicode()))
        ++b;
    return s.mid(b);
}

// Removes blocks from the end while the last one is blank or a sign-off, and stops at the first
// that is neither. The rest is rejoined with one empty line, so wider gaps shrink to that.
QString dropSignOff(const QString &text)
{
    static const QRegularExpression blank = compiledPattern(QStringLiteral("\\n\\s*\\n"));
    QStringList parts = trimmedRight(text).split(blank);
    while (!parts.isEmpty() && (trimmed(parts.last()).isEmpty() || signOff().match(parts.last()).hasMatch()))
        parts.removeLast();
    return parts.join(QStringLiteral("\n\n"));
}

}  // namespace

bool isCjkJoinChar(QChar qc)
{
    const char16_t c = qc.unicode();
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool looksLikeChapterHeading(const QString &line)
{
    const QString t = trimmed(line);
    if (t.isEmpty() || t.size() > 100)
        return false;
    for (const QRegularExpression &re : headingPatterns())
        if (re.match(t).hasMatch())
            return true;
    return false;
}

int wordUnits(const QString &text)
{
    qint64 count = 0;
    bool inWord = false;
    for (QChar c : text) {
        if (navmark::isSpace(c.unicode())) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    if (count == 0)
        return 0;
    // More than 12 units per run of non-space characters points to a script written without
    // spaces. 3,000 Chinese characters in 10 runs average 300 and count as 3000 / 3 = 1000; 6,000
    // characters of English in 1,000 words average 6 and count as 1000 too.
    if (double(text.size()) / double(count) > 12.0)
        return int(std::max<qint64>(count, text.size() / 3));
    return int(count);
}

std::optional<QList<SectionText>> splitOnHeadings(const QStringList &paragraphs)
{
    QList<qsizetype> headings;
    for (qsizetype i = 0; i < paragraphs.size(); ++i)
        if (looksLikeChapterHeading(paragraphs[i]))
            headings.append(i);
    if (headings.size() < 3)
        return std::nullopt;
    for (qsizetype h = 0; h < headings.size(); ++h) {
        const qsizetype next = h + 1 < headings.size() ? headings[h + 1] : paragraphs.size();
        // A heading followed at once by another, or standing last, rejects the whole split: a
        // table of contents looks like this, and cutting there would give empty sections.
        if (next == headings[h] + 1)
            return std::nullopt;
    }
    QList<SectionText> sections;
    // With headings at 2, 5 and 9 among 12 paragraphs, the sections hold 0-1, 3-4, 6-8 and 10-11.
    // The front section keeps its first paragraph as text besides using it as title; a heading
    // becomes the title alone.
    if (headings.first() > 0) {
        const QStringList front = paragraphs.mid(0, headings.first());
        sections.append({front.first().left(200), front});
    }
    for (qsizetype h = 0; h < headings.size(); ++h) {
        const qsizetype next = h + 1 < headings.size() ? headings[h + 1] : paragraphs.size();
        sections.append({paragraphs[headings[h]], paragraphs.mid(headings[h] + 1, next - headings[h] - 1)});
    }
    return sections;
}

QList<SectionText> autoSplitParagraphs(const QStringList &paragraphs, const std::function<QString(int)> &titleFor)
{
    if (paragraphs.isEmpty())
        return {};
    if (std::optional<QList<SectionText>> byHeadings = splitOnHeadings(paragraphs))
        return *byHeadings;
    QList<SectionText> sections;
    QList<qint64> totals;
    QStringList current;
    qint64 total = 0;
    for (const QString &p : paragraphs) {
        current.append(p);
        total += wordUnits(p);
        if (total >= 2000) {
            sections.append({titleFor(int(sections.size())), current});
            totals.append(total);
            current.clear();
            total = 0;
        }
    }
    if (!current.isEmpty()) {
        sections.append({titleFor(int(sections.size())), current});
        totals.append(total);
    }
    // Totals of 2100, 2050 and 300 leave two sections, the second now holding 2350 units. The
    // title already requested for the third is dropped with it.
    if (sections.size() >= 2 && totals.last() < 500) {
        sections[sections.size() - 2].paragraphs += sections.last().paragraphs;
        sections.removeLast();
    }
    return sections;
}

QStringList reflowLines(const QStringList &lines, const std::function<bool()> &cancelled)
{
    if (lines.isEmpty())
        return {};
    QList<qsizetype> lengths;
    for (const QString &l : lines) {
        const qsizetype len = trimmed(stripNavMarkers(l)).size();
        if (len > 0)
            lengths.append(len);
    }
    std::sort(lengths.begin(), lengths.end());
    const qsizetype median = lengths.isEmpty() ? 0 : lengths[lengths.size() / 2];
    // The last line of a wrapped paragraph tends to be short: with a median of 72, a line under 43
    // units ends its paragraph. Below a median of 20 length says too little, and 0 turns the rule
    // off.
    const qsizetype shortLimit = median < 20 ? 0 : qsizetype(double(median) * 0.6);

    QStringList out;
    QString buffer, pending;
    // The last character of the buffer's visible text (trimmed and without markers), or U+0000 when it has none.
    // Only a line with visible text is ever added to the buffer, so this is the last character of that line's
    // visible text: kept as lines are added, never read back from a paragraph that may run over thousands of
    // pages (reading it back made a long paragraph cost the square of its length).
    QChar lastVisible;
    auto close = [&] {
        const QString t = trimmed(buffer);
        if (!t.isEmpty())
            out.append(t);
        buffer.clear();
        lastVisible = QChar();
    };
    qsizetype seen = 0;
    for (const QString &raw : lines) {
        if ((++seen & 4095) == 0)
            throwIfParseCancelled(cancelled);
        const QString line = trimmed(raw);
        const QString visible = trimmed(stripNavMarkers(line));
        if (visible.isEmpty()) {
            close();
            // A line without visible text ends the paragraph, but its markers wait here and go in
            // front of the next text.
            pending += line;
            continue;
        }
        if (looksLikeChapterHeading(visible)) {
            close();
            out.append(pending + line);
            pending.clear();
            continue;
        }
        if (!buffer.isEmpty()) {
            const QChar last = lastVisible;
            const QChar first = visible.front();
            // A hyphen before a lowercase a-z is taken as a word broken by the wrap: "exam-" and
            // "ple" give "example". It is looked up from the end because markers may follow it in
            // the buffer.
            if (last == u'-' && first >= u'a' && first <= u'z') {
                buffer.remove(buffer.lastIndexOf(u'-'), 1);
            } else if (last.isNull() || !isCjkJoinChar(last) || !isCjkJoinChar(first)) {
                buffer += u' ';
            }
        }
        buffer += pending + line;
        lastVisible = visible.back();
        pending.clear();
        if (shortLimit > 0 && visible.size() < shortLimit)
            close();
    }
    close();
    // Markers after the last text join the last paragraph; without a paragraph to hold them they
    // are dropped.
    if (!pending.isEmpty() && !out.isEmpty())
        out.last() += pending;
    return out;
}

// Removed pieces are emptied but stay in the list, so an index in the result still means the same
// piece as in the input.
std::optional<QStringList> stripGutenbergBoilerplate(const QStringList &input)
{
    QStringList pieces = input;
    qsizetype k = -1;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QRegularExpressionMatch m = startMarker().match(pieces[i]);
        if (!m.hasMatch())
            continue;
        k = i;
        for (qsizetype j = 0; j < i; ++j)
            pieces[j].clear();
        pieces[i] = anchorMarkersOf(pieces[i].left(m.capturedEnd())) + trimmedLeft(pieces[i].mid(m.capturedEnd()));
        break;
    }
    qsizetype e = -1;
    // Searches backwards, no further than the piece with the start line, which is already cut at
    // that point. Taking the last match leaves an earlier line of the same form in the text.
    for (qsizetype i = pieces.size() - 1; i >= std::max<qsizetype>(k, 0); --i) {
        qsizetype lastStart = -1;
        QRegularExpressionMatchIterator it = endMarker().globalMatch(pieces[i]);
        while (it.hasNext())
            lastStart = it.next().capturedStart();
        if (lastStart < 0)
            continue;
        e = i;
        for (qsizetype j = i + 1; j < pieces.size(); ++j)
            pieces[j].clear();
        pieces[i] = dropSignOff(pieces[i].left(lastStart));
        break;
    }
    if (k < 0 && e < 0)
        return std::nullopt;
    return pieces;
}
