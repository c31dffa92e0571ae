/*
 * Tests how rule lists are stored per novel and how they travel to and from an account. Edits
 * through TermRules write the novel's whole list to one row and push the setting when the user is
 * signed in; TermRuleSetsSetting reads those rows for upload and merges what the server sends. A
 * row without syncedAt is still pending. The fixture puts in a fake clock and a recording sync
 * service, so write times and pushes can be checked exactly, and the tests read the table directly
 * to see what was really stored.
 */
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/term_rule_sets_table.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/setting_sync.h"
#include "features/glossary/data/term_rules_store.h"
#include "features/glossary/data/term_rules_sync.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Counts pushes and keeps the value of the last one.
class RecordingSettingSync final : public SettingSyncService
{
public:
    // The setting is read during the push, so last holds what an upload at that moment would have
    // carried.
    QCoro::Task<> push(const SyncedSetting &setting) override
    {
        ++pushes;
        auto reading = setting.read();
        last = co_await reading;
    }
    // Only the key is noted and nothing is merged; co_return is what makes this body a coroutine.
    QCoro::Task<> sync(const SyncedSetting &setting) override
    {
        ++syncs;
        keys << setting.key();
        co_return;
    }
    int pushes = 0;
    int syncs = 0;
    QStringList keys;
    SettingSyncSnapshot last;
};

// A signed-in account, or a guest for an empty id.
AppAuthState account(const QString &userId)
{
    // An empty id gives a guest, which the tests use as the signed-out state.
    AppAuthState state;
    state.loaded = true;
    state.isGuest = userId.isEmpty();
    state.userId = userId;
    return state;
}

// The scope owns the clock and the sync service; the raw pointers are taken before the move and
// are valid as long as the scope keeps them. Both are registered before the database starts and
// before an account is set, so the tests run with the fakes from the beginning. Each test starts
// signed in as "u1".
struct StoreFixture {
    TempDataDir data;
    ScopedAppScope scope;
    FakeClock *clock = nullptr;
    RecordingSettingSync *sync = nullptr;
    std::optional<DatabaseCloser> closer;

    StoreFixture()
    {
        auto owned = std::make_unique<FakeClock>();
        clock = owned.get();
        scope.scope().set<Clock>(std::move(owned));
        auto recording = std::make_unique<RecordingSettingSync>();
        sync = recording.get();
        scope.scope().set<SettingSyncService>(std::move(recording));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        closer.emplace();
        AccountStateSource::instance().setState(account(QStringLiteral("u1")));
    }
    AppDatabase &db() { return DatabaseService::instance().db(); }
    // Reads the table itself rather than a TermRules object, so a check sees the stored row and
    // not a list held in memory. No row gives nullopt.
    std::optional<TermRuleSetLocal> row(const QString &key)
    {
        const QList<TermRuleSetLocal> rows = runTask(db().run([key](SqlConnection &c) {
            return c.selectRows(TermRuleSetsTable(), "SELECT * FROM term_rule_sets WHERE novel_key = ?", {sqlText(key)});
        }));
        return rows.isEmpty() ? std::nullopt : std::optional<TermRuleSetLocal>(rows.first());
    }
    // Puts a row in place without the store, so no push is counted and the times are the caller's.
    // Without a synced time the column is left unset and the set counts as pending.
    void insert(const QString &key, const QString &json, const QDateTime &updated, std::optional<QDateTime> synced)
    {
        TermRuleSetsCompanion c = TermRuleSetsCompanion::insert(key, updated);
        c.rulesJson = Value<QString>(json);
        if (synced)
            c.syncedAt = Value<QDateTime>(*synced);
        runTask(db().run([c](SqlConnection &conn) { conn.execute(TermRuleSetsTable().insert(c)); }));
    }
    static void waitUntil(const std::function<bool()> &done)
    {
        static_cast<void>(::waitUntil(done));
    }
};

TermRule storedRule(const char *pattern, const char *replacement = "x")
{
    return TermRule{QString::fromUtf8(pattern), QString::fromUtf8(replacement), true, {}};
}

QStringList patterns(const QList<TermRule> &rules)
{
    QStringList out;
    for (const TermRule &r : rules)
        out << r.pattern;
    return out;
}

} // namespace

