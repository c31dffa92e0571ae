// Reading statistics and progression of an account exchanged between its devices: paging, marking what was
// sent, the larger-value merges, when a run happens at all, and what leaving the account removes.

#include "sync_fixture.h"
#include "features/auth/data/cross_device_sync.h"
#include "core/config/preference_store.h"
#include "features/auth/domain/account_state.h"
#include "features/cultivation/domain/cultivation_config.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QUuid>

class CrossDevice : public SyncTest
{
protected:
    CrossDevice()
    {
        api.replace("POST", "/progress/sync", [this](const FakeHttpRequest &) { return FakeHttpReply::json(progressAnswer); });
        api.replace("POST", "/stats/push", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}); });
        api.replace("GET", "/stats/rows", [this](const FakeHttpRequest &) { return FakeHttpReply::json(statsAnswer); });
        putSecret("cross_device_id", deviceId);
    }
    void signIn(const QString &userId = QStringLiteral("user-1"))
    {
        AppAuthState state;
        state.loaded = true;
        state.isGuest = false;
        state.userId = userId;
        AccountStateSource::instance().setState(state);
    }
    void addStat(const QString &device, int day, const QString &novel, int seconds, bool dirty)
    {
        exec("INSERT INTO daily_stats (device_id, day_key, novel_key, chapters_read, seconds_read, words_read, listen_seconds, dirty) "
             "VALUES (?, ?, ?, 1, ?, 100, 0, ?)", {device, sqlInt(day), novel, sqlInt(seconds), sqlBool(dirty)});
    }
    QList<FakeHttpRequest> requestsTo(const QString &path)
    {
        QList<FakeHttpRequest> out;
        for (const FakeHttpRequest &request : api.requests(0))
            if (request.path == path)
                out << request;
        return out;
    }

    const QString deviceId = QStringLiteral("6f1c2f7e-0000-4000-8000-000000000001");
    QJsonObject progressAnswer{{"cursor", "p1"}};
    QJsonObject statsAnswer{{"rows", QJsonArray{}}, {"cursor", "s1"}};
    CrossDeviceSync sync{[this]() -> HttpClient & { return dio(); }, [this]() -> AppDatabase & { return *database; }};
};

TEST_F(CrossDevice, AGuestOrSignedOutStateSendsNothing)
{
    EXPECT_EQ(runTask(sync.run()), std::nullopt);
    AppAuthState guest;
    guest.loaded = true;
    guest.userId = "guest-1";
    AccountStateSource::instance().setState(guest);
    EXPECT_EQ(runTask(sync.run()), std::nullopt);
    EXPECT_EQ(api.totalRequests(), 0);
}

TEST_F(CrossDevice, KnownDevicesAreKeptPerAccountAndTheDescriptorNamesNoLabel)
{
    sync.setKnownDevices({"a"});
    EXPECT_TRUE(sync.knownDevices().isEmpty());
    AppAuthState guest;
    guest.loaded = true;
    guest.userId = "guest-1";
    AccountStateSource::instance().setState(guest);
    sync.setKnownDevices({"b", "a"});
    EXPECT_EQ(sync.knownDevices(), (QSet<QString>{"a", "b"}));
    EXPECT_EQ(AppScope::instance().prefs().getStringList("xdev_known_devices_guest-1"), (QStringList{"b", "a"}));
    signIn("user-2");
    EXPECT_TRUE(sync.knownDevices().isEmpty());
    EXPECT_EQ(CrossDeviceId::info(deviceId), (QJsonObject{{"id", deviceId}, {"platform", "android"}}));
    EXPECT_EQ(CrossDeviceId::info(deviceId, QString("Desk"))["label"].toString(), "Desk");
}

