/*
 * Draws a random entry from the shelf and packs what is shown of it into one map: the entry's own
 * texts, a ring of twelve covers and the angle to spin that ring by. A draw is an index into the
 * shelf's live entry list. The last pick and the picks of the current cycle are kept as indexes
 * too, so they are dropped as soon as that list differs from the one they were made on. Novels and
 * books build their item on separate paths and then receive the same closing fields.
 */
#include "features/library/presentation/screens/library_shelf_parts.h"
#include "features/library/presentation/screens/library_shelf_controller.h"

#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/sql_value.h"
#include "core/logging/log.h"
#include "core/state/novel_key.h"
#include "core/router/route_table.h"
#include "features/library/data/library_service.h"
#include "features/library/data/translated_titles_watch.h"
#include "features/library/data/distinct_watch.h"
#include "features/library/domain/shelf_facts.h"
#include "features/library/domain/category_rail.h"
#include "features/library/domain/reading_status.h"
#include "features/library/domain/shelf_pick.h"
#include "features/library/domain/shelf_settings.h"
#include "features/library/domain/view_options.h"
#include "features/library/presentation/providers/current_read_watch.h"
#include "features/library/presentation/providers/library_notifier.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"
#include "features/library/presentation/providers/library_shelf_state.h"
#include "features/library/presentation/providers/library_view_mode.h"
#include "features/library/presentation/providers/library_view_options.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "features/library/presentation/providers/library_remote_books.h"
#include "features/library/presentation/providers/library_shelf_books_feed.h"
#include "features/library/presentation/library_rules.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/library/presentation/screens/category_sheets.h"
#include "features/library/presentation/screens/shelf_arrange.h"
#include "features/library/presentation/category_rail_chips.h"
#include "features/library/presentation/screens/shelf_group_sheet.h"
#include "features/library/presentation/screens/sort_filter_sheet.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_format.h"
#include "l10n/gen/keys/desktop.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/palette.h"
#include "l10n/gen/keys/reading.h"
#include "l10n/gen/keys/shelf.h"
#include "shared/utils/novel_utils.h"
#include "shared/utils/source_url.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>

LibraryShelfPick::LibraryShelfPick(LibraryShelfController &shelf)
    : QObject(&shelf)
    , m_shelf(shelf)
{
    // The entries are read through the shelf reference and not copied, so the shelf's change
    // signal is passed straight on as this object's own.
    connect(&shelf, &LibraryShelfController::changed, this, &LibraryShelfPick::changed);
}

// With a single entry there is nothing to draw between. pickRandom() checks the size again for
// itself but not the selection, so a caller that must respect a running selection has to ask here
// first.
bool LibraryShelfPick::available() const
{
    return m_shelf.m_entryKeys.size() >= 2 && !m_shelf.selection()->active();
}

// Starts from the map the shelf builds for this novel; a key inserted here replaces one of the
// same name in it.
QVariantMap LibraryShelfPick::novelItem(const NovelWithProgress &novel) const
{
    QVariantMap item = m_shelf.itemMap(novel);
    const qint64 count = novel.novel.chapterCount;
    // A novel saved at its first chapter counts as not started.
    const bool started = novel.progress && novel.progress->chapterIdx > 0;
    QString line;
    // chapterIdx counts from 0 and the shown number from 1: index 4 of 10 chapters reads as 5 of
    // 10. An index past the end, say 12, is held at 10. The count is tested first because
    // std::clamp needs an upper bound that is not below the lower one.
    if (started && count > 0)
        line = L10n::shelfPickChapterOf(std::clamp<qint64>(novel.progress->chapterIdx + 1, 1, count), count);
    else if (count < 1)
        line = L10n::shelfPickNotStarted();
    else
        line = L10n::shelfPickChaptersNotStarted(count);
    item.insert(QStringLiteral("progressLine"), line);
    item.insert(QStringLiteral("actionLabel"), started ? L10n::shelfPickContinueReading() : L10n::shelfPickStartReading());
    item.insert(QStringLiteral("synopsis"), NovelDisplay::displaySynopsis(novel.novel));
    item.insert(QStringLiteral("zoomTag"), QStringLiteral("novel:") + novel.novel.novelKey);
    return item;
}

