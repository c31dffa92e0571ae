/*
 * Builds a book's table of contents and in-text links from imported blocks, and writes them to
 * JSON and reads them back. Each place is a section index plus a character offset into that
 * section's text. resolveBookNav() first gathers every anchor of every section, because contents
 * entries and links may point forward, and only then resolves both against that table. toJson()
 * and fromJson() share one set of short keys and the version number 1, so they must change
 * together.
 */
#include "features/books/domain/book_nav.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Tells an outside address from an anchor id. The match must reach a colon through scheme
// characters alone, so "ch1.xhtml#a:b" has no scheme: the # stops it.
const QRegularExpression &anyScheme()
{
    static const QRegularExpression re(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*:"));
    return re;
}

// Matched without regard to case, so "HTTPS:" is kept while "file:" is not.
const QRegularExpression &keptScheme()
{
    static const QRegularExpression re(QStringLiteral("^(?:https?|mailto|quillnest):"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Matches texts such as "12", "[3]", "(4)" and "**", but not "1234" or "12a". Each bracket is
// optional by itself, so "[5" matches as well.
const QRegularExpression &noteMarkerText()
{
    static const QRegularExpression re(QStringLiteral("^\\[?\\(?(?:\\d{1,3}|[*†‡§]+)\\)?\\]?$"));
    return re;
}

QString trimmedText(const QString &s) { return s.trimmed(); }

// Takes whole numbers only: 3.0 gives 3, while 3.5 gives nothing instead of being rounded.
std::optional<int> intOf(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    double d = v.toDouble();
    if (d != double(qint64(d)) || d < -2147483648.0 || d > 2147483647.0)
        return std::nullopt;
    return int(d);
}

}  // namespace

bool hasUrlScheme(const QString &target)
{
    return anyScheme().match(target).hasMatch();
}

bool isKeptExternalTarget(const QString &target)
{
    return keptScheme().match(target).hasMatch();
}

QJsonObject BookNav::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("v"), 1);
    QJsonArray tocArray;
    for (const BookTocEntry &e : toc)
        tocArray.append(QJsonObject{{"t", e.title}, {"d", e.depth}, {"s", e.section}, {"o", e.offset}});
    o.insert(QStringLiteral("toc"), tocArray);
    QJsonObject linksObject;
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        QJsonArray arr;
        for (const BookLink &l : it.value()) {
            // Optional members are written only when set, so a link carries either "u" or the pair
            // "s" and "o", and "n" appears only on notes.
            QJsonObject lo{{"a", l.start}, {"b", l.end}};
            if (l.url)
                lo.insert(QStringLiteral("u"), *l.url);
            if (l.section)
                lo.insert(QStringLiteral("s"), *l.section);
            if (l.offset)
                lo.insert(QStringLiteral("o"), *l.offset);
            if (l.isNote)
                lo.insert(QStringLiteral("n"), 1);
            arr.append(lo);
        }
        // JSON object keys are texts, so the section index is written in decimal and parsed back
        // in fromJson().
        linksObject.insert(QString::number(it.key()), arr);
    }
    o.insert(QStringLiteral("links"), linksObject);
    return o;
}