TEST_F(CrossDevice, TheFirstRunRestoresAndPushesTheWholeHistoryInPagesOf2000)
{
    signIn();
    exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
         "INSERT INTO daily_stats (device_id, day_key, novel_key, seconds_read, dirty) SELECT '', 20260101 + i / 100, "
         "'novel-' || (i % 100), 60, 1 FROM n");
    addStat("", 20250101, "old", 5, false);
    // Another device's row, and this device's own row coming back from the service with a larger count.
    statsAnswer = {{"rows", QJsonArray{
                       QJsonObject{{"device_id", "other-device"}, {"day_key", 20260105}, {"novel_key", "n"}, {"seconds", 30}},
                       QJsonObject{{"device_id", deviceId}, {"day_key", 20250101}, {"novel_key", "old"}, {"seconds", 9},
                                   {"chapters", 1}, {"words", 100}}}},
                   {"cursor", "s1"}};
    QSignalSpy revisions(&sync, &CrossDeviceSync::revisionChanged);
    ASSERT_TRUE(runTask(sync.run()));

    const QList<FakeHttpRequest> progress = requestsTo("/progress/sync");
    ASSERT_EQ(progress.size(), 1);
    const QJsonObject sent = progress.first().json().toObject();
    EXPECT_TRUE(sent.value("restore").toBool());
    EXPECT_FALSE(sent.contains("since"));
    EXPECT_EQ(sent.value("device").toObject(), (QJsonObject{{"id", deviceId}, {"platform", "android"}}));
    const QList<FakeHttpRequest> pushes = requestsTo("/stats/push");
    ASSERT_EQ(pushes.size(), 2);
    EXPECT_EQ(pushes.at(0).json().toObject().value("rows").toArray().size(), 2000);
    EXPECT_FALSE(pushes.at(0).json().toObject().value("history_complete").toBool());
    EXPECT_EQ(pushes.at(0).json().toObject().value("rows").toArray().at(0).toObject().value("device_id").toString(), deviceId);
    EXPECT_TRUE(pushes.at(1).json().toObject().value("rows").toArray().isEmpty());
    EXPECT_TRUE(pushes.at(1).json().toObject().value("history_complete").toBool());
    // Pulled on a first run even without combining; merged by the larger value under the right device.
    const QList<FakeHttpRequest> pulls = requestsTo("/stats/rows");
    ASSERT_EQ(pulls.size(), 1);
    EXPECT_EQ(pulls.first().query.queryItemValue("restore"), "true");
    EXPECT_EQ(value("SELECT COUNT(*) FROM daily_stats WHERE dirty = 1"), "0");
    EXPECT_EQ(value("SELECT seconds_read FROM daily_stats WHERE device_id = '' AND novel_key = 'old'"), "9");
    EXPECT_EQ(value("SELECT seconds_read FROM daily_stats WHERE device_id = 'other-device'"), "30");
    EXPECT_EQ(revisions.count(), 1);

    // The next run goes on from the cursors and sends no empty page any more.
    api.clearRequests();
    runTask(sync.run());
    EXPECT_EQ(requestsTo("/progress/sync").first().json().toObject().value("since").toString(), "p1");
    EXPECT_FALSE(requestsTo("/progress/sync").first().json().toObject().value("restore").toBool());
    EXPECT_TRUE(requestsTo("/stats/push").isEmpty());
    EXPECT_TRUE(requestsTo("/stats/rows").isEmpty());

    // Later, a full page of new rows: with the history already complete, the empty page after it is not sent.
    exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
         "INSERT INTO daily_stats (device_id, day_key, novel_key, seconds_read, dirty) SELECT '', 20260301 + i / 100, "
         "'novel-' || (i % 100), 60, 1 FROM n");
    api.clearRequests();
    runTask(sync.run());
    const QList<FakeHttpRequest> later = requestsTo("/stats/push");
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later.at(0).json().toObject().value("rows").toArray().size(), 2000);
    EXPECT_FALSE(later.at(0).json().toObject().value("history_complete").toBool());
    EXPECT_EQ(value("SELECT COUNT(*) FROM daily_stats WHERE dirty = 1"), "0");
}

