/*
 * Checks the list of blocked users, the form in which it is stored and the body of a report.
 * BlockedUsers is a single shared instance that writes each change to the preferences, so the
 * tests read the result back through a separate BlockedUsersStore. ScopedAppScope surrounds each
 * blocklist test, and the test of the settings count relies on starting with nobody blocked.
 */
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "features/community/moderation/blocked_users.h"
#include "features/community/moderation/community_moderation_wiring.h"
#include "support/temp_data_dir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
struct BlocklistTest : ::testing::Test {
    TempDataDir data;
    ScopedAppScope scope;
    PreferenceStore &prefs = AppScope::instance().prefs();
};

QStringList ids(const BlockedUsersStore::Entries &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.first;
    return out;
}
} // namespace

TEST_F(BlocklistTest, BlocksKeepTheirOrderAndAreNeverDropped)
{
    BlockedUsers &blocked = BlockedUsers::instance();
    QSignalSpy changed(&blocked, &BlockedUsers::changed);
    // Ids that sort differently from the order of blocking, and text the writer must escape.
    for (int i = 600; i > 0; --i)
        blocked.block(QStringLiteral("u%1").arg(i), i == 1 ? QStringLiteral("\"Zoë\"\n\\") : QString());
    // An empty id is ignored and announces nothing: both counts below stay at 600.
    blocked.block(QString(), QStringLiteral("nobody"));
    EXPECT_EQ(blocked.count(), 600);
    EXPECT_EQ(changed.count(), 600);

    blocked.block(QStringLiteral("u600"), QStringLiteral("renamed")); // a block again keeps the place
    // A new store reads the saved text, so this proves what was written and not just what is held
    // in memory.
    const BlockedUsersStore::Entries stored = BlockedUsersStore(prefs).load();
    ASSERT_EQ(stored.size(), 600);
    EXPECT_EQ(stored.first(), qMakePair(QStringLiteral("u600"), QStringLiteral("renamed")));
    EXPECT_EQ(stored.last(), qMakePair(QStringLiteral("u1"), QStringLiteral("\"Zoë\"\n\\")));
    EXPECT_EQ(ids(stored), ids(blocked.entries()));

    blocked.unblock(QStringLiteral("u300"));
    EXPECT_FALSE(blocked.isBlocked(QStringLiteral("u300")));
    EXPECT_TRUE(blocked.isBlocked(QStringLiteral("u299")));
    EXPECT_FALSE(blocked.isBlocked(QString()));
    EXPECT_EQ(BlockedUsersStore(prefs).load().size(), 599);
}

TEST_F(BlocklistTest, UnreadableStoresMeanNobodyBlocked)
{
    // Text that is not a JSON object gives an empty list. Inside an object, entries whose value is
    // not a string are skipped one by one: u1 and u3 go, while u2 and u0 stay in the order of the
    // text, not sorted. The "}" inside u3's string must not end the object early.
    const QList<QPair<QString, QStringList>> cases = {
        {QStringLiteral(R"(["u1","u2"])"), {}},
        {QStringLiteral("not json"), {}},
        {QStringLiteral(R"({"u2":"Bo","u1":7,"u3":{"a":[1,"}"]},"u0":"Al"})"), {QStringLiteral("u2"), QStringLiteral("u0")}},
        {QStringLiteral(" { } "), {}},
    };
    for (const auto &[text, want] : cases) {
        prefs.setString(QLatin1String(BlockedUsersStore::kKey), text);
        EXPECT_EQ(ids(BlockedUsersStore(prefs).load()), want) << text.toStdString();
    }
}

TEST(ReportBody, NotesAreTrimmedOrLeftOut)
{
    // A note of blanks alone leaves the key out of the body altogether; it is not sent as an empty
    // string.
    EXPECT_EQ(ReportsRepository::reportBody(QStringLiteral("   "), QStringLiteral("child_safety"), reportTargetWire(ReportTarget::CommentReply), QStringLiteral("9")),
              (QJsonObject{{"target_type", "comment_reply"}, {"target_id", "9"}, {"reason", "child_safety"}}));
    EXPECT_EQ(ReportsRepository::reportBody(QStringLiteral("  rude  "), QStringLiteral("spam"), reportTargetWire(ReportTarget::LampLine), QStringLiteral("x"))
                  .value("note").toString(),
              QStringLiteral("rude"));
    EXPECT_EQ(reportReasons().size(), 6);
}

TEST_F(BlocklistTest, TheSettingsHubCountsBlockedReaders)
{
    QSignalSpy changed(&BlockedUsers::instance(), &BlockedUsers::changed);
    EXPECT_EQ(communityBlockedReadersCount(), 0);
    BlockedUsers::instance().block(QStringLiteral("u1"), QStringLiteral("Mira"));
    EXPECT_EQ(communityBlockedReadersCount(), 1);
    EXPECT_EQ(changed.count(), 1);
}