std::optional<BookNav> BookNav::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // A missing version fails as well, since an empty optional is not equal to 1.
    if (intOf(o.value("v")) != 1)
        return std::nullopt;
    BookNav nav;
    const QJsonValue tocValue = o.value("toc");
    if (!tocValue.isUndefined() && !tocValue.isNull()) {
        if (!tocValue.isArray())
            return std::nullopt;
        for (const QJsonValue &ev : tocValue.toArray()) {
            if (!ev.isObject())
                return std::nullopt;
            QJsonObject e = ev.toObject();
            auto d = intOf(e.value("d")), s = intOf(e.value("s")), off = intOf(e.value("o"));
            // One malformed entry rejects the whole navigation rather than leaving a table with
            // gaps.
            if (!e.value("t").isString() || !d || !s || !off)
                return std::nullopt;
            nav.toc.append({e.value("t").toString(), *d, *s, *off});
        }
    }
    const QJsonValue linksValue = o.value("links");
    if (linksValue.isObject()) {
        const QJsonObject lo = linksValue.toObject();
        for (auto it = lo.begin(); it != lo.end(); ++it) {
            bool ok = false;
            int section = it.key().toInt(&ok, 10);
            // A key that is not a number is skipped, whereas a bad value under a numeric key
            // rejects everything.
            if (!ok)
                continue;
            if (!it.value().isArray())
                return std::nullopt;
            QList<BookLink> list;
            for (const QJsonValue &lv : it.value().toArray()) {
                if (!lv.isObject())
                    return std::nullopt;
                QJsonObject l = lv.toObject();
                auto a = intOf(l.value("a")), b = intOf(l.value("b"));
                if (!a || !b)
                    return std::nullopt;
                BookLink link;
                link.start = *a;
                link.end = *b;
                const QJsonValue u = l.value("u");
                // The address decides the kind of link: when "u" is a text, any "s", "o" or "n"
                // beside it is ignored; without it both "s" and "o" are required.
                if (u.isUndefined() || u.isNull()) {
                    auto s = intOf(l.value("s")), off = intOf(l.value("o"));
                    if (!s || !off)
                        return std::nullopt;
                    link.section = s;
                    link.offset = off;
                    link.isNote = intOf(l.value("n")) == 1;
                } else if (u.isString()) {
                    link.url = u.toString();
                } else {
                    return std::nullopt;
                }
                list.append(link);
            }
            nav.links.insert(section, list);
        }
    }
    return nav;
}