TEST_F(CrossDevice, PulledRowsKeepTheLargerValuesAndADirtyRowStaysDirtyWhileAhead)
{
    exec("INSERT INTO cultivation_days (device_id, day_key, qualified_words, xp, backfilled, dirty) VALUES "
         "('', 20260101, 500, 50, 0, 1), ('', 20260102, 100, 10, 0, 1)");
    exec("INSERT INTO cultivation_credits (novel_key, idx, credited_words, day_key, dirty) VALUES ('n', 1, 300, 0, 0)");
    const QJsonArray days{QJsonObject{{"device_id", deviceId}, {"day_key", 20260101}, {"xp", 20}, {"qualified_words", 200}},
                          QJsonObject{{"device_id", deviceId}, {"day_key", 20260102}, {"xp", 30}, {"qualified_words", 300}}};
    const QJsonArray credits{QJsonObject{{"novel_key", "n"}, {"idx", 1}, {"credited_words", 200}},
                             QJsonObject{{"novel_key", "n"}, {"idx", 2}, {"credited_words", 50}}};
    const auto applied = runTask(database->run([&](SqlConnection &conn) {
        return std::pair(CrossDeviceStore::applyPulledDays(conn, days, deviceId), CrossDeviceStore::applyPulledCredits(conn, credits));
    }));
    EXPECT_EQ(applied.first, 1);
    EXPECT_EQ(applied.second, 1);
    EXPECT_EQ(value("SELECT group_concat(day_key || ':' || xp || ':' || qualified_words || ':' || backfilled || ':' || dirty, ',') "
                    "FROM (SELECT * FROM cultivation_days ORDER BY day_key)"),
              "20260101:50:500:0:1,20260102:30:300:0:0");
    EXPECT_EQ(value("SELECT group_concat(idx || ':' || credited_words, ',') FROM (SELECT * FROM cultivation_credits ORDER BY idx)"),
              "1:300,2:50");
}

TEST_F(CrossDevice, APulledAnswerWithAWrongTypeAppliesNone)
{
    signIn();
    statsAnswer = {{"rows", QJsonArray{QJsonObject{{"device_id", "other-device"}, {"day_key", 20260105}, {"novel_key", "a"}, {"seconds", 30}},
                                       QJsonObject{{"device_id", "other-device"}, {"day_key", 20260106}, {"novel_key", "b"}, {"seconds", "lots"}}}},
                   {"cursor", "s1"}};
    ASSERT_TRUE(runTask(sync.run()));
    EXPECT_EQ(requestsTo("/stats/rows").size(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM daily_stats WHERE device_id = 'other-device'"), "0");
}

TEST_F(CrossDevice, PlainRunsShareOneAndARunThatCombinesWaitsForItsTurn)
{
    signIn();
    auto first = sync.run();
    auto second = sync.run();
    auto combining = sync.run(true);
    const std::optional<ProgressRemote> firstAnswer = runTask(std::move(first));
    const std::optional<ProgressRemote> secondAnswer = runTask(std::move(second));
    runTask(std::move(combining));
    // Each caller of the shared run gets the whole answer.
    ASSERT_TRUE(firstAnswer && secondAnswer);
    EXPECT_EQ(firstAnswer->cursor, "p1");
    EXPECT_EQ(secondAnswer->cursor, "p1");
    const QList<FakeHttpRequest> progress = requestsTo("/progress/sync");
    ASSERT_EQ(progress.size(), 2);
    EXPECT_FALSE(progress.at(0).json().toObject().value("combine").toBool());
    EXPECT_TRUE(progress.at(1).json().toObject().value("combine").toBool());
}

TEST_F(CrossDevice, AResumeRunsAgainOnlyAfterFifteenMinutes)
{
    signIn();
    runTask(sync.runIfStale());
    EXPECT_EQ(requestsTo("/progress/sync").size(), 1);
    clock->advance(std::chrono::minutes(14));
    runTask(sync.runIfStale());
    EXPECT_EQ(requestsTo("/progress/sync").size(), 1);
    clock->advance(std::chrono::minutes(1));
    runTask(sync.runIfStale());
    EXPECT_EQ(requestsTo("/progress/sync").size(), 2);
}

TEST_F(CrossDevice, AServiceThatTakesTheAccountForAGuestEndsTheRunQuietly)
{
    signIn();
    api.replace("POST", "/progress/sync", [](const FakeHttpRequest &) { return FakeHttpReply::empty(403); });
    api.replace("POST", "/stats/push", [](const FakeHttpRequest &) { return FakeHttpReply::empty(403); });
    EXPECT_EQ(runTask(sync.run()), std::nullopt);
    EXPECT_FALSE(log.contains("[CrossDeviceSync] stats failed"));
    api.replace("POST", "/progress/sync", [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); });
    EXPECT_FALSE(awaitTask(sync.run()).ok());
    EXPECT_EQ(AppScope::instance().prefs().getString("xdev_progress_cursor_user-1"), std::nullopt);
}

TEST_F(CrossDevice, SigningOutKeepsUnpushedRowsAndDeletingTheAccountDropsThemAll)
{
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted);
        exec("DELETE FROM daily_stats");
        addStat("", 20260101, "pushed", 10, false);
        addStat("", 20260102, "unpushed", 10, true);
        exec("INSERT OR REPLACE INTO daily_hour_stats (day_key, hour, seconds) VALUES (20260101, 9, 60)");
        AppScope::instance().prefs().setBool("xdev_restored_user-1", true);
        runTask(sync.forgetAccount(QStringLiteral("user-1"), deleted));
        EXPECT_EQ(value("SELECT IFNULL(group_concat(novel_key), '') FROM daily_stats"), deleted ? "" : "unpushed");
        EXPECT_EQ(value("SELECT COUNT(*) FROM daily_hour_stats"), "0");
        EXPECT_FALSE(AppScope::instance().prefs().containsKey("xdev_restored_user-1"));
    }
}

