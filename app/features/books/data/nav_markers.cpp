/*
 * Keeps anchors, links and picture positions inside ordinary strings as short runs framed by
 * reserved characters, so they move with the text while it is split, trimmed and joined. The
 * nav...Marker functions write them, the middle functions clean and regroup marked text without
 * losing anchors, and extractNavMarkers finally takes them out and reports anchors and links as
 * offsets into the clean text. Scanning goes left to right, with each closing character's next
 * position remembered, so long texts take linear time. An opener without its closer is not a
 * marker.
 */
#include "features/books/data/nav_markers.h"

#include <algorithm>

using namespace navmark;

// Wider than ASCII: no-break, ideographic and zero-width no-break spaces count too. NUL and the
// other control characters outside tab to carriage return do not.
bool navmark::isSpace(char16_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0xA0)
        return false;
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
        || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Turns each run of spaces, line breaks included, into one plain space. It does not trim, and it
// does not know about markers.
QString navmark::collapseSpaces(QStringView text)
{
    // Written in place: the text only ever shrinks.
    QString out(text.size(), Qt::Uninitialized);
    QChar *write = out.data();
    qsizetype length = 0;
    bool inSpace = false;
    for (QChar c : text) {
        if (isSpace(c.unicode())) {
            if (!inSpace)
                write[length++] = u' ';
            inSpace = true;
        } else {
            write[length++] = c;
            inSpace = false;
        }
    }
    out.truncate(length);
    return out;
}

QString navmark::trimmed(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && isSpace(s.at(a).unicode()))
        ++a;
    while (b > a && isSpace(s.at(b - 1).unicode()))
        --b;
    // Returns the shared original when there is nothing to cut.
    return (a == 0 && b == s.size()) ? s : s.mid(a, b - a);
}

namespace {

// Spaces are escaped so that collapsing, trimming or splitting the marked text later cannot alter
// a marker's content: "note 1" is stored as "note%201".
QString payload(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (isSpace(c.unicode()))
            out += QLatin1String("%20");
        else
            out += c;
    }
    return out;
}

// Finds the next occurrence of a closer at or after `from`, remembering the last answer so that a text full
// of openers without closers is still scanned in linear time.
struct NextFinder
{
    char16_t ch;
    qsizetype cached = -2;  // -2 unknown, -1 none at or after the last query
    // Serves one string, with from never decreasing between calls; the remembered answer would be
    // wrong for an earlier position or another text.
    qsizetype find(const QString &s, qsizetype from)
    {
        if (cached == -1)
            return -1;
        if (cached >= from)
            return cached;
        cached = s.indexOf(QChar(ch), from);
        return cached;
    }
};

// End (exclusive) of the whole marker that starts at i, or -1 when none starts there.
struct MarkerScanner
{
    // One finder per closer, since each remembers a different character. Use a new scanner for
    // each text.
    NextFinder anchorEnd{kAnchorEnd}, linkEnd{kLinkOpenEnd}, imageEnd{kImageEnd};
    qsizetype markerEnd(const QString &s, qsizetype i)
    {
        switch (s.at(i).unicode()) {
        case kAnchorOpen: {
            qsizetype e = anchorEnd.find(s, i + 1);
            return e < 0 ? -1 : e + 1;
        }
        case kLinkOpen: {
            qsizetype e = linkEnd.find(s, i + 1);
            return e < 0 ? -1 : e + 1;
        }
        // The link closer is a complete marker by itself.
        case kLinkClose: return i + 1;
        case kImageOpen: {
            qsizetype e = imageEnd.find(s, i + 1);
            return e < 0 ? -1 : e + 1;
        }
        default: return -1;
        }
    }
};

// Whether anything but whole markers is in `text` (stripNavMarkers would leave something), without a copy.
bool hasTextBesideMarkers(const QString &text)
{
    MarkerScanner scan;
    for (qsizetype i = 0; i < text.size();) {
        if (!isNonCharacter(text.at(i).unicode()))
            return true;
        const qsizetype e = scan.markerEnd(text, i);
        if (e <= 0)
            return true;  // a stray marker character stays in the text
        i = e;
    }
    return false;
}

// Text that is nothing but markers and spaces is not visible; the words between a link's opener
// and closer are.
bool hasVisible(const QString &marked)
{
    return !navmark::trimmed(stripNavMarkers(marked)).isEmpty();
}

int parseIndex(QStringView digits)
{
    // Nine digits always fit in an int (999999999 is below 2147483647), so longer input is refused
    // before conversion.
    if (digits.isEmpty() || digits.size() > 9)
        return -1;
    bool ok = false;
    int v = digits.toInt(&ok);
    return ok ? v : -1;
}

}  // namespace