// Gives an empty map when fewer than two entries are shown, so the caller has to check for that
// before reading any field.
QVariantMap LibraryShelfPick::pickRandom(bool fresh)
{
    // The pick draws from what the shelf shows: its novels and, on the mixed shelf, the books beside them. A
    // zoom tag names an entry across both kinds.
    const auto tagOf = [](const ShelfEntry &entry) {
        return (entry.isBook() ? QStringLiteral("book:") : QStringLiteral("novel:")) + entry.key();
    };
    QStringList keys;
    for (const ShelfEntry &entry : m_shelf.m_entries)
        keys << tagOf(entry);
    if (keys.size() < 2)
        return {};
    // The lists are compared in order, so re-sorting the shelf restarts the cycle just as adding
    // or removing an entry does. A kept index would otherwise point at a different entry.
    if (fresh || keys != m_pickKeys) { // a new overlay or a new shelf starts a new cycle
        m_pickKeys = keys;
        m_seenPicks.clear();
        m_lastPick.reset();
    }
    const int index = pickNextIndex(int(keys.size()), m_lastPick, *QRandomGenerator::global(), m_seenPicks);
    m_lastPick = index;
    // keys was filled from m_entries in the same order, so one index names the same entry in both
    // lists.
    const ShelfEntry &entry = m_shelf.m_entries.at(index);
    QVariantMap item;
    if (entry.isBook()) {
        item = m_shelf.m_books.pickOf(entry.book());
        item.insert(QStringLiteral("key"), entry.key());
        item.insert(QStringLiteral("book"), true);
    } else {
        item = novelItem(entry.novel());
    }
    // The ring the show spins: twelve covers, the pick's at a random slot, and the angle that brings it front.
    const int targetSlot = QRandomGenerator::global()->bounded(12);
    QVariantList ring;
    // Here slot is an index into the shelf's entries; the place on the ring is the position in the
    // returned list. Twelve places over a shelf of two entries mean that covers repeat.
    for (int slot : ringSlots(int(keys.size()), *QRandomGenerator::global(), index, targetSlot)) {
        const ShelfEntry &member = m_shelf.m_entries.at(slot);
        if (member.isBook()) {
            const QVariantMap card = m_shelf.m_books.cardOf(member.book());
            // A book's card has no cdnCoverUrl in the ring, so whoever draws the covers must
            // accept that the key can be absent.
            ring << QVariantMap{{QStringLiteral("coverUrl"), card.value(QStringLiteral("coverUrl"))},
                                {QStringLiteral("coverPath"), card.value(QStringLiteral("coverPath"))},
                                {QStringLiteral("title"), card.value(QStringLiteral("title"))},
                                {QStringLiteral("author"), card.value(QStringLiteral("author"))}};
            continue;
        }
        const NovelLocal &novel = member.novel().novel;
        ring << QVariantMap{{QStringLiteral("coverUrl"), novel.coverUrl},
                            {QStringLiteral("cdnCoverUrl"), novel.cdnCoverUrl.value_or(QString())},
                            {QStringLiteral("coverPath"), customCoverAbsPathOf(novel, coverStorageAccess()).value_or(QString())},
                            {QStringLiteral("title"), NovelDisplay::displayTitle(novel)},
                            {QStringLiteral("author"), NovelDisplay::displayAuthor(novel)}};
    }
    item.insert(QStringLiteral("ring"), ring);
    // Books get their tag here; for a novel this replaces the one novelItem() put in.
    item.insert(QStringLiteral("zoomTag"), keys.at(index));
    item.insert(QStringLiteral("index"), index);
    item.insert(QStringLiteral("shelfName"), shelfPickShelfName(m_shelf.m_options->selectedCategory(), m_shelf.m_shelfState->categories(),
                                                                L10n::libraryCategoryUncategorized())
                                                 .value_or(QString()));
    item.insert(QStringLiteral("targetSlot"), targetSlot);
    // Twelve slots share the circle at 30 degrees each, and 1080 adds three whole turns: slot 5
    // gives 150 + 1080 = 1230, which comes to rest where 150 would.
    item.insert(QStringLiteral("endAngle"), targetSlot * 30 + 1080);
    return item;
}

void LibraryShelfPick::readBook(const QString &key)
{
    m_shelf.resumeBook(key);
}