TEST_F(CrossDevice, LevelsReachedOnlyThroughPulledRowsCountAsCelebrated)
{
    signIn();
    exec("INSERT INTO cultivation_days (device_id, day_key, qualified_words, xp, backfilled, dirty) VALUES ('', 20260101, 0, 2000, 0, 0)");
    exec("INSERT INTO cultivation_state (id, revealed, celebrated_ordinal) VALUES (1, 1, 11)"); // rank 2 level 2, seen
    const auto pull = [this](int from, int to) {
        QJsonArray days;
        for (int day = from; day <= to; ++day)
            days.append(QJsonObject{{"device_id", "tablet"}, {"day_key", day}, {"xp", 2000}, {"qualified_words", 20000}});
        progressAnswer = {{"cursor", "p1"}, {"combined_through", 20260131}, {"other_days", days}};
    };
    const auto ordinal = [](qint64 xp) { return QString::number(Standing::of(xp, CultivationConfig{}).ordinal()); };
    // A restore: everything the other device brought counts as seen.
    pull(20260102, 20260106);
    ASSERT_TRUE(runTask(sync.run()));
    EXPECT_EQ(value("SELECT celebrated_ordinal FROM cultivation_state"), ordinal(12000));
    // A rank-up waiting to be seen here stays waiting; a plain pull over a seen level moves the mark along.
    exec("UPDATE cultivation_state SET celebrated_ordinal = 5");
    pull(20260107, 20260108);
    ASSERT_TRUE(runTask(sync.run()));
    EXPECT_EQ(value("SELECT celebrated_ordinal FROM cultivation_state"), "5");
    exec("UPDATE cultivation_state SET celebrated_ordinal = ?", {ordinal(16000)});
    pull(20260109, 20260110);
    ASSERT_TRUE(runTask(sync.run()));
    EXPECT_EQ(value("SELECT celebrated_ordinal FROM cultivation_state"), ordinal(20000));
    // Combining is progress made elsewhere too: what it brings shows no rank-up here.
    pull(20260111, 20260120);
    ASSERT_TRUE(runTask(sync.run(true, QStringList{})));
    EXPECT_EQ(value("SELECT celebrated_ordinal FROM cultivation_state"), ordinal(40000));
    // A restore marks where the ladder stands as seen even when it brings nothing.
    AppScope::instance().prefs().remove("xdev_restored_user-1");
    exec("UPDATE cultivation_state SET celebrated_ordinal = 3");
    progressAnswer = {{"cursor", "p2"}};
    ASSERT_TRUE(runTask(sync.run()));
    EXPECT_EQ(value("SELECT celebrated_ordinal FROM cultivation_state"), ordinal(40000));
}

// Without a keyring the secure store keeps nothing past the process. The installation's id outlives it all the
// same, so a start after a restart is the same device: its own backup's statistics come home as its own.
TEST_F(CrossDevice, TheIdOutlivesASecureStoreThatKeepsNothing)
{
    awaitTask(AppScope::instance().secureStore().remove("cross_device_id"));
    AppScope::instance().prefs().remove("cross_device_id");
    CrossDeviceId::forgetForTests();
    const QString first = runTask(CrossDeviceId::get());
    EXPECT_EQ(QUuid(first).version(), QUuid::Random);
    EXPECT_EQ(secret("cross_device_id"), first);

    // A new start with a store that forgot everything.
    awaitTask(AppScope::instance().secureStore().remove("cross_device_id"));
    CrossDeviceId::forgetForTests();
    EXPECT_EQ(runTask(CrossDeviceId::get()), first);
    EXPECT_EQ(secret("cross_device_id"), first);

    // A store that does keep its id stays the one that decides.
    putSecret("cross_device_id", deviceId);
    CrossDeviceId::forgetForTests();
    EXPECT_EQ(runTask(CrossDeviceId::get()), deviceId);
    EXPECT_EQ(AppScope::instance().prefs().getString("cross_device_id"), deviceId);
    CrossDeviceId::forgetForTests();
}

