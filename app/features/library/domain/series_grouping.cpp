/*
 * Turns novel titles into comparable slugs and uses them to fold several copies of a work into one
 * row. Text is lower-cased, stripped of accents through a table built once, then reduced to ASCII
 * words joined by hyphens. Collapsing first walks the rows to collect groups and reserve one
 * output place per group, then picks a primary for each group of two or more, and last writes the
 * merged rows into the reserved places. Rows without a group key pass through unchanged.
 */
#include "features/library/domain/series_grouping.h"

#include "shared/utils/novel_utils.h"

#include <algorithm>

namespace {

struct FoldGroup {
    const char16_t *units;
    char16_t letter;
};

const FoldGroup kFoldGroups[] = {
    {u"àáảãạăằắẳẵặâầấẩẫậ", u'a'}, {u"èéẻẽẹêềếểễệ", u'e'}, {u"ìíỉĩị", u'i'},
    {u"òóỏõọôồốổỗộơờớởỡợ", u'o'}, {u"ùúủũụưừứửữự", u'u'}, {u"ỳýỷỹỵÿ", u'y'},
    {u"đ", u'd'}, {u"ñ", u'n'}, {u"ç", u'c'}, {u"ß", u's'},
};

QHash<char16_t, char16_t> buildFoldTable()
{
    QHash<char16_t, char16_t> table;
    for (const FoldGroup &group : kFoldGroups) {
        for (const char16_t *p = group.units; *p; ++p)
            table.insert(*p, group.letter);
    }
    return table;
}

const QHash<char16_t, char16_t> &foldTable()
{
    // Built on the first call and shared by later ones; the reference handed out stays valid
    // because the table is static.
    static const QHash<char16_t, char16_t> table = buildFoldTable();
    return table;
}

} // namespace

QString SeriesGrouping::foldAccents(const QString &text)
{
    const auto &table = foldTable();
    QString out = text;
    for (QChar &c : out) {
        const auto it = table.constFind(c.unicode());
        if (it != table.constEnd())
            c = QChar(*it);
    }
    return out;
}

QString SeriesGrouping::titleSlug(const QString &text)
{
    // Lower-casing must come first, since the fold table holds only lower-case letters: "Đ"
    // becomes "đ" and only then "d".
    const QString folded = foldAccents(text.toLower());
    QString out;
    out.reserve(folded.size());
    bool separated = false;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        char32_t cp = folded.at(i).unicode();
        // A surrogate pair is read as one code point and both units are skipped; a lone surrogate
        // falls through and acts as a separator.
        if (QChar::isHighSurrogate(cp) && i + 1 < folded.size() && folded.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(folded.at(i), folded.at(i + 1));
            ++i;
        }
        const bool counts = (cp >= U'a' && cp <= U'z') || (cp >= U'0' && cp <= U'9');
        if (!counts) {
            separated = true;
            continue;
        }
        // The hyphen is written only when another kept character follows, so "Đấu Phá!" gives
        // "dau-pha": the space is turned into a hyphen before "p", while the "!" leaves nothing
        // behind.
        if (separated && !out.isEmpty())
            out.append(u'-');
        separated = false;
        out.append(QChar(char16_t(cp)));
    }
    return out;
}

QString SeriesGrouping::seriesGroupKey(const NovelLocal &novel)
{
    if (!isSyncableNovelKey(novel.novelKey))
        return {};
    const QString slug = titleSlug(NovelDisplay::displayTitle(novel));
    // A title with no Latin letters or digits gives an empty slug, so such novels stay ungrouped
    // instead of all sharing one key. Hyphens count towards the length.
    return slug.size() >= 4 ? slug : QString();
}

bool SeriesGrouping::byMostRecentlyRead(const NovelWithProgress &a, const NovelWithProgress &b)
{
    if (a.novel.lastReadAt != b.novel.lastReadAt)
        return a.novel.lastReadAt > b.novel.lastReadAt;
    if (a.novel.chapterCount != b.novel.chapterCount)
        return a.novel.chapterCount > b.novel.chapterCount;
    return QString::compare(a.novel.novelKey, b.novel.novelKey, Qt::CaseSensitive) < 0;
}

QList<NovelWithProgress> SeriesGrouping::collapseBySeries(const QList<NovelWithProgress> &rows,
                                                          const QHash<QString, QString> &pins)
{
    QList<NovelWithProgress> output;
    QList<QString> rowKeys; // the group key of each output row ("" for none)
    QStringList order;
    QHash<QString, QList<NovelWithProgress>> groups;
    for (const NovelWithProgress &row : rows) {
        const QString key = seriesGroupKey(row.novel);
        if (key.isEmpty()) {
            output.append(row);
            rowKeys.append(QString());
            continue;
        }
        auto it = groups.find(key);
        if (it == groups.end()) {
            // The first copy holds the group's place in the output. Later copies go only into the
            // group, so output and rowKeys must grow together to stay index-aligned.
            groups.insert(key, {row});
            order.append(key);
            output.append(row);
            rowKeys.append(key);
        } else {
            it->append(row);
        }
    }
    if (order.isEmpty())
        return output;

    QHash<QString, NovelWithProgress> collapsed;
    for (const QString &key : order) {
        QList<NovelWithProgress> group = groups.value(key);
        if (group.size() < 2)
            continue;
        std::sort(group.begin(), group.end(), byMostRecentlyRead);
        qsizetype primary = 0;
        const auto pin = pins.constFind(key);
        // A pin that matches no member leaves primary at 0, the front of the sorted group.
        if (pin != pins.constEnd()) {
            for (qsizetype i = 0; i < group.size(); ++i) {
                if (group[i].novel.novelKey == *pin) {
                    primary = i;
                    break;
                }
            }
        }
        // Members are rebuilt with empty member lists, so a merged row nests one level deep, with
        // the other copies in most-recently-read order.
        NovelWithProgress row{group[primary].novel, group[primary].progress, {}};
        for (qsizetype i = 0; i < group.size(); ++i) {
            if (i != primary)
                row.members.append(NovelWithProgress{group[i].novel, group[i].progress, {}});
        }
        collapsed.insert(key, std::move(row));
    }
    if (collapsed.isEmpty())
        return output;
    for (qsizetype i = 0; i < output.size(); ++i) {
        const auto it = collapsed.constFind(rowKeys[i]);
        if (!rowKeys[i].isEmpty() && it != collapsed.constEnd())
            output[i] = *it;
    }
    return output;
}
