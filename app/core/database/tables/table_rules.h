#pragma once

// Table-level rules that several features share: which rows wait for the server, tombstones, and the conflict
// rules of particular writers. The SQL of the tables themselves is generated (generated/).

#include "core/database/tables/generated/download_jobs_table.h"
#include "core/database/tables/generated/library_categories_table.h"
#include "core/database/tables/generated/notification_prefs_table.h"
#include "core/database/tables/generated/novel_categories_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/generated/reading_progress_table.h"

#include "core/state/novel_key.h"

#include <QDateTime>
#include <optional>

// A change waits for the server while its change stamp is set and its confirmation stamp is null or earlier,
// compared in whole seconds (the stored precision).
bool isPendingStamp(const std::optional<QDateTime> &changed, const std::optional<QDateTime> &confirmed);

// The four parts of a novel that sync separately, each with its change and confirmation stamp.
enum class NovelSyncFacet { Overrides, CustomCover, ReadingStatus, ShelfPosition };
bool isFacetPending(const NovelLocal &novel, NovelSyncFacet facet);

// A reading position waits for upload only for a synced novel key with a pending stamp.
bool isPending(const ReadingProgressLocal &row);
bool isPending(const LibraryCategoryLocal &row);
bool isPending(const NovelCategoryLocal &row);

// Categories and memberships are deleted as tombstones (deleted_at set) until the server has seen the deletion.
enum class TombstoneState {
    Live,        // deleted_at NULL
    NeverSynced, // deleted, the server never had the row: deleted without being sent
    Pending,     // deleted after the server had the row: sent as a deletion
    Settled,     // the server has the deletion (or the row carries no change stamp): deleted for good
};
TombstoneState tombstoneState(const LibraryCategoryLocal &row);
TombstoneState tombstoneState(const NovelCategoryLocal &row);
// The update that turns a row into a tombstone: deleted_at and client_updated_at both the given stamp.
LibraryCategoriesCompanion categoryTombstone(const QDateTime &stamp);
NovelCategoriesCompanion membershipTombstone(const QDateTime &stamp);

// A job the service reports again keeps its row: on a conflicting job_id only progress, status and batch_id
// of the insert are written.
DownloadJobsCompanion serverJobConflictUpdate(const DownloadJobsCompanion &insert);
// "queued", "running" and "needs_client" count as active downloads and are taken up again at start.
bool isActiveDownloadStatus(const QString &status);

// Readers treat a missing preferences row as every switch on and the reminder hour 20.
NotificationPrefsLocal notificationPrefsOrDefaults(const std::optional<NotificationPrefsLocal> &row);