namespace {

// A store that answers a moment after it is asked, as a keyring over the session bus does; counts what is
// written.
class LateStore : public SecureStore
{
public:
    LateStore() : SecureStore(Backend::Memory) {}
    int writes = 0;
    // The answer is what the store held when asked.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto reading = SecureStore::read(std::move(key));
        const std::optional<QString> value = co_await reading;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(30));
        co_await pause;
        co_return value;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(30));
        co_await pause;
        auto writing = SecureStore::write(std::move(key), std::move(value));
        co_await writing;
    }
};

} // namespace

// Callers that ask while the first load still waits for the store share that load: one new id, written once.
TEST_F(CrossDevice, CallersAskingWhileTheIdLoadsShareOneNewId)
{
    auto late = std::make_unique<LateStore>();
    LateStore *store = late.get();
    AppScope::instance().set<SecureStore>(std::move(late));
    AppScope::instance().prefs().remove("cross_device_id");
    CrossDeviceId::forgetForTests();
    auto first = CrossDeviceId::get();
    auto second = CrossDeviceId::get();
    const QString a = runTask(first);
    const QString b = runTask(second);
    EXPECT_EQ(QUuid(a).version(), QUuid::Random);
    EXPECT_EQ(a, b);
    EXPECT_EQ(store->writes, 1);
    EXPECT_EQ(secret("cross_device_id"), a);
    EXPECT_EQ(runTask(CrossDeviceId::get()), a);
    CrossDeviceId::forgetForTests();
}

// Once known, the id is this installation's for every caller: runs, the backup and the statistics all ask.
TEST_F(CrossDevice, EveryCallerGetsTheSameIdAndEveryRunSendsIt)
{
    CrossDeviceId::forgetForTests();
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(runTask(CrossDeviceId::get()), deviceId) << call;
    signIn();
    runTask(sync.run());
    runTask(sync.run());
    const QList<FakeHttpRequest> progress = requestsTo("/progress/sync");
    ASSERT_EQ(progress.size(), 2);
    for (const FakeHttpRequest &request : progress)
        EXPECT_EQ(request.json().toObject().value("device").toObject().value("id").toString(), deviceId);
    for (const FakeHttpRequest &request : requestsTo("/stats/push"))
        EXPECT_EQ(request.json().toObject().value("device").toObject().value("id").toString(), deviceId);
    EXPECT_EQ(requestsTo("/stats/rows").value(0).query.queryItemValue("device_id"), deviceId);
}

// A sign-out waits 8 s for the flush and then takes the account's tokens. The run it stopped waiting for sends
// nothing more and stores nothing of the answer that comes late.
TEST_F(CrossDevice, ARunASignOutStoppedWaitingForSendsAndStoresNothingMore)
{
    signIn();
    int progressCalls = 0;
    api.replace("POST", "/progress/sync", [this, &progressCalls](const FakeHttpRequest &) {
        // The first answer comes after the sign-out's wait is over.
        if (++progressCalls == 1)
            clock->advance(std::chrono::seconds(9));
        return FakeHttpReply::json(QJsonObject{{"cursor", progressCalls == 1 ? "late" : "p2"}});
    });
    runTask(sync.flushBeforeSignOut());
    EXPECT_TRUE(log.contains("[CrossDeviceSync] flush before sign-out failed: timed out"));
    // A run that changes what is combined waits for the one left behind to end, then runs on its own.
    runTask(sync.run(true));
    QStringList paths;
    for (const FakeHttpRequest &request : api.requests(0))
        paths << request.path;
    EXPECT_EQ(paths.mid(0, 2), (QStringList{"/progress/sync", "/progress/sync"}));
    EXPECT_FALSE(AppScope::instance().prefs().getString("xdev_progress_cursor_user-1") == QStringLiteral("late"));
}
