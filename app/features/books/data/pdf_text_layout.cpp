#include "features/books/data/pdf_text_layout.h"

#include "features/books/data/local_import_result.h"
#include "features/books/data/nav_markers.h"

#include <QHash>
#include <QRegularExpression>

#include <unicode/normalizer2.h>

#include <algorithm>
#include <cmath>

namespace {

using navmark::trimmed;

// The combining mark a spacing accent stands for (0 when the character is none). ASCII's circumflex and tilde
// are left out: text uses them as themselves far more often than as accents.
char16_t combiningMarkOf(QChar accent)
{
    switch (accent.unicode()) {
    case 0x0060: return 0x0300; // grave
    case 0x00B4: return 0x0301; // acute
    case 0x02C6: return 0x0302; // circumflex
    case 0x02DC: return 0x0303; // tilde
    case 0x00AF:
    case 0x02C9: return 0x0304; // macron
    case 0x02D8: return 0x0306; // breve
    case 0x02D9: return 0x0307; // dot above
    case 0x00A8: return 0x0308; // diaeresis
    case 0x02DA: return 0x030A; // ring above
    case 0x02DD: return 0x030B; // double acute
    case 0x02C7: return 0x030C; // caron
    case 0x00B8: return 0x0327; // cedilla
    case 0x02DB: return 0x0328; // ogonek
    default: return 0;
    }
}

// The letter that carries `mark`, when the two make one precomposed letter; 0 otherwise.
char16_t carrierFor(QChar letter, char16_t mark)
{
    char16_t base = letter.unicode();
    const bool above = mark != 0x0327 && mark != 0x0328;
    if (above && base == 0x0131)
        base = u'i';
    else if (above && base == 0x0237)
        base = u'j';
    if (!QChar(base).isLetter() || QChar::isSurrogate(base))
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc->composePair(base, mark) < 0)
        return 0;
    return base;
}

bool isTrailingSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v';
}

// Lines of a page text with the offset where each starts in that text.
struct SplitLine
{
    qsizetype start;
    QString text;
};

