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

// Letters and digits of a text, lower-cased, single blanks between runs; at most 40 characters.
QString titleKey(const QString &text)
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
    return out.size() > 40 ? out.left(40) : out;
}

// The first line of a page that an outline title names: the line's key begins the title's, or the title's
// begins the line's (a heading cut short by the line end); lines whose key is too short to tell are passed
// over. -1 when no line matches.
qsizetype headingLineOf(const QStringList &lines, const QString &title)
{
    const QString key = titleKey(title);
    if (key.isEmpty())
        return -1;
    const qsizetype minimum = std::min<qsizetype>(4, key.size());
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QString lineKey = titleKey(stripNavMarkers(lines[l]));
        if (lineKey.size() >= minimum && (lineKey.startsWith(key) || key.startsWith(lineKey)))
            return l;
    }
    return -1;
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
    // Whole pages: an entry runs from its page up to the next entry's page. Of entries that start on one page
    // the last opens the section; the pages before the first entry are not imported.
    QList<PdfOutlineEntry> usable;
    for (const PdfOutlineEntry &e : outline)
        if (!trimmed(e.title).isEmpty() && e.pageIndex >= 0 && e.pageIndex < pages.size())
            usable.append(e);
    std::stable_sort(usable.begin(), usable.end(),
                     [](const PdfOutlineEntry &a, const PdfOutlineEntry &b) { return a.pageIndex < b.pageIndex; });
    QList<SectionText> sections;
    for (qsizetype k = 0; k < usable.size(); ++k) {
        const qsizetype from = usable[k].pageIndex;
        const qsizetype to = k + 1 < usable.size() ? usable[k + 1].pageIndex : pages.size();
        if (from >= to)
            continue;
        QStringList lines;
        for (qsizetype p = from; p < to; ++p)
            lines += pages[p];
        const QStringList paragraphs = reflowPdfLines(lines, cancelled);
        if (paragraphs.isEmpty())
            continue;
        sections.append({trimmed(usable[k].title).left(200), paragraphs});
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