// The leading '*' is the note flag, which extractNavMarkers takes off again before it reports the
// id.
QString navAnchorMarker(const QString &id, bool isNote)
{
    QString s{QChar(kAnchorOpen)};
    if (isNote)
        s += u'*';
    s += payload(id);
    s += QChar(kAnchorEnd);
    return s;
}

QString navLinkOpenMarker(const QString &target, bool isNoteRef)
{
    QString s{QChar(kLinkOpen)};
    if (isNoteRef)
        s += u'*';
    s += payload(target);
    s += QChar(kLinkOpenEnd);
    return s;
}

QString navImageMarker(int index)
{
    return QChar(kImageOpen) + QString::number(index) + QChar(kImageEnd);
}

// Renumbers picture markers. Where mapIndex returns nullopt the marker disappears: with 0 mapped
// to 5 and 1 to nothing, "a[0]b[1]" becomes "a[5]b".
QString remapImageMarkers(const QString &text, const std::function<std::optional<int>(int)> &mapIndex)
{
    qsizetype i = text.indexOf(QChar(kImageOpen));
    if (i < 0)
        return text;
    // The text between markers is copied in runs, and a new marker is written in place.
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype runStart = 0;
    while (i >= 0) {
        qsizetype j = i + 1;
        while (j < n && text.at(j).unicode() >= u'0' && text.at(j).unicode() <= u'9')
            ++j;
        // An opener not followed by digits and the closer is left alone: runStart stays put, so it
        // is copied with the text around it.
        if (j < n && text.at(j).unicode() == kImageEnd) {
            out += QStringView(text).sliced(runStart, i - runStart);
            if (const std::optional<int> mapped = mapIndex(parseIndex(QStringView(text).mid(i + 1, j - i - 1)))) {
                out += QChar(kImageOpen);
                out += QString::number(*mapped);
                out += QChar(kImageEnd);
            }
            runStart = j + 1;
        }
        i = text.indexOf(QChar(kImageOpen), i + 1);
    }
    out += QStringView(text).sliced(runStart);
    return out;
}

// A stray reserved character also counts, so true means the text needs a scan, not that it holds a
// whole marker.
bool hasNavMarkers(const QString &text)
{
    for (QChar c : text)
        if (isNonCharacter(c.unicode()))
            return true;
    return false;
}

// Removes whole markers with their content. Words between a link's opener and closer stay, and so
// does a stray marker character.
QString stripNavMarkers(const QString &text)
{
    if (!hasNavMarkers(text))
        return text;
    // Plain runs are copied whole: long texts with a few markers stay cheap.
    QString out;
    out.reserve(text.size());
    MarkerScanner scan;
    const QStringView view(text);
    const qsizetype n = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n;) {
        if (!isNonCharacter(text.at(i).unicode())) {
            ++i;
            continue;
        }
        const qsizetype e = scan.markerEnd(text, i);
        if (e > 0) {
            out += view.mid(runStart, i - runStart);
            i = e;
            runStart = e;
        } else {
            // Without a whole marker here the run is not broken, and the character is copied with
            // it.
            ++i;
        }
    }
    out += view.mid(runStart);
    return out;
}