QList<SplitLine> splitPageText(const QString &text)
{
    QList<SplitLine> out;
    if (text.isEmpty())
        return out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    auto push = [&](qsizetype end) {
        qsizetype e = end;
        while (e > start && isTrailingSpace(text.at(e - 1)))
            --e;
        QString line = text.mid(start, e - start);
        line.replace(QChar(0xA0), u' ');
        out.append({start, line});
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            push(i);
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    push(n);
    return out;
}

// Letters and digits of a text, lower-cased, single blanks between runs; at most `limit` characters.
QString titleKey(const QString &text, qsizetype limit = 40)
{
    QString out;
    bool gap = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        {
            c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        if (QChar::isLetter(c) || QChar::isNumber(c)) {
            if (gap && !out.isEmpty())
                out += u' ';
            gap = false;
            for (QChar q : QString::fromUcs4(&c, 1).toLower())
                out += q;
        } else {
            gap = true;
        }
    }
    // Lower-casing first and then replacing gives the same key: letters and digits stay letters and digits.
    return out.size() > limit ? out.left(limit) : out;
}

// A title key without the numbering before the words: runs of digits, single letters and the words "chapter",
// "part", "section" and "appendix" at its start.
QString withoutNumbering(const QString &spacedKey)
{
    static const QStringList labels{"chapter", "part", "section", "appendix"};
    QStringList runs = spacedKey.split(u' ', Qt::SkipEmptyParts);
    qsizetype n = 0;
    while (n < runs.size() - 1) {
        const QString &r = runs[n];
        const bool number = std::all_of(r.begin(), r.end(), [](QChar c) { return c.isDigit(); });
        if (!number && r.size() != 1 && !labels.contains(r))
            break;
        ++n;
    }
    return runs.mid(n).join(u' ');
}

// Whether a line is the title's entry in a printed table of contents: the title (with or without its number),
// then blanks or dot leaders and a page number ("1.1 Down the Stairs . . . . 3").
bool isContentsLineFor(const QString &line, const QString &key, const QString &bareKey)
{
    static const QRegularExpression trailingPage(QStringLiteral("^(.*\\S)[\\s.\u00B7\u2026]*[\\s.\u00B7\u2026](\\d{1,4}|[ivxlcdm]{1,7})$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = trailingPage.match(trimmed(stripNavMarkers(line)));
    if (!m.hasMatch())
        return false;
    const QString spaced = titleKey(m.captured(1), 1000);
    const QString rest = QString(spaced).remove(u' ');
    const QString bareRest = withoutNumbering(spaced).remove(u' ');
    return rest == key || bareRest == key || (!bareKey.isEmpty() && bareRest == bareKey);
}

// The line of a page where an outline entry's title starts, searched from `from` on: the first line whose letters
// and digits begin the title's (or the title's begin the line's, for a heading the line cuts short); -1 when the
// title does not occur. Blanks between the runs do not count ("Nonregular" is found as "Non-regular"). A printed
// table of contents on the same page names the title first: its entry is taken only when no other line matches.
qsizetype headingLineOf(const QStringList &lines, const QString &title, qsizetype from = 0)
{
    const QString spacedTitle = titleKey(title);
    const QString key = QString(spacedTitle).remove(u' ');
    if (key.isEmpty())
        return -1;
    const QString bareKey = withoutNumbering(spacedTitle).remove(u' ');
    const qsizetype minimum = std::min<qsizetype>(4, key.size());
    const auto matches = [minimum](const QString &lineKey, const QString &titleKey) {
        return lineKey.size() >= minimum && !titleKey.isEmpty()
            && (lineKey.startsWith(titleKey) || titleKey.startsWith(lineKey));
    };
    const QString wholeKey = titleKey(title, 1000).remove(u' ');
    const QString wholeBareKey = withoutNumbering(titleKey(title, 1000)).remove(u' ');
    qsizetype contentsEntry = -1;
    for (qsizetype l = std::max<qsizetype>(0, from); l < lines.size(); ++l) {
        const QString spaced = titleKey(stripNavMarkers(lines[l]));
        // A heading may carry a number or label the outline's title has not, or another one ("2.1 ASN.1
        // syntax" for "ASN.1 syntax", "Appendix A Copying" for "A Copying").
        const QString lineKey = QString(spaced).remove(u' ');
        const QString bareLine = withoutNumbering(spaced).remove(u' ');
        if (!matches(lineKey, key) && !matches(bareLine, key) && !(bareKey.size() >= minimum && matches(bareLine, bareKey)))
            continue;
        if (!isContentsLineFor(lines[l], wholeKey, wholeBareKey))
            return l;
        if (contentsEntry < 0)
            contentsEntry = l;
    }
    return contentsEntry;
}

// How many lines from `first` on a heading spans: a title wrapped over lines goes on while the lines read so far
// are still the start of its key.
qsizetype headingLineCount(const QStringList &lines, qsizetype first, const QString &title)
{
    constexpr qsizetype kWhole = 1000;
    const QString key = titleKey(title, kWhole).remove(u' ');
    QString read = stripNavMarkers(lines[first]);
    qsizetype count = 1;
    while (first + count < lines.size() && titleKey(read, kWhole).remove(u' ').size() < key.size()) {
        const QString next = trimmed(stripNavMarkers(lines[first + count]));
        if (next.isEmpty())
            break;
        const QString joined = titleKey(read + u' ' + next, kWhole).remove(u' ');
        if (!key.startsWith(joined) && !joined.startsWith(key))
            break;
        read += u' ' + next;
        ++count;
    }
    return count;
}

// The engine reports a hyphen the typesetter put at a line end as U+00AD, U+FFFE or U+0002; the last two are no
// text at all (drawn, they show as a box) wherever they stand.
bool isBreakHyphen(QChar c)
{
    return c == QChar(0xAD) || c == QChar(0xFFFE) || c == QChar(0x02);
}

bool endsWithSoftHyphen(const QString &visible)
{
    return !visible.isEmpty() && isBreakHyphen(visible.back());
}

// Paragraphs of PDF lines: a word broken at a line end by a soft hyphen is joined whole (the hyphen, which only
// marks the break, is dropped: drawn, it shows as a box), then the lines are reflowed.
QStringList reflowPdfLines(const QStringList &input, const std::function<bool()> &cancelled)
{
    // Built as a new list: removing the joined lines from the list in place moved the whole rest of a book's
    // lines once per hyphenated line end. Whether a joined line still ends in a soft hyphen is read from the
    // line just joined on (its visible text ends the joined line), not from the whole growing line.
    QStringList lines;
    lines.reserve(input.size());
    const qsizetype n = input.size();
    for (qsizetype i = 0; i < n;) {
        QString line = input[i];
        bool hyphenated = endsWithSoftHyphen(trimmed(stripNavMarkers(line)));
        qsizetype following = i + 1;
        while (following < n && hyphenated) {
            qsizetype end = line.size();
            while (end > 0 && navmark::isSpace(line.at(end - 1).unicode()))
                --end;
            line.truncate(end - 1);
            qsizetype next = following;
            while (next < n && trimmed(stripNavMarkers(input[next])).isEmpty())
                ++next;
            if (next >= n)
                break;
            const QString joined = trimmed(input[next]);
            line += joined;
            hyphenated = endsWithSoftHyphen(trimmed(stripNavMarkers(joined)));
            following = next + 1;
        }
        lines.append(std::move(line));
        i = following;
    }
    for (QString &line : lines) {
        if (endsWithSoftHyphen(trimmed(stripNavMarkers(line))))
            line = trimmed(line).chopped(1);
        line.remove(QChar(0xFFFE));
        line.remove(QChar(0x02));
    }
    throwIfParseCancelled(cancelled);
    return reflowLines(lines, cancelled);
}

}  // namespace

void pdfAttachSpacingAccents(QString &pageText, const std::function<PdfAccentPlace(qsizetype)> &placeOf)
{
    for (qsizetype i = 0; i < pageText.size(); ++i) {
        const char16_t mark = combiningMarkOf(pageText.at(i));
        if (!mark)
            continue;
        const char16_t next = i + 1 < pageText.size() ? carrierFor(pageText.at(i + 1), mark) : 0;
        const char16_t previous = i > 0 ? carrierFor(pageText.at(i - 1), mark) : 0;
        if (!next && !previous)
            continue;
        const PdfAccentPlace place = placeOf(i);
        if (place == PdfAccentPlace::overNext && next) {
            pageText[i] = QChar(next);
            pageText[i + 1] = QChar(mark);
            ++i;
        } else if (place == PdfAccentPlace::overPrevious && previous) {
            pageText[i - 1] = QChar(previous);
            pageText[i] = QChar(mark);
        }
    }
}

QStringList pdfPageLines(const QString &pageText)
{
    QStringList lines;
    for (const SplitLine &l : splitPageText(pageText))
        lines.append(l.text);
    return lines;
}

QStringList pdfPageLinesWithLinks(const QString &pageText, const QList<PdfTextLink> &links)
{
    if (links.isEmpty())
        return pdfPageLines(pageText);
    const QList<SplitLine> split = splitPageText(pageText);
    QStringList lines;
    for (const SplitLine &l : split)
        lines.append(l.text);

    struct Span
    {
        qsizetype a, b;
        QString target;
    };
    QHash<qsizetype, QList<Span>> spans;
    QList<qsizetype> order;  // lines in the order they first received a span
    for (const PdfTextLink &link : links) {
        for (qsizetype i = 0; i < split.size(); ++i) {
            const qsizetype ls = split[i].start, len = split[i].text.size();
            const qsizetype a = std::max<qsizetype>(link.start, ls) - ls;
            const qsizetype b = std::min<qsizetype>(link.end, ls + len) - ls;
            if (a < b) {
                if (!spans.contains(i))
                    order.append(i);
                spans[i].append({a, b, link.target});
            }
        }
    }
    const QString close{QChar(navmark::kLinkClose)};
    for (qsizetype i : order) {
        QList<Span> list = spans.value(i);
        std::stable_sort(list.begin(), list.end(), [](const Span &x, const Span &y) { return x.a < y.a; });
        const QString &line = lines[i];
        QString out;
        qsizetype cursor = 0;
        for (const Span &s : list) {
            if (s.a < cursor)
                continue;
            qsizetype a = s.a, b = s.b;
            while (a < b && navmark::isSpace(line.at(a).unicode()))
                ++a;
            while (b > a && navmark::isSpace(line.at(b - 1).unicode()))
                --b;
            if (a >= b)
                continue;
            out += QStringView(line).mid(cursor, a - cursor);
            out += navLinkOpenMarker(s.target);
            out += QStringView(line).mid(a, b - a);
            out += close;
            cursor = b;
        }
        out += QStringView(line).mid(cursor);
        lines[i] = out;
    }
    return lines;
}

bool looksLikeScannedPdf(const PdfPages &pages)
{
    if (pages.isEmpty())
        return true;
    const qsizetype sampled = std::min<qsizetype>(10, pages.size());
    qint64 heaviest = 0, total = 0;
    for (qsizetype i = 0; i < sampled; ++i) {
        qint64 weight = 0;
        for (const QString &line : pages[i])
            weight += trimmed(line).size();
        heaviest = std::max(heaviest, weight);
        total += weight;
    }
    return heaviest < 200 && double(total) / double(sampled) < 50.0;
}

QString normalizePdfLine(const QString &line)
{
    const QString lower = line.toLower();
    QString out;
    out.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size();) {
        const QChar c = lower.at(i);
        if (c.isDigit()) {
            out += u'#';
            while (i < lower.size() && lower.at(i).isDigit())
                ++i;
        } else if (navmark::isSpace(c.unicode())) {
            out += u' ';
            while (i < lower.size() && navmark::isSpace(lower.at(i).unicode()))
                ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return trimmed(out);
}

bool isPdfPageNumberLine(const QString &line)
{
    static const QRegularExpression re(
        QString::fromUtf8("^[\\s\\-–—\\[\\(]*(page\\s*|p\\.\\s*|trang\\s*)?(\\d{1,4}|[ivxlcdm]{1,7})"
                          "(\\s*(/|of|de|trên)\\s*\\d{1,4})?[\\s\\-–—\\]\\)]*$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(line).hasMatch();
}

QSet<QString> detectPdfPageFurniture(const PdfPages &pages)
{
    if (pages.size() < 3)
        return {};
    QHash<QString, int> counts;
    for (const QStringList &page : pages) {
        QStringList nonBlank;
        for (const QString &line : page)
            if (!trimmed(line).isEmpty())
                nonBlank.append(line);
        if (nonBlank.isEmpty())
            continue;
        QStringList candidates;
        auto add = [&](const QString &l) {
            if (!candidates.contains(l))
                candidates.append(l);
        };
        for (qsizetype i = 0; i < std::min<qsizetype>(2, nonBlank.size()); ++i)
            add(nonBlank[i]);
        for (qsizetype i = std::max<qsizetype>(0, nonBlank.size() - 2); i < nonBlank.size(); ++i)
            add(nonBlank[i]);
        for (const QString &c : candidates) {
            const QString norm = normalizePdfLine(c);
            if (!norm.isEmpty())
                ++counts[norm];
        }
    }
    const int threshold = std::max(3, int(std::ceil(double(pages.size()) * 0.3)));
    QSet<QString> furniture;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() >= threshold)
            furniture.insert(it.key());
    return furniture;
}

QStringList stripPdfPageFurniture(const QStringList &lines, const QSet<QString> &furniture)
{
    QStringList out = lines;
    if (out.isEmpty())
        return out;
    auto removable = [&](const QString &line, bool &stop) {
        const QString t = trimmed(stripNavMarkers(line));
        if (t.isEmpty()) {
            stop = true;
            return false;
        }
        if (isPdfPageNumberLine(t) || furniture.contains(normalizePdfLine(t)))
            return true;
        stop = true;
        return false;
    };
    int removed = 0;
    for (qsizetype i = 0; i < out.size() && removed < 2;) {
        if (trimmed(out[i]).isEmpty()) {
            ++i;
            continue;
        }
        bool stop = false;
        if (removable(out[i], stop)) {
            out.removeAt(i);
            ++removed;
            continue;
        }
        if (stop)
            break;
    }
    removed = 0;
    for (qsizetype i = out.size() - 1; i >= 0 && removed < 2; --i) {
        if (trimmed(out[i]).isEmpty())
            continue;
        bool stop = false;
        if (removable(out[i], stop)) {
            out.removeAt(i);
            ++removed;
            continue;
        }
        if (stop)
            break;
    }
    return out;
}

QStringList anchorPdfPages(PdfPages &pages, const QList<PdfOutlineEntry> &outline)
{
    QStringList ids;
    QHash<QPair<qsizetype, qsizetype>, QString> claimed;
    QList<QPair<qsizetype, qsizetype>> claimOrder;
    for (qsizetype i = 0; i < outline.size(); ++i) {
        const PdfOutlineEntry &e = outline[i];
        const QString pageId = QStringLiteral("pdf#p") + QString::number(e.pageIndex);
        if (e.pageIndex < 0 || e.pageIndex >= pages.size()) {
            ids.append(pageId);
            continue;
        }
        const qsizetype found = headingLineOf(pages[e.pageIndex], e.title);
        if (found < 0) {
            ids.append(pageId);
            continue;
        }
        const QPair<qsizetype, qsizetype> at{e.pageIndex, found};
        auto it = claimed.constFind(at);
        if (it != claimed.constEnd()) {
            ids.append(*it);
            continue;
        }
        const QString id = QStringLiteral("pdf#o") + QString::number(i);
        claimed.insert(at, id);
        claimOrder.append(at);
        ids.append(id);
    }
    for (const auto &at : claimOrder)
        pages[at.first][at.second].prepend(navAnchorMarker(claimed.value(at)));

    QString pending;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        pending += navAnchorMarker(QStringLiteral("pdf#p") + QString::number(p));
        for (QString &line : pages[p]) {
            if (trimmed(stripNavMarkers(line)).isEmpty())
                continue;
            line.prepend(pending);
            pending.clear();
            break;
        }
    }
    return ids;
}

QList<SectionText> sectionsFromPdfOutline(const PdfPages &pages, const QList<PdfOutlineEntry> &outline,
                                         const std::function<bool()> &cancelled)
{
    // Each entry starts where its heading stands on its page (the top of the page when the title is not found
    // there), so a section holds its own text and no tail of the one before; entries are taken in the order of
    // those places, and the pages before the first are not imported.
    struct Start
    {
        qsizetype page, line, headingLines;
        QString title;
    };
    QList<PdfOutlineEntry> usable;
    for (const PdfOutlineEntry &e : outline)
        if (!trimmed(e.title).isEmpty() && e.pageIndex >= 0 && e.pageIndex < pages.size())
            usable.append(e);
    std::stable_sort(usable.begin(), usable.end(),
                     [](const PdfOutlineEntry &a, const PdfOutlineEntry &b) { return a.pageIndex < b.pageIndex; });
    QList<Start> starts;
    for (const PdfOutlineEntry &e : usable) {
        const QStringList &lines = pages[e.pageIndex];
        // Two entries on one page: the later one's heading is looked for below the earlier one's.
        const qsizetype from = !starts.isEmpty() && starts.last().page == e.pageIndex
            ? starts.last().line + std::max<qsizetype>(1, starts.last().headingLines)
            : 0;
        const qsizetype line = headingLineOf(lines, e.title, from);
        if (line >= 0)
            starts.append({e.pageIndex, line, headingLineCount(lines, line, e.title), trimmed(e.title).left(200)});
        else if (from == 0)
            starts.append({e.pageIndex, 0, 0, trimmed(e.title).left(200)});
        // A title that is not on a page an earlier entry starts on opens no section: it would take that entry's
        // text (its contents entry still opens the page).
    }
    QList<SectionText> sections;
    for (qsizetype k = 0; k < starts.size(); ++k) {
        const Start &s = starts[k];
        const qsizetype endPage = k + 1 < starts.size() ? starts[k + 1].page : pages.size();
        const qsizetype endLine = k + 1 < starts.size() ? starts[k + 1].line : 0;
        // Lines above the first heading on its page stay with it, before the heading.
        const qsizetype firstLine = k == 0 ? 0 : s.line;
        QStringList before, heading, body;
        for (qsizetype p = s.page; p <= endPage && p < pages.size(); ++p) {
            const QStringList &lines = pages[p];
            const qsizetype a = p == s.page ? firstLine : 0;
            const qsizetype b = p == endPage ? std::min<qsizetype>(endLine, lines.size()) : lines.size();
            for (qsizetype l = a; l < b; ++l) {
                if (p == s.page && l < s.line)
                    before.append(lines[l]);
                else if (p == s.page && l < s.line + s.headingLines)
                    heading.append(trimmed(lines[l]));
                else
                    body.append(lines[l]);
            }
        }
        // The heading is a paragraph of its own: it neither runs into the text before it nor takes the first
        // line of the text after it.
        QStringList paragraphs = reflowPdfLines(before, cancelled);
        if (!heading.isEmpty())
            paragraphs.append(heading.join(u' '));
        paragraphs += reflowPdfLines(body, cancelled);
        if (paragraphs.isEmpty())
            continue;
        sections.append({s.title, paragraphs});
    }
    return sections;
}

QList<SectionText> autoSplitPdfPages(const PdfPages &pages, const std::function<QString(int)> &labelFor,
                                     const std::function<bool()> &cancelled)
{
    QStringList lines;
    for (const QStringList &page : pages)
        lines += page;
    const QStringList paragraphs = reflowPdfLines(lines, cancelled);
    throwIfParseCancelled(cancelled);
    if (std::none_of(paragraphs.cbegin(), paragraphs.cend(), hasNavMarkers))
        return autoSplitParagraphs(paragraphs, labelFor);
    QStringList plain;
    for (const QString &p : paragraphs)
        plain.append(stripNavMarkers(p));
    const QList<SectionText> split = autoSplitParagraphs(plain, labelFor);
    QList<QStringList> bySection;
    for (const SectionText &s : split)
        bySection.append(s.paragraphs);
    const QList<QStringList> marked = markedParagraphsFor(bySection, plain, paragraphs);
    QList<SectionText> sections;
    for (qsizetype i = 0; i < split.size(); ++i)
        sections.append({split[i].title, i < marked.size() ? marked[i] : split[i].paragraphs});
    return sections;
}