std::optional<BookNav> resolveBookNav(const QList<QList<int>> &blockOffsets,
                                      const QList<QList<LocalImportBlock>> &blocks,
                                      const QStringList &sectionTexts, const QStringList &sectionTitles,
                                      const QList<LocalTocEntry> &toc)
{
    struct Place { int section, offset; };
    QHash<QString, Place> anchors;
    QSet<QString> noteIds;
    // The lists run in parallel by section, so only sections present in all three are used. Titles
    // are not counted, as a missing one reads as empty.
    const int sectionCount = int(std::min({blockOffsets.size(), blocks.size(), sectionTexts.size()}));

    // 1. Anchor table: the first occurrence in reading order wins.
    for (int s = 0; s < sectionCount; ++s) {
        const QList<int> &offs = blockOffsets[s];
        const QList<LocalImportBlock> &bl = blocks[s];
        const int textLen = int(sectionTexts[s].size());
        const int n = int(std::min(offs.size(), bl.size()));
        QList<int> effective(n);
        // Walking backwards gives a block without a place (negative offset) the start of the next
        // placed block, or the end of the text. Offsets 0, -1, 40, -1 in a text of 100 become 0,
        // 40, 40, 100.
        int next = textLen;
        for (int j = n - 1; j >= 0; --j) {
            if (offs[j] >= 0)
                next = offs[j];
            effective[j] = next;
        }
        for (int j = 0; j < n; ++j) {
            for (const LocalImportAnchor &a : bl[j].anchors) {
                // In an unplaced block the anchor's own offset means nothing and is dropped. The
                // sum is made in 64 bits and clamped, so each stored place lies within its
                // section's text.
                qint64 place = offs[j] >= 0 ? qint64(offs[j]) + a.offset : effective[j];
                place = std::clamp<qint64>(place, 0, textLen);
                if (!anchors.contains(a.id))
                    anchors.insert(a.id, {s, int(place)});
                // Kept apart from the first-wins rule: if any occurrence of an id is marked as a
                // note, the id counts as one.
                if (a.isNote)
                    noteIds.insert(a.id);
            }
        }
    }

    // 2./3. Table of contents.
    struct Resolved { BookTocEntry entry; int order; };
    QList<Resolved> resolved;
    for (int i = 0; i < toc.size(); ++i) {
        const LocalTocEntry &e = toc[i];
        // Entries are dropped when their target is absent or unknown, or when their title is
        // blank.
        if (!e.target || !anchors.contains(*e.target))
            continue;
        QString title = trimmedText(e.title);
        if (title.isEmpty())
            continue;
        Place p = anchors.value(*e.target);
        resolved.append({{title, e.depth, p.section, p.offset}, i});
    }
    BookNav nav;
    // Sections are filled in only around real entries; if none resolved, the contents stay empty.
    if (!resolved.isEmpty()) {
        // The merge below walks this list once with `k`, so it must be in reading order. Entries
        // at the same place keep their imported order.
        std::stable_sort(resolved.begin(), resolved.end(), [](const Resolved &a, const Resolved &b) {
            if (a.entry.section != b.entry.section)
                return a.entry.section < b.entry.section;
            return a.entry.offset < b.entry.offset;
        });
        QSet<int> startsAtZero;
        for (const Resolved &r : resolved)
            if (r.entry.offset == 0)
                startsAtZero.insert(r.entry.section);
        int depth = 0;
        qsizetype k = 0;
        for (int j = 0; j < sectionCount; ++j) {
            // A section titled after its own first entry (a PDF's text before its first heading) is that entry:
            // a title entry beside it would list the same name twice.
            const bool titledByFirst = k < resolved.size() && resolved[k].entry.section == j
                                       && resolved[k].entry.title == trimmedText(sectionTitles.value(j));
            // A section that no entry opens gets one under its own title, at the depth of the last
            // entry that opened a section. After a depth 1 entry at offset 0 of section 1, an
            // unlisted section 2 is added at depth 1.
            if (!startsAtZero.contains(j) && !titledByFirst)
                nav.toc.append({sectionTitles.value(j), depth, j, 0});
            while (k < resolved.size() && resolved[k].entry.section == j) {
                nav.toc.append(resolved[k].entry);
                // Entries further into a section leave the depth alone, so a subheading does not
                // push later filler entries deeper.
                if (resolved[k].entry.offset == 0)
                    depth = resolved[k].entry.depth;
                ++k;
            }
        }
        for (; k < resolved.size(); ++k)
            nav.toc.append(resolved[k].entry);
    }

    // 4./5. Links.
    for (int s = 0; s < sectionCount; ++s) {
        const QList<int> &offs = blockOffsets[s];
        const QList<LocalImportBlock> &bl = blocks[s];
        const QString &text = sectionTexts[s];
        QList<BookLink> list;
        const int n = int(std::min(offs.size(), bl.size()));
        for (int j = 0; j < n; ++j) {
            // Unlike an anchor, a link needs a real text range, so links in unplaced blocks are
            // dropped.
            if (offs[j] < 0)
                continue;
            for (const LocalImportLink &l : bl[j].links) {
                const qint64 a = qint64(offs[j]) + l.start, b = qint64(offs[j]) + l.end;
                // The range is half open: a block at 40 with a link from 5 to 8 covers 45 up to
                // but not including 48. Empty ranges and those outside the text are dropped.
                if (a < 0 || b > text.size() || a >= b)
                    continue;
                BookLink link;
                link.start = int(a);
                link.end = int(b);
                if (!hasUrlScheme(l.target)) {
                    auto it = anchors.constFind(l.target);
                    if (it == anchors.constEnd())
                        continue;
                    link.section = it->section;
                    link.offset = it->offset;
                    // An explicit mark on the link or its target settles the question before any
                    // guessing.
                    if (l.isNoteRef || noteIds.contains(l.target)) {
                        link.isNote = true;
                    } else if (it->offset == 0) {
                        // A target at the very start of a section is taken for a chapter, even
                        // when the link's text is just a number.
                        link.isNote = false;
                    } else {
                        const QString own = text.mid(a, b - a).trimmed();
                        bool looksLikeNote = noteMarkerText().match(own).hasMatch();
                        if (looksLikeNote) {
                            const QString &target = sectionTexts[it->section];
                            // The offset is above 0 here, which matters because lastIndexOf()
                            // reads a start of -1 as the last character. With line breaks at 99
                            // and 180 and a target at 120, the line runs from 100 to 180; its 80
                            // characters are under 600, so the link is a note.
                            const qsizetype from = target.lastIndexOf(u'\n', it->offset - 1) + 1;
                            qsizetype to = target.indexOf(u'\n', it->offset);
                            if (to < 0)
                                to = target.size();
                            looksLikeNote = (to - from) < 600;
                        }
                        link.isNote = looksLikeNote;
                    }
                } else {
                    // A link with any other scheme is left out, and its words remain plain text.
                    if (!isKeptExternalTarget(l.target))
                        continue;
                    link.url = l.target;
                }
                list.append(link);
            }
        }
        // Sections without links get no key, which lets the final test use isEmpty().
        if (!list.isEmpty()) {
            std::stable_sort(list.begin(), list.end(),
                             [](const BookLink &x, const BookLink &y) { return x.start < y.start; });
            nav.links.insert(s, list);
        }
    }
    if (nav.toc.isEmpty() && nav.links.isEmpty())
        return std::nullopt;
    return nav;
}