TEST(TermRulesStore, EditsWriteTheWholeListAndPushOnlyWhenSomethingChanged)
{
    StoreFixture f;
    TermRules rules(f.db(), QStringLiteral("src:n"));
    StoreFixture::waitUntil([&] { return rules.loaded(); });
    EXPECT_TRUE(rules.rules().isEmpty());

    runTask(rules.addRule(storedRule("A")));
    std::optional<TermRuleSetLocal> stored = f.row("src:n");
    // An assertion, since the next lines look inside the optional.
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->syncedAt);
    EXPECT_EQ(f.sync->pushes, 1);
    EXPECT_TRUE(f.sync->last.pending());

    // Guarded edits write nothing and push nothing.
    f.clock->advance(5s);
    // Each call is refused for its own reason: an empty pattern, index 1 in a list of one, a
    // negative index, a move onto itself, a rule that is already enabled, and a batch with no
    // usable rule.
    runTask(rules.addRule(storedRule("")));
    runTask(rules.updateRule(1, storedRule("B")));
    runTask(rules.removeRule(-1));
    runTask(rules.reorderRule(0, 0));
    runTask(rules.toggleRule(0, true));
    runTask(rules.addRules({storedRule("")}));
    // The clock has moved five seconds since the first write, so any further write would show as a
    // later time.
    EXPECT_EQ(f.row("src:n")->updatedAt, stored->updatedAt);
    EXPECT_EQ(f.sync->pushes, 1);

    // Edits started together each see the other's write: none is lost.
    auto first = rules.addRule(storedRule("B"));
    // The second edit starts before the first is awaited. If both worked from the list {A}, the
    // later write would drop the other's rule.
    auto second = rules.addRule(storedRule("C"));
    runTask(std::move(first));
    runTask(std::move(second));
    StoreFixture::waitUntil([&] { return rules.rules().size() == 3; });
    EXPECT_EQ(patterns(rules.rules()), (QStringList{"A", "B", "C"}));
    EXPECT_GT(f.row("src:n")->updatedAt, stored->updatedAt);

    runTask(rules.replaceRules({storedRule("A"), storedRule("B"), storedRule("A", "again"), storedRule("")}));
    // Replacing the list cleans it too: the second A and the empty pattern are gone, and the first
    // A stays.
    EXPECT_EQ(patterns(TermRule::decodeList(f.row("src:n")->rulesJson)), (QStringList{"A", "B"}));
    runTask(rules.replaceRules({}));
    // Clearing the rules keeps the row with an empty array instead of deleting it.
    EXPECT_EQ(f.row("src:n")->rulesJson, QStringLiteral("[]"));

    // A signed-out device keeps its edits to itself.
    AccountStateSource::instance().setState(account(QString()));
    // Counted after the sign-out, so only the edit that follows is measured.
    const int pushes = f.sync->pushes;
    runTask(rules.addRule(storedRule("Z")));
    EXPECT_EQ(f.sync->pushes, pushes);
}

TEST(TermRulesSyncSetting, UploadsTheNewestSetsAndStampsEveryUploadedOne)
{
    StoreFixture f;
    const TermRuleSetsSetting setting(f.db());
    // With no rows there is nothing pending, and the value is an empty object rather than null.
    const SettingSyncSnapshot none = runTask(setting.read());
    EXPECT_FALSE(none.pending());
    EXPECT_EQ(none.value, QJsonValue(QJsonObject()));

    // Stored as local time, while the upload must carry UTC; the check on "updated_at" below
    // depends on that conversion.
    const QDateTime base = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).toLocalTime();
    for (int i = 0; i < 250; ++i)
        f.insert(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')),
                 R"([{"pattern":"a","replacement":"b"},{"pattern":""}])", base.addSecs(i), std::nullopt);
    // The capture has to exist before the read that writes the log line.
    LogCapture log;
    const SettingSyncSnapshot snapshot = runTask(setting.read());
    EXPECT_TRUE(log.contains("[TermRulesSync] 50 novel(s) over the 200 cap stay device-local this push"));
    const QJsonObject value = snapshot.value.toObject();
    EXPECT_EQ(value.size(), 200);
    // Sets n000 to n249 are one second apart and the newest 200 are sent, so n050 is the oldest
    // included and n049 just misses.
    EXPECT_FALSE(value.contains("n049"));
    const QJsonObject newest = value.value("n249").toObject();
    EXPECT_EQ(newest.value("rules").toArray().size(), 1); // the invalid entry is not sent
    // 08:00:00 plus 249 seconds is 08:04:09.
    EXPECT_EQ(newest.value("updated_at").toString(), QStringLiteral("2026-01-01T08:04:09.000Z"));
    EXPECT_TRUE(snapshot.pending());
    EXPECT_EQ(*snapshot.clientUpdatedAt, base.addSecs(249));

    // Stamping with the newest time also reaches n000, one of the 50 over the cap, so the next
    // read finds nothing pending.
    runTask(setting.stampSynced(*snapshot.clientUpdatedAt));
    EXPECT_TRUE(f.row("n000")->syncedAt);
    EXPECT_TRUE(f.row("n249")->syncedAt);
    EXPECT_FALSE(runTask(setting.read()).pending());
}

