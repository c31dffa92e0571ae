#include "features/books/data/pdf_text_layout.h"

#include "features/books/data/nav_markers.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

using navmark::trimmed;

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

}  // namespace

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
        const QString key = titleKey(e.title);
        qsizetype found = -1;
        if (!key.isEmpty()) {
            const qsizetype minimum = std::min<qsizetype>(4, key.size());
            const QStringList &lines = pages[e.pageIndex];
            for (qsizetype l = 0; l < lines.size(); ++l) {
                const QString lineKey = titleKey(stripNavMarkers(lines[l]));
                if (lineKey.size() < minimum)
                    continue;
                if (lineKey.startsWith(key) || key.startsWith(lineKey)) {
                    found = l;
                    break;
                }
            }
        }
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

QList<SectionText> sectionsFromPdfOutline(const PdfPages &pages, const QList<PdfOutlineEntry> &outline)
{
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
        const QStringList paragraphs = reflowLines(lines);
        if (paragraphs.isEmpty())
            continue;
        sections.append({trimmed(usable[k].title).left(200), paragraphs});
    }
    return sections;
}

QList<SectionText> autoSplitPdfPages(const PdfPages &pages, const std::function<QString(int)> &labelFor)
{
    QStringList lines;
    for (const QStringList &page : pages)
        lines += page;
    const QStringList paragraphs = reflowLines(lines);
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
