// Pending rules, tombstones and the other table-level rules shared by the writers of these tables.

#include "core/database/tables/generated/app_database_schema.h"
#include "core/database/tables/table_rules.h"
#include "memory_db.h"

#include <gtest/gtest.h>

namespace {

// Turns a null pointer into an unset stamp, so the case tables below can write nullptr for a
// column that is NULL. Text without an offset is read as local time.
std::optional<QDateTime> at(const char *localIso)
{
    if (!localIso)
        return std::nullopt;
    return QDateTime::fromString(QString::fromLatin1(localIso), Qt::ISODate);
}

// Checks the pending rule on bare stamps first, then through the row types that build on it: a
// category, reading progress with its key rule, and a novel with separate stamps per facet.
TEST(TableRules, PendingWhileTheChangeStampIsAheadOfTheConfirmation)
{
    struct Case
    {
        const char *changed;
        const char *confirmed;
        bool pending;
    };
    // The comparison is strict: a change at :05 is pending against a confirmation at :04 but not
    // against one at :05. A missing confirmation counts as earlier than any change, and without a
    // change stamp nothing is pending.
    const QList<Case> cases = {
        {"2026-01-01T10:00:05", "2026-01-01T10:00:04", true},
        {"2026-01-01T10:00:05", "2026-01-01T10:00:05", false},
        {"2026-01-01T10:00:05", "2026-01-01T10:00:06", false},
        {"2026-01-01T10:00:05", nullptr, true},
        {nullptr, "2026-01-01T10:00:05", false},
        {nullptr, nullptr, false},
        // Whole seconds: a confirmation that differs only below the second is not earlier.
        {"2026-01-01T10:00:05.900", "2026-01-01T10:00:05.100", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isPendingStamp(at(c.changed), at(c.confirmed)), c.pending)
            << (c.changed ? c.changed : "null") << " / " << (c.confirmed ? c.confirmed : "null");
        // The row overload has to give the same answer as the bare stamps for each case.
        LibraryCategoryLocal category;
        category.clientUpdatedAt = at(c.changed);
        category.syncedAt = at(c.confirmed);
        EXPECT_EQ(isPending(category), c.pending);
    }

    // The change stamp stays fixed through the loop, so the key alone decides: "rr-1" is pending,
    // while the "local:" and "book:" keys are not, although they carry the same change.
    ReadingProgressLocal progress;
    progress.clientUpdatedAt = at("2026-01-01T10:00:05");
    for (const auto &[key, pending] : QList<QPair<QString, bool>>{{"rr-1", true}, {"local:welcome", false}, {"book:abc", false}}) {
        progress.novelKey = key;
        EXPECT_EQ(isPending(progress), pending) << qPrintable(key);
    }

    // Reading status has a change and no confirmation, shelf position has two equal stamps, and
    // the last two facets have no stamps set here. One pending facet must not make the others
    // pending.
    NovelLocal novel;
    novel.readingStatusAt = at("2026-01-01T10:00:05");
    novel.readingStatus = std::nullopt; // clearing a facet is a change like any other
    novel.shelfPositionAt = at("2026-01-01T10:00:05");
    novel.shelfPositionSyncedAt = at("2026-01-01T10:00:05");
    EXPECT_TRUE(isFacetPending(novel, NovelSyncFacet::ReadingStatus));
    EXPECT_FALSE(isFacetPending(novel, NovelSyncFacet::ShelfPosition));
    EXPECT_FALSE(isFacetPending(novel, NovelSyncFacet::Overrides));
    EXPECT_FALSE(isFacetPending(novel, NovelSyncFacet::CustomCover));
}

TEST(TableRules, TombstoneStatesFollowTheStamps)
{
    struct Case
    {
        const char *deleted;
        const char *changed;
        const char *synced;
        TombstoneState state;
    };
    // A row without `deletedAt` is Live even when its change is unconfirmed. Once deleted, a
    // missing `syncedAt` gives NeverSynced; otherwise the change stamp is compared with it, so :05
    // against :01 is Pending and :05 against :05 is Settled. The last case shows that `deletedAt`
    // takes no part in that comparison: it is later than `syncedAt`, yet without a change stamp
    // the row is Settled.
    const QList<Case> cases = {
        {nullptr, "2026-01-01T10:00:05", nullptr, TombstoneState::Live},
        {"2026-01-01T10:00:05", "2026-01-01T10:00:05", nullptr, TombstoneState::NeverSynced},
        {"2026-01-01T10:00:05", "2026-01-01T10:00:05", "2026-01-01T10:00:01", TombstoneState::Pending},
        {"2026-01-01T10:00:05", "2026-01-01T10:00:05", "2026-01-01T10:00:05", TombstoneState::Settled},
        {"2026-01-01T10:00:05", nullptr, "2026-01-01T10:00:01", TombstoneState::Settled},
    };
    for (const Case &c : cases) {
        NovelCategoryLocal membership;
        membership.deletedAt = at(c.deleted);
        membership.clientUpdatedAt = at(c.changed);
        membership.syncedAt = at(c.synced);
        EXPECT_EQ(tombstoneState(membership), c.state);
        LibraryCategoryLocal category;
        category.deletedAt = membership.deletedAt;
        category.clientUpdatedAt = membership.clientUpdatedAt;
        category.syncedAt = membership.syncedAt;
        EXPECT_EQ(tombstoneState(category), c.state);
    }
}

TEST(TableRules, TombstoningAndRevivingAMembershipKeepsItsOneRow)
{
    const AppDatabaseSchema schema;
    MemoryDb db;
    ASSERT_TRUE(db.run(schema.novelCategories().createTableSql()));
    const NovelCategoriesTable &table = schema.novelCategories();
    const QDateTime created = *at("2026-01-01T10:00:00");
    ASSERT_TRUE(db.run(table.insert(NovelCategoriesCompanion::insert("n", "cat", created).withClientUpdatedAt(created))));
    // Matches on the novel and category pair with no condition on `deletedAt`, so the same filter
    // still finds the row after it has become a tombstone.
    const SqlFilter row = SqlFilter::equals(table.novelKey(), sqlText("n")) && SqlFilter::equals(table.categoryUuid(), sqlText("cat"));

    const QDateTime removed = *at("2026-01-01T10:00:01");
    ASSERT_TRUE(db.run(table.update(membershipTombstone(removed), row)));
    NovelCategoryLocal stored = table.readRow(db.query(QStringLiteral("SELECT * FROM novel_categories")).first());
    EXPECT_EQ(stored.deletedAt, removed);
    EXPECT_EQ(stored.clientUpdatedAt, removed);
    // No step here writes `syncedAt`, hence NeverSynced rather than Pending.
    EXPECT_EQ(tombstoneState(stored), TombstoneState::NeverSynced);

    NovelCategoriesCompanion revive;
    // Assigning nullopt writes NULL, which differs from leaving the field absent: `createdAt` is
    // not assigned here and keeps its stored value.
    revive.deletedAt = std::nullopt;
    revive.clientUpdatedAt = *at("2026-01-01T10:00:02");
    ASSERT_TRUE(db.run(table.update(revive, row)));
    const QList<SqlRow> rows = db.query(QStringLiteral("SELECT * FROM novel_categories"));
    ASSERT_EQ(rows.size(), 1);
    stored = table.readRow(rows.first());
    // The unchanged id and creation time show that the row was updated in place, not removed and
    // added again.
    EXPECT_EQ(stored.id, 1);
    EXPECT_EQ(stored.createdAt, created);
    EXPECT_EQ(tombstoneState(stored), TombstoneState::Live);
    // A second insert of the same pair is refused, so bringing a membership back has to go through
    // an update.
    EXPECT_FALSE(db.run(table.insert(NovelCategoriesCompanion::insert("n", "cat", created))));
}

TEST(TableRules, SmallDomainRules)
{
    for (const char *status : {"queued", "running", "needs_client"})
        EXPECT_TRUE(isActiveDownloadStatus(QString::fromLatin1(status))) << status;
    // "Running" is in this list because the match is case-sensitive; an empty status counts as
    // inactive too.
    for (const char *status : {"done", "failed", "cancelled", "", "Running"})
        EXPECT_FALSE(isActiveDownloadStatus(QString::fromLatin1(status))) << status;

    const NotificationPrefsLocal defaults = notificationPrefsOrDefaults(std::nullopt);
    EXPECT_EQ(defaults.readingReminderHour, 20);
    EXPECT_TRUE(defaults.downloadsEnabled && defaults.readingReminderEnabled && defaults.newChapterEnabled
                && defaults.coinAvailableEnabled && defaults.feedbackUpdatedEnabled
                && defaults.communityRepliesEnabled && defaults.announcementsEnabled);
    // One field is moved away from its default, so the comparison would fail if stored preferences
    // were replaced by the defaults.
    NotificationPrefsLocal stored = defaults;
    stored.newChapterEnabled = false;
    EXPECT_EQ(notificationPrefsOrDefaults(stored), stored);

    const DownloadJobsCompanion insert = DownloadJobsCompanion::insert("j", "n", 0, 9).withProgress(3).withStatus(QStringLiteral("running"));
    // Progress 3 and status "running" carry over from the insert, while the fields checked as
    // absent stay out of the update, leaving those columns of an existing job as they are.
    const DownloadJobsCompanion update = serverJobConflictUpdate(insert);
    EXPECT_EQ(update.progress, insert.progress);
    EXPECT_EQ(update.status, insert.status);
    EXPECT_TRUE(update.batchId.isAbsent());
    EXPECT_TRUE(update.jobId.isAbsent());
    EXPECT_TRUE(update.chEnd.isAbsent());
}

} // namespace