// Drops the reserved characters alone, so the id or target inside a marker remains as text, unlike
// with stripNavMarkers.
QString stripNonCharacters(const QString &text)
{
    if (!hasNavMarkers(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isNonCharacter(c.unicode()))
            out += c;
    return out;
}

// Collects the anchor markers in order and drops everything else, so that text can be discarded
// while links into it still find a target.
QString anchorMarkersOf(const QString &text)
{
    QString out;
    qsizetype i = text.indexOf(QChar(kAnchorOpen));
    NextFinder close{kAnchorEnd};
    while (i >= 0) {
        qsizetype e = close.find(text, i + 1);
        if (e < 0)
            break;
        out += QStringView(text).mid(i, e + 1 - i);
        i = text.indexOf(QChar(kAnchorOpen), e + 1);
    }
    return out;
}

QString collapseMarkedParagraph(QStringView paragraph)
{
    if (paragraph.isEmpty())
        return QString();
    // Runs over the markers too, which does no harm because payload left no spaces in them.
    const QString collapsed = collapseSpaces(paragraph);
    if (!hasNavMarkers(collapsed))
        return navmark::trimmed(collapsed);
    if (!collapsed.contains(u' '))
        return collapsed;  // only spaces are ever dropped below

    // One pass: markers are copied whole and count for nothing; a space is dropped at the start, after another
    // kept space (markers between them or not), and the last kept one when nothing but markers follows it.
    QString out(collapsed.size(), Qt::Uninitialized);
    QChar *write = out.data();
    qsizetype length = 0;
    auto copy = [&](qsizetype from, qsizetype count) {
        std::copy_n(collapsed.constData() + from, count, write + length);
        length += count;
    };
    // Starts as true so that leading spaces are dropped, even behind an anchor.
    bool lastWasSpaceOrNone = true;
    qsizetype lastKeptSpace = -1;  // where in `out`
    MarkerScanner scan;
    const qsizetype n = collapsed.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = collapsed.at(i).unicode();
        if (c == kAnchorOpen || c == kLinkOpen || c == kImageOpen) {
            // Markers leave both space variables alone: "a [x] b" becomes "a [x]b", and "a [x]"
            // becomes "a[x]".
            qsizetype e = scan.markerEnd(collapsed, i);
            if (e < 0)
                e = i + 1;
            copy(i, e - i);
            i = e;
        } else if (c == kLinkClose) {
            copy(i, 1);
            ++i;
        } else if (c == u' ') {
            if (!lastWasSpaceOrNone) {
                lastKeptSpace = length;
                copy(i, 1);
            }
            lastWasSpaceOrNone = true;
            ++i;
        } else {
            qsizetype e = i + 1;
            while (e < n) {
                const char16_t d = collapsed.at(e).unicode();
                if (d == u' ' || d == kAnchorOpen || d == kLinkOpen || d == kImageOpen || d == kLinkClose)
                    break;
                ++e;
            }
            copy(i, e - i);
            lastWasSpaceOrNone = false;
            // Visible text follows the kept space, so it is no longer a trailing one.
            lastKeptSpace = -1;
            i = e;
        }
    }
    out.truncate(length);
    if (lastKeptSpace >= 0)
        out.remove(lastKeptSpace, 1);
    return out;
}

// Joins paragraphs so that none consists of markers alone, which would show as a blank one. Such
// markers move to the front of the next paragraph with text, or to the end of the last: "A",
// "[x]", "B" becomes "A", "[x]B".
QString joinMarkedParagraphs(const QStringList &paragraphs, const QString &separator)
{
    QStringList emitted;
    QString pending;
    for (const QString &p : paragraphs) {
        if (p.isEmpty())
            continue;
        if (hasTextBesideMarkers(p)) {
            emitted.append(pending.isEmpty() ? p : pending + p);  // shared, not copied, when nothing is pending
            pending.clear();
        } else {
            pending += p;
        }
    }
    if (!pending.isEmpty()) {
        // With no text at all, the markers are returned by themselves so that the caller can still
        // carry them on.
        if (emitted.isEmpty())
            return pending;
        emitted.last() += pending;
    }
    return emitted.join(separator);
}

// Splits text into alternating text and picture pieces. Anchors standing directly before a
// picture, with no visible text in their paragraph, go with the picture: "Text", a blank line,
// "[a]" and picture 3 give the text "Text" and then picture 3 carrying [a].
QList<MarkedPiece> splitAtImageMarkers(const QString &text)
{
    QList<MarkedPiece> pieces;
    if (!text.contains(QChar(kImageOpen))) {
        pieces.append({QString(), std::nullopt, text});
        return pieces;
    }
    const qsizetype n = text.size();
    qsizetype prevEnd = 0;
    qsizetype i = text.indexOf(QChar(kImageOpen));
    while (i >= 0) {
        qsizetype j = i + 1;
        while (j < n && text.at(j).unicode() >= u'0' && text.at(j).unicode() <= u'9')
            ++j;
        // An incomplete picture marker stays in the text, because prevEnd has not moved.
        if (j >= n || text.at(j).unicode() != kImageEnd) {
            i = text.indexOf(QChar(kImageOpen), i + 1);
            continue;
        }
        QString before = text.mid(prevEnd, i - prevEnd);
        QString carried;
        if (hasVisible(before)) {
            qsizetype sep = before.lastIndexOf(QLatin1String("\n\n"));
            if (sep >= 0) {
                QString last = before.mid(sep + 2);
                // The last paragraph before the picture holds no words, so its anchors belong to
                // the picture and the paragraph is cut off.
                if (!hasVisible(last)) {
                    carried = anchorMarkersOf(last);
                    before.truncate(sep);
                }
            }
        } else {
            // Nothing visible since the last picture: no text piece is made, and only the anchors
            // are kept.
            carried = anchorMarkersOf(before);
            before.clear();
        }
        QString t = navmark::trimmed(before);
        if (!t.isEmpty())
            pieces.append({QString(), std::nullopt, t});
        pieces.append({carried, parseIndex(QStringView(text).mid(i + 1, j - i - 1)), std::nullopt});
        prevEnd = j + 1;
        i = text.indexOf(QChar(kImageOpen), prevEnd);
    }
    QString rest = navmark::trimmed(text.mid(prevEnd));
    if (!rest.isEmpty())
        pieces.append({QString(), std::nullopt, rest});
    return pieces;
}