TEST(TermRulesSyncSetting, MergesTheServerMapSetBySet)
{
    StoreFixture f;
    const TermRuleSetsSetting setting(f.db());
    const QDateTime t = QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC);
    // A day after the sets' own time, so a stamp taken from the wrong argument would be noticed.
    const QDateTime server = t.addDays(1);
    f.insert("same", R"([{"pattern":"s","replacement":"l"}])", t.toLocalTime(), std::nullopt);
    f.insert("older", R"([{"pattern":"o","replacement":"l"}])", t.toLocalTime(), std::nullopt);
    f.insert("newer", R"([{"pattern":"n","replacement":"l"}])", t.toLocalTime(), std::nullopt);
    f.insert("untouched", "[]", t.toLocalTime(), std::nullopt);
    // Each list also holds the number 7, which is not a rule and must be skipped without losing
    // the valid one.
    const auto set = [](const QString &pattern, const QDateTime &time) {
        return QJsonObject{{"rules", QJsonArray{QJsonObject{{"pattern", pattern}, {"replacement", "r"}}, 7}},
                           {"updated_at", time.toString(Qt::ISODateWithMs)}};
    };
    // The local sets all carry time t, so the first three entries cover equal, older by a minute
    // and newer by a minute. "fresh" has no local row, and the last four are malformed and are
    // passed over one by one without stopping the merge.
    const QJsonObject map{
        {"same", set("s2", t)},
        {"older", set("o2", t.addSecs(-60))},
        {"newer", set("n2", t.addSecs(60))},
        {"fresh", set("f", t)},
        {"", set("e", t)},
        {"notObject", 3},
        {"badTime", QJsonObject{{"rules", QJsonArray()}, {"updated_at", "yesterday"}}},
        {"badRules", QJsonObject{{"rules", "x"}, {"updated_at", t.toString(Qt::ISODate)}}},
    };
    LogCapture log;
    runTask(setting.applyRemote(t, server, map));
    // Applied are "newer" and "fresh", acknowledged is "same", and kept is "older".
    EXPECT_TRUE(log.contains("[TermRulesSync] merged server map: 2 applied, 1 acked, 1 local-newer kept"));
    // At equal times the local rules stay and only the stamp is set, to the server's time.
    EXPECT_EQ(patterns(TermRule::decodeList(f.row("same")->rulesJson)), QStringList{"s"});
    EXPECT_EQ(f.row("same")->syncedAt->toUTC(), server);
    EXPECT_EQ(patterns(TermRule::decodeList(f.row("older")->rulesJson)), QStringList{"o"});
    // The local version is newer than the server's, so it stays pending for a later push.
    EXPECT_FALSE(f.row("older")->syncedAt);
    EXPECT_EQ(patterns(TermRule::decodeList(f.row("newer")->rulesJson)), QStringList{"n2"});
    // The row takes the set's own "updated_at", not the time of the merge, so later comparisons
    // use the time of the edit.
    EXPECT_EQ(f.row("newer")->updatedAt.toUTC(), t.addSecs(60));
    EXPECT_EQ(patterns(TermRule::decodeList(f.row("fresh")->rulesJson)), QStringList{"f"});
    EXPECT_FALSE(f.row("badTime"));
    EXPECT_FALSE(f.row("badRules"));
    // A set the server does not mention is not deleted.
    EXPECT_TRUE(f.row("untouched"));

    log.clear();
    runTask(setting.applyRemote(t, server, QJsonArray{1}));
    EXPECT_TRUE(log.contains("[TermRulesSync] server value is not a map — skipping merge"));
}

TEST(TermRulesStore, AWatchedListFollowsWritesMadeElsewhere)
{
    StoreFixture f;
    TermRules rules(f.db(), QStringLiteral("src:n"));
    int changes = 0;
    // Connected before the wait, so the first load is counted too: one change for the load and at
    // least one for the merge.
    QObject::connect(&rules, &TermRules::changed, [&changes] { ++changes; });
    StoreFixture::waitUntil([&] { return rules.loaded(); });
    const QDateTime later = QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC);
    const TermRuleSetsSetting setting(f.db());
    // This write goes through the sync setting and not through the rules object, which must notice
    // it by watching the database.
    runTask(setting.applyRemote(later, later, QJsonObject{{"src:n", QJsonObject{{"rules", QJsonArray{storedRule("Q").toJson()}},
                                                                                {"updated_at", later.toString(Qt::ISODate)}}}}));
    StoreFixture::waitUntil([&] { return !rules.rules().isEmpty(); });
    EXPECT_EQ(patterns(rules.rules()), QStringList{"Q"});
    EXPECT_GE(changes, 2);
    EXPECT_EQ(patterns(runTask(rules.loadedRules(10ms))), QStringList{"Q"});
}

TEST(TermRulesSyncSetting, ASwitchBetweenSignedInUsersSyncsTheRules)
{
    StoreFixture f;
    // Fetching the instance makes sure it exists before the account changes; nothing else here
    // uses it.
    TermRulesSync &sync = TermRulesSync::instance();
    Q_UNUSED(sync);
    AccountStateSource::instance().setState(account(QStringLiteral("u2")));
    StoreFixture::waitUntil([&] { return f.sync->syncs > 0; });
    EXPECT_EQ(f.sync->syncs, 1);
    EXPECT_EQ(f.sync->keys, QStringList{"term-rules"});
    AccountStateSource::instance().setState(account(QStringLiteral("u2"))); // the same user: nothing
    AccountStateSource::instance().setState(account(QString()));             // signed out: nothing
    // Gives a queued reaction to the last two states the chance to run before the count is checked
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.sync->syncs, 1);
}
