/*
 * Decides from pairs of stamps whether a row still has to reach the server, and builds the few
 * partial writes and defaults that go with those decisions. The isPending overloads and
 * isFacetPending pick the stamps of their row and leave the comparison to isPendingStamp. Deleted
 * rows go through tombstoneOf, which both tombstoneState overloads share. Nothing here runs SQL or
 * keeps state: each function works only from its arguments.
 */
#include "core/database/tables/table_rules.h"

namespace {

// The tests build on each other: a row without deletedAt is live whatever its other stamps say,
// and only a deleted row that was synced at some time gets its stamps compared.
template <typename Row>
TombstoneState tombstoneOf(const Row &row)
{
    if (!row.deletedAt)
        return TombstoneState::Live;
    if (!row.syncedAt)
        return TombstoneState::NeverSynced;
    // Equal seconds count as settled: a row changed at 10:00:05.900 and synced at 10:00:05.200 has
    // both stamps in the same second, so its deletion is not sent again.
    if (!row.clientUpdatedAt || row.syncedAt->toSecsSinceEpoch() >= row.clientUpdatedAt->toSecsSinceEpoch())
        return TombstoneState::Settled;
    return TombstoneState::Pending;
}

} // namespace

bool isPendingStamp(const std::optional<QDateTime> &changed, const std::optional<QDateTime> &confirmed)
{
    // An invalid date-time is treated like a missing stamp, here and for the confirmation below.
    if (!changed || !changed->isValid())
        return false;
    if (!confirmed || !confirmed->isValid())
        return true;
    return confirmed->toSecsSinceEpoch() < changed->toSecsSinceEpoch();
}

bool isFacetPending(const NovelLocal &novel, NovelSyncFacet facet)
{
    switch (facet) {
    case NovelSyncFacet::Overrides:
        return isPendingStamp(novel.customUpdatedAt, novel.customSyncedAt);
    case NovelSyncFacet::CustomCover:
        return isPendingStamp(novel.customCoverUpdatedAt, novel.customCoverSyncedAt);
    case NovelSyncFacet::ReadingStatus:
        return isPendingStamp(novel.readingStatusAt, novel.readingStatusSyncedAt);
    case NovelSyncFacet::ShelfPosition:
        return isPendingStamp(novel.shelfPositionAt, novel.shelfPositionSyncedAt);
    }
    // Reached only with a value outside the enumerators; leaving out a default case lets the
    // compiler warn when a new facet is not handled.
    return false;
}

bool isPending(const ReadingProgressLocal &row)
{
    // The key is tested first, so a position under a key that does not sync is never pending,
    // however its stamps stand.
    return isSyncableNovelKey(row.novelKey) && isPendingStamp(row.clientUpdatedAt, row.syncedAt);
}

bool isPending(const LibraryCategoryLocal &row)
{
    return isPendingStamp(row.clientUpdatedAt, row.syncedAt);
}

bool isPending(const NovelCategoryLocal &row)
{
    return isPendingStamp(row.clientUpdatedAt, row.syncedAt);
}

TombstoneState tombstoneState(const LibraryCategoryLocal &row)
{
    return tombstoneOf(row);
}

TombstoneState tombstoneState(const NovelCategoryLocal &row)
{
    return tombstoneOf(row);
}

LibraryCategoriesCompanion categoryTombstone(const QDateTime &stamp)
{
    // Using one stamp for both fields makes the deletion itself the latest change, so a row synced
    // in an earlier second reads as Pending in tombstoneState.
    LibraryCategoriesCompanion companion;
    companion.deletedAt = stamp;
    companion.clientUpdatedAt = stamp;
    return companion;
}

NovelCategoriesCompanion membershipTombstone(const QDateTime &stamp)
{
    NovelCategoriesCompanion companion;
    companion.deletedAt = stamp;
    companion.clientUpdatedAt = stamp;
    return companion;
}

DownloadJobsCompanion serverJobConflictUpdate(const DownloadJobsCompanion &insert)
{
    DownloadJobsCompanion update;
    update.progress = insert.progress;
    update.status = insert.status;
    update.batchId = insert.batchId;
    return update;
}

bool isActiveDownloadStatus(const QString &status)
{
    return status == QLatin1String("queued") || status == QLatin1String("running")
           || status == QLatin1String("needs_client");
}

NotificationPrefsLocal notificationPrefsOrDefaults(const std::optional<NotificationPrefsLocal> &row)
{
    if (row)
        return *row;
    // These defaults exist only in the returned object; no row is written here.
    NotificationPrefsLocal defaults;
    defaults.id = 1;
    defaults.downloadsEnabled = true;
    defaults.readingReminderEnabled = true;
    defaults.readingReminderHour = 20;
    defaults.newChapterEnabled = true;
    defaults.coinAvailableEnabled = true;
    defaults.feedbackUpdatedEnabled = true;
    defaults.communityRepliesEnabled = true;
    defaults.announcementsEnabled = true;
    return defaults;
}
