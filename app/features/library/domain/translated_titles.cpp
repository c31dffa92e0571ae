/*
 * Filters stored title translations down to those that may be shown, then lets a novel's title be
 * looked up among them. Both map builders drop a row at its first failed test and compare its
 * stored hash with aiSourceHash of the current title, so a translation made for an older title
 * falls out.
 */
#include "features/library/domain/translated_titles.h"

#include "shared/utils/novel_utils.h"

#include <QCryptographicHash>

QString aiSourceHash(const QString &text)
{
    const QString collapsed = text.simplified();
    // Without this return, blank text would get the digest of empty input, which looks like a real
    // hash.
    if (collapsed.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(collapsed.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest.left(16));
}

QHash<QString, QString> translatedTitleMap(const QList<TranslatedTitleRow> &rows)
{
    QHash<QString, QString> map;
    for (const TranslatedTitleRow &row : rows) {
        // The novel's own setting wins in both directions: an explicit false hides the translation
        // even when autoTranslate is true.
        const bool on = row.translateMetadata.value_or(row.autoTranslate);
        if (!on)
            continue;
        if (row.customTitle && !row.customTitle->trimmed().isEmpty())
            continue;
        const QString translation = row.translation.trimmed();
        const QString source = row.sourceTitle.trimmed();
        if (translation.isEmpty() || source.isEmpty())
            continue;
        // A row without a stored hash cannot be checked and passes. Whitespace changes alone do
        // not break a match, because aiSourceHash collapses them.
        if (!row.sourceHash.isEmpty() && row.sourceHash != aiSourceHash(source))
            continue;
        map.insert(row.novelKey, translation);
    }
    return map;
}

QHash<int, QString> translatedChapterTitleMap(const QList<TranslatedChapterTitleRow> &rows)
{
    QHash<int, QString> map;
    for (const TranslatedChapterTitleRow &row : rows) {
        // The user's own title is what they chose to read, in whatever language.
        if (row.customTitle && !row.customTitle->trimmed().isEmpty())
            continue;
        if (row.translation.isEmpty() || row.chapterTitle.isEmpty())
            continue;
        // Stored for a title the chapter no longer has.
        if (!row.sourceHash.isEmpty() && row.sourceHash != aiSourceHash(row.chapterTitle))
            continue;
        map.insert(row.chapterIdx, row.translation);
    }
    return map;
}

QString shownNovelTitle(const QHash<QString, QString> &translated, const NovelLocal &novel)
{
    const auto it = translated.constFind(novel.novelKey);
    return it != translated.constEnd() ? *it : NovelDisplay::displayTitle(novel);
}
