/*
 * Turns one grouped shelf entry into the title, cover and rows of a sheet, and keeps track of the
 * series' pinned copy. The entry and its members are held by value, so the sheet's rows are built
 * from that copy and m_pinned. The constructor reads the pin from SeriesPrimaryStore by group key;
 * togglePin changes it here first, then writes it back and tells listeners to regroup.
 */
#include "features/library/presentation/screens/shelf_group_sheet.h"
#include "features/library/presentation/screens/library_shelf_controller.h"

#include "core/logging/log.h"
#include "features/library/data/series_primary_store.h"
#include "features/library/domain/series_grouping.h"
#include "l10n/gen/keys/library.h"
#include "shared/utils/novel_utils.h"
#include "shared/utils/source_url.h"
#include "shared/utils/text_utils.h"

ShelfGroupSheet::ShelfGroupSheet(NovelWithProgress entry, QObject *parent) : ShelfGroupSheet(std::move(entry), QString(), parent) {}

// m_groupKey is computed from m_entry, not from the moved-from parameter, so m_entry has to stay
// declared before it: members are initialised in declaration order.
ShelfGroupSheet::ShelfGroupSheet(NovelWithProgress entry, QString shownTitle, QObject *parent)
    : QObject(parent), m_entry(std::move(entry)), m_shownTitle(std::move(shownTitle)),
      m_groupKey(SeriesGrouping::seriesGroupKey(m_entry.novel))
{
    // Without a group key the store is not read and m_pinned stays empty, which matches no row.
    if (!m_groupKey.isEmpty()) {
        SeriesPrimaryStore::instance().load();
        m_pinned = SeriesPrimaryStore::instance().primaryFor(m_groupKey);
    }
}

QString ShelfGroupSheet::title() const
{
    return m_shownTitle.isEmpty() ? NovelDisplay::displayTitle(m_entry.novel) : m_shownTitle;
}

QVariantMap ShelfGroupSheet::cover() const
{
    const NovelLocal &novel = m_entry.novel;
    return {{QStringLiteral("coverUrl"), novel.coverUrl},
            {QStringLiteral("cdnCoverUrl"), novel.cdnCoverUrl.value_or(QString())},
            // The user's own cover: its file in the cover folder, while it is there.
            {QStringLiteral("coverPath"), customCoverAbsPathOf(novel, coverStorageAccess()).value_or(QString())},
            {QStringLiteral("title"), NovelDisplay::displayTitle(novel)},
            {QStringLiteral("author"), NovelDisplay::displayAuthor(novel)}};
}

QVariantList ShelfGroupSheet::rows() const
{
    QList<const NovelWithProgress *> members{&m_entry};
    for (const NovelWithProgress &member : m_entry.members)
        members << &member;
    QVariantList out;
    for (const NovelWithProgress *member : members) {
        const NovelLocal &novel = member->novel;
        const bool pinned = m_pinned == novel.novelKey;
        // Compared by address, not by key, so only the entry itself is the head. The badge asks
        // for the pin first: a pinned head reads "default", not "here".
        const bool head = member == &m_entry;
        const QString source = sourceNameFromUrl(novel.sourceUrl);
        out << QVariantMap{
            {QStringLiteral("key"), novel.novelKey},
            {QStringLiteral("source"), source.isEmpty() ? novel.novelKey : source},
            {QStringLiteral("host"), source.toLower()},
            {QStringLiteral("age"), shelfCardLastReadAge(*member)},
            {QStringLiteral("badge"), pinned ? QStringLiteral("default") : head ? QStringLiteral("here") : QString()},
            {QStringLiteral("newCount"), novel.newChapterCount},
            {QStringLiteral("chapterText"),
             L10n::libraryCardChapterProgress(member->progress ? member->progress->chapterIdx : 0, novel.chapterCount)},
            {QStringLiteral("pinned"), pinned},
        };
    }
    return out;
}

void ShelfGroupSheet::togglePin(const QString &novelKey)
{
    if (m_groupKey.isEmpty())
        return;
    // With A pinned, toggling B moves the pin to B, and toggling B again clears it. The value is
    // set before changed is emitted, so a listener that reads rows() already sees it.
    m_pinned = m_pinned == novelKey ? std::nullopt : std::optional<QString>(novelKey);
    emit changed();
    try {
        // pinsChanged follows only when the store call did not throw; after a throw this sheet
        // keeps the new badge and the shelf is not told to regroup.
        SeriesPrimaryStore::instance().setPrimary(m_groupKey, m_pinned);
        emit pinsChanged();
    } catch (...) {
        logLine(QStringLiteral("ShelfGroupSheet"),
                QStringLiteral("could not store the pin — ") + describeException(std::current_exception()));
    }
}