// Finds the marked form of each plain paragraph after the text has been regrouped. plain and
// marked must run in step, and sections must keep plain's order. The result has one list per
// section and one entry per paragraph.
QList<QStringList> markedParagraphsFor(const QList<QStringList> &sections, const QStringList &plain,
                                       const QStringList &marked)
{
    QList<QStringList> out;
    out.reserve(sections.size());
    qsizetype cursor = 0;
    for (const QStringList &section : sections) {
        QStringList mapped;
        mapped.reserve(section.size());
        for (const QString &p : section) {
            qsizetype k = -1;
            // Searching from the cursor lets equal paragraphs match in turn: two "x" entries take
            // plain[0] and then plain[1].
            for (qsizetype x = cursor; x < plain.size(); ++x)
                if (plain[x] == p) {
                    k = x;
                    break;
                }
            // A paragraph without a match is passed through unmarked, and the cursor stays where
            // it is for the next one.
            if (k < 0 || k >= marked.size()) {
                mapped.append(p);
                continue;
            }
            // Anchors of paragraphs that were skipped move to the front of the next match.
            QString lead;
            for (qsizetype x = cursor; x < k; ++x)
                lead += anchorMarkersOf(marked[x]);
            mapped.append(lead + marked[k]);
            cursor = k + 1;
        }
        out.append(mapped);
    }
    return out;
}

// Removes the markers and reports anchors and links by their position in the cleaned text, in
// UTF-16 units. "ab[link t]cd[close]" gives the text "abcd" with a link to t from 2 to 4.
NavMarkedText extractNavMarkers(const QString &text)
{
    NavMarkedText r;
    if (!hasNavMarkers(text)) {
        r.text = text;
        return r;
    }
    struct Open { QString target; int start; bool note; };
    // Openers waiting for their closer. A closer ends the most recent one, which allows nesting;
    // those still open at the end yield no link.
    QList<Open> stack;
    QString &out = r.text;
    out.reserve(text.size());
    NextFinder anchorEnd{kAnchorEnd}, linkEnd{kLinkOpenEnd}, imageEnd{kImageEnd};
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text.at(i).unicode();
        if (c == kImageOpen) {
            qsizetype e = imageEnd.find(text, i + 1);
            // Picture markers vanish without a record, so text whose pictures matter has to go
            // through splitAtImageMarkers first.
            i = e < 0 ? i + 1 : e + 1;
        } else if (c == kAnchorOpen || c == kLinkOpen) {
            qsizetype e = (c == kAnchorOpen ? anchorEnd : linkEnd).find(text, i + 1);
            if (e < 0) {
                ++i;
                continue;
            }
            QString p = text.mid(i + 1, e - i - 1);
            bool flag = p.startsWith(u'*');
            if (flag)
                p.remove(0, 1);
            if (c == kAnchorOpen)
                r.anchors.append({p, int(out.size()), flag});
            else
                stack.append({p, int(out.size()), flag});
            i = e + 1;
        } else if (c == kLinkClose) {
            if (!stack.isEmpty()) {
                Open o = stack.takeLast();
                // A link with no text between opener and closer has nothing to press and is left
                // out.
                if (out.size() > o.start)
                    r.links.append({o.start, int(out.size()), o.target, o.note});
            }
            ++i;
        } else if (isNonCharacter(c)) {
            ++i;
        } else {
            // The text between markers is copied as one run.
            qsizetype e = i + 1;
            while (e < n && !isNonCharacter(text.at(e).unicode()))
                ++e;
            out += QStringView(text).mid(i, e - i);
            i = e;
        }
    }
    // Links are added when they close, so an inner one comes before its outer one; sorting
    // restores reading order, and equal starts keep the inner one first.
    std::stable_sort(r.links.begin(), r.links.end(),
                     [](const LocalImportLink &a, const LocalImportLink &b) { return a.start < b.start; });
    return r;
}

LocalImportBlock navTextBlock(const QString &text)
{
    NavMarkedText m = extractNavMarkers(text);
    return LocalImportBlock(std::move(m.text), std::move(m.anchors), std::move(m.links));
}
