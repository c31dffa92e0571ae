// Whole settings and single reading positions exchanged with the sync service.

#include "sync_fixture.h"
#include "features/auth/data/progress_flusher.h"
#include "features/auth/data/progress_push_throttle.h"
#include "features/auth/data/account_progress_sync.h"
#include "features/auth/data/server_setting_sync.h"
#include "support/wait_until.h"

namespace {

// A setting held in memory, recording what the exchange did to it.
class MemorySetting : public SyncedSetting
{
public:
    // The exchange uses this key both as the last part of the path /settings/tts-filter-rules and
    // as the prefix of its log lines, so the routes and log checks below have to spell it the same
    // way.
    QString key() const override { return QStringLiteral("tts-filter-rules"); }
    bool merges() const override { return merging; }
    QCoro::Task<SettingSyncSnapshot> read() const override
    {
        // A copy: a returned member would be moved from.
        SettingSyncSnapshot copy = snapshot;
        co_return copy;
    }
    // The interface makes this const, so what it leaves behind sits in mutable members. The
    // snapshot is overwritten with the server's time as its synced time, so an applied value no
    // longer counts as pending.
    QCoro::Task<> applyRemote(QDateTime clientTime, QDateTime serverTime, QJsonValue value) const override
    {
        applied << JsonRead::textOf(value);
        snapshot = {value, clientTime, serverTime};
        co_return;
    }
    // Only the stamp is kept and the snapshot stays as it was. A value stamped here is therefore
    // still pending in the snapshot, which lets the push test send it again without setting it up
    // anew.
    QCoro::Task<> stampSynced(QDateTime clientTime) const override
    {
        stamped = clientTime;
        co_return;
    }

    bool merging = false;
    mutable SettingSyncSnapshot snapshot;
    mutable QStringList applied;
    mutable std::optional<QDateTime> stamped;
};

} // namespace

class SettingSync : public SyncTest
{
protected:
    ServerSettingSync settings{[this]() -> HttpClient & { return dio(); }};
    MemorySetting setting;
    QDateTime at(int offset) const { return clock->nowUtc().addSecs(offset); }
};

TEST_F(SettingSync, ThePulledValueWinsUnlessTheLocalOneIsNewerAndDoesNotMerge)
{
    struct Case {
        const char *name;
        // Seconds from the test clock at which the local value was changed; without a value the
        // setting has no local change time at all.
        std::optional<int> localOffset;
        bool merges;
        QJsonObject record;
        QString applied;
        QString logged;
    };
    // The two times differ so that the cases show which one is compared. A local change at 1 is
    // newer than the client time 0 but older than the server time 5, and it is expected to win, so
    // the client time decides.
    const QJsonObject record{{"value", QJsonArray{"server"}}, {"client_updated_at", wire(0)}, {"updated_at", wire(5)}};
    // The last record does hold a value but neither time, and that counts as nothing stored on the
    // server.
    const QList<Case> cases{
        {"never changed here", std::nullopt, false, record, "[\"server\"]", "applying"},
        {"same stamp", 0, false, record, "[\"server\"]", "applying"},
        {"a second newer", 1, false, record, "", "local newer"},
        {"a second newer, merging", 1, true, record, "[\"server\"]", "merging"},
        {"nothing on the server", std::nullopt, false, QJsonObject{{"value", QJsonArray{"x"}}}, "", "server has no value — skip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setting.merging = c.merges;
        setting.applied.clear();
        setting.snapshot = {QJsonArray{"local"}, c.localOffset ? std::optional(at(*c.localOffset)) : std::nullopt, std::nullopt};
        api.replace("GET", "/settings/tts-filter-rules", [r = c.record](const FakeHttpRequest &) { return FakeHttpReply::json(r); });
        runTask(settings.pull(setting));
        EXPECT_EQ(setting.applied.join(','), c.applied);
        EXPECT_TRUE(log.contains("[SettingSync] tts-filter-rules " + QString(c.logged)));
    }
}

TEST_F(SettingSync, APushSendsOnlyAPendingNonEmptyValueAndAFailedOneStaysPending)
{
    // The handler captures both variables by reference, so each step below changes the reply by
    // assigning to them, without registering the route again.
    int status = 200;
    QByteArray answer;
    api.replace("POST", "/settings/tts-filter-rules", [&](const FakeHttpRequest &) {
        return FakeHttpReply::text(answer, status, "application/json");
    });
    // Emptied here: the server's copy is never wiped.
    setting.snapshot = {QJsonArray{}, at(0), std::nullopt};
    runTask(settings.push(setting));
    EXPECT_TRUE(posted("/settings/tts-filter-rules").isEmpty());
    EXPECT_TRUE(log.contains("local value empty — skip push"));
    // Already synced: nothing to send.
    setting.snapshot = {QJsonArray{"a"}, at(0), at(0)};
    // The change time equals the synced time, so the value is not pending even though it is not
    // empty.
    runTask(settings.push(setting));
    EXPECT_TRUE(posted("/settings/tts-filter-rules").isEmpty());

    setting.snapshot = {QJsonArray{"a"}, at(0), std::nullopt};
    // The refused push must leave no stamp. The snapshot stays pending, and the next push sends
    // the same value once more.
    status = 500;
    runTask(settings.push(setting));
    EXPECT_FALSE(setting.stamped);
    EXPECT_TRUE(log.contains("push failed status=500"));

    // The body is still empty here, so there is no record to apply; the setting is stamped with
    // the client time that was sent.
    status = 200;
    runTask(settings.push(setting));
    const QList<QJsonObject> sent = posted("/settings/tts-filter-rules");
    // Both the request answered with 500 and the one answered with 200 are recorded.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(QJsonDocument(sent.last()).toJson(QJsonDocument::Compact),
              QJsonDocument(QJsonObject{{"value", QJsonArray{"a"}}, {"client_updated_at", wire(0)}}).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(setting.stamped);
    EXPECT_EQ(setting.stamped->toString(Qt::ISODateWithMs), wire(0));

    // The stored record answered back is applied with the server's time.
    answer = QJsonDocument(QJsonObject{{"value", QJsonArray{"a"}}, {"client_updated_at", wire(0)}, {"updated_at", wire(3)}}).toJson();
    // Cleared so that the stamp of the previous push cannot be taken for one made by this push,
    // which has to go through applyRemote instead.
    setting.stamped.reset();
    runTask(settings.push(setting));
    EXPECT_FALSE(setting.stamped);
    EXPECT_EQ(setting.snapshot.syncedAt, at(3));
}

TEST_F(SettingSync, AFailedPullStopsTheSyncBeforeAnyPush)
{
    api.replace("GET", "/settings/tts-filter-rules", [](const FakeHttpRequest &) { return FakeHttpReply::empty(500); });
    setting.snapshot = {QJsonArray{"a"}, at(0), std::nullopt};
    // The value is pending and would be sent by a push on its own, so the empty list of posts
    // shows that the failed pull ended the sync.
    EXPECT_FALSE(awaitTask(settings.sync(setting)).ok());
    EXPECT_TRUE(posted("/settings/tts-filter-rules").isEmpty());
    EXPECT_TRUE(log.contains("[SettingSync] tts-filter-rules pull failed status=500"));
}

class ProgressSync : public SyncTest
{
protected:
    AccountProgressSync progress{[this]() -> HttpClient & { return dio(); }, [this]() -> AppDatabase & { return *database; }};
    // The key travels encoded in the path.
    const QString key = QStringLiteral("src:a b/c");
    // The slash inside the key becomes %2F, so the key stays one path segment; left as it is, it
    // would split the path and miss the route.
    const QString path = QStringLiteral("/library/src%3Aa%20b%2Fc/progress");
    // Gives the row as chapter, percent and synced time in seconds from the clock's now:
    // "2|0.25|4" was synced 4 seconds after it. Subtracting from a NULL synced_at gives NULL,
    // which IFNULL turns into "pending".
    QString place() { return value("SELECT chapter_idx || '|' || scroll_percent || '|' || IFNULL(synced_at - ?, 'pending') "
                                   "FROM reading_progress WHERE novel_key = ?", {secs(0), key}); }
};

TEST_F(ProgressSync, APostIsSyncedByItsEchoAndReplacedByAnotherPosition)
{
    QJsonObject answer;
    api.replace("POST", path, [&answer](const FakeHttpRequest &) { return FakeHttpReply::json(answer); });
    // One and a half seconds back, so the time is not a whole number of seconds from the clock's.
    // The row keeps whole seconds only, while the post must carry the milliseconds.
    const QDateTime sent = clock->nowUtc().addMSecs(-1500);
    setPlace(key, 2, 0.25, sqlInt(sent.toSecsSinceEpoch()), sqlNull());

    answer = {{"client_updated_at", sent.toString(Qt::ISODateWithMs)}, {"updated_at", wire(4)}};
    // The answer repeats the client time that was sent, so the server kept this position: the call
    // gives true and the row takes updated_at, 4 seconds ahead, as its synced time.
    EXPECT_TRUE(runTask(progress.postProgress(2, sent, key, 0.25)));
    EXPECT_EQ(place(), "2|0.25|4");
    EXPECT_EQ(posted(path).last(), (QJsonObject{{"chapter_index", 2}, {"scroll_percent", 0.25},
                                                {"client_updated_at", sent.toString(Qt::ISODateWithMs)}}));

    // A different client time means that another position won. It replaces the row and the call
    // gives false. The names are spelled another way here and the percent is text, and both must
    // still be read.
    answer = {{"client_updated_at", wire(30)}, {"updated_at", wire(31)}, {"chapterIdx", 7}, {"scrollPercent", "0.5"}};
    EXPECT_FALSE(runTask(progress.postProgress(2, sent, key, 0.25)));
    EXPECT_EQ(place(), "7|0.5|31");

    // An empty answer confirms nothing: the row stays as it is for the library push.
    setPlace(key, 3, 0.1, secs(40), sqlNull());
    answer = {};
    api.replace("POST", path, [](const FakeHttpRequest &) { return FakeHttpReply::empty(200); });
    EXPECT_TRUE(runTask(progress.postProgress(3, clock->nowUtc().addSecs(40), key, 0.1)));
    EXPECT_EQ(place(), "3|0.1|pending");

    api.clearRequests();
    // Keys that start with "book:" or "local:" have no place on the server: the call succeeds
    // without a request. The requests were cleared first so that the total can be compared with
    // zero.
    EXPECT_TRUE(runTask(progress.postProgress(1, sent, "book:b1", 0.5)));
    EXPECT_TRUE(runTask(progress.postProgress(1, sent, "local:x", 0.5)));
    EXPECT_EQ(api.totalRequests(), 0);
}

TEST_F(ProgressSync, ANewerServerPositionIsWrittenAndOfferedOnlyWhenItDiffers)
{
    QJsonObject answer;
    api.replace("GET", path, [&answer](const FakeHttpRequest &) { return FakeHttpReply::json(answer); });
    setPlace(key, 2, 0.5, secs(-60), secs(-60));

    answer = {{"chapter_index", 2}, {"scroll_percent", 0.51}, {"client_updated_at", wire(0)}, {"updated_at", wire(1)}};
    // The server's time 0 is newer than the local -60, so the row is written. The places are only
    // 0.01 apart, too little to offer the reader a jump.
    EXPECT_EQ(runTask(progress.pullIfNewer(key)), std::nullopt);
    EXPECT_EQ(place(), "2|0.51|1");

    // A percent above 1 is cut to 1.0 both in the offer and in the row.
    answer = {{"chapter_idx", 6}, {"scroll_percent", 1.7}, {"client_updated_at", wire(10)}, {"updated_at", wire(11)}};
    const std::optional<RemoteReadingPosition> offered = runTask(progress.pullIfNewer(key));
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->index, 6);
    EXPECT_EQ(offered->fraction, 1.0);
    EXPECT_EQ(place(), "6|1.0|11");

    // The same position time only confirms the local row.
    setPlace(key, 6, 1.0, secs(10), sqlNull());
    // The server still answers with the client time 10, which the pending row now has too. The row
    // gets its synced time 11 and nothing is offered.
    EXPECT_EQ(runTask(progress.pullIfNewer(key)), std::nullopt);
    EXPECT_EQ(place(), "6|1.0|11");
}

TEST(RemoteReadingPositionTest, APlaceDiffersByAnotherChapterOrTwoHundredthsOfIt)
{
    struct Case {
        int index;
        double fraction;
        bool differs;
    };
    // As doubles, 0.30 - 0.28 comes out just below 0.02, so a bare comparison with 0.02 would miss
    // the first case; the rule has to allow for rounding. A fraction that is not a number never
    // counts as a difference.
    const RemoteReadingPosition remote{2, 0.30, {}};
    for (const Case k : {Case{2, 0.28, true}, Case{2, 0.32, true}, Case{2, 0.31, false}, Case{2, 0.30, false},
                         Case{3, 0.30, true}, Case{2, std::nan(""), false}})
        EXPECT_EQ(remote.differsFrom(k.index, k.fraction), k.differs) << k.index << " " << k.fraction;
}

TEST_F(ProgressSync, AServerWithoutAPositionGetsThePendingLocalOne)
{
    api.replace("GET", path, [](const FakeHttpRequest &) { return FakeHttpReply::empty(404); });
    api.replace("POST", path, [](const FakeHttpRequest &) { return FakeHttpReply::empty(200); });
    // Changed at -5 but last synced at -9, so the row is pending and the 404 makes the pull send
    // it.
    setPlace(key, 4, 0.3, secs(-5), secs(-9));
    EXPECT_EQ(runTask(progress.pullIfNewer(key)), std::nullopt);
    ASSERT_EQ(posted(path).size(), 1);
    EXPECT_EQ(posted(path).first().value("chapter_index").toInt(), 4);

    // With equal times nothing is pending, and the count of posts stays at one.
    setPlace(key, 4, 0.3, secs(-5), secs(-5));
    EXPECT_EQ(runTask(progress.pullIfNewer(key)), std::nullopt);
    EXPECT_EQ(posted(path).size(), 1);

    // Unlike a 404, a 503 does not say that the server has no position: the pull fails and the row
    // keeps its times.
    api.replace("GET", path, [](const FakeHttpRequest &) { return FakeHttpReply::empty(503); });
    EXPECT_FALSE(awaitTask(progress.pullIfNewer(key)).ok());
    EXPECT_EQ(place(), "4|0.3|-5");
}

TEST_F(ProgressSync, AReadersPlaceWaitingWhenItsDatabaseGoesIsDroppedNotWritten)
{
    ProgressFlusher flusher(key, *database, false);
    flusher.onEnterChapter(2);
    flusher.onScroll(2, 0.5);
    // The first write must have reached the table before the database goes, or the waiting place
    // below would not be held back by the throttle.
    spinUntil([&] { return value("SELECT chapter_idx FROM reading_progress WHERE novel_key = ?", {key}) == "2"; });

    // A fresh start replaces the database while the reader stays: its next chapter's dwell and the throttle of
    // the first write end afterwards.
    flusher.onEnterChapter(3);
    // The flusher was built on this database and outlives it, so the write that falls due later
    // has to notice that it is gone.
    database.reset();
    clock->advance(std::chrono::seconds(31));
    spinEventLoop(50);
    settleUntil([&] { return log.contains("[ProgressFlusher] local write skipped: the database is gone"); });
    EXPECT_TRUE(log.contains("[ProgressFlusher] local write skipped: the database is gone"));
}

TEST_F(ProgressSync, AFailedPlaceWriteIsLoggedWithWhereItWasThrown)
{
    // The trigger aborts each insert into the table with a known text, which can then be looked
    // for in the log.
    exec(QStringLiteral("CREATE TRIGGER refuse_place BEFORE INSERT ON reading_progress BEGIN SELECT RAISE(ABORT, 'place refused'); END"));
    ProgressFlusher flusher(key, *database, false);
    flusher.onEnterChapter(2);
    flusher.onScroll(2, 0.5);
    settleUntil([&] { return log.contains("[ProgressFlusher] local write failed: "); });
    const QString all = log.lines().join(QLatin1Char('\n'));
    const QString line = all.mid(all.indexOf(QStringLiteral("[ProgressFlusher] local write failed: ")));
    // The error, a line break, then the stack recorded where it was thrown.
    EXPECT_TRUE(line.contains(QStringLiteral("place refused"))) << line.toStdString();
    const QString after = line.section(QLatin1Char('\n'), 1, 1);
    EXPECT_FALSE(after.trimmed().isEmpty()) << line.toStdString();
    EXPECT_EQ(value("SELECT count(*) FROM reading_progress WHERE novel_key = ?", {key}), "0");
}

TEST(ProgressPushThrottleTest, TheFirstGoesAtOnceTheSameChapterWaitsAMinuteAndTheLatestWaitingOneGoes)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC));
    QStringList sent;
    // The throttle is given pointers and references to the clock and the list, so it is declared
    // after both and destroyed before them.
    ProgressPushThrottle throttle(
        [&sent](ProgressPush push) -> QCoro::Task<bool> {
            sent << QStringLiteral("%1:%2").arg(push.chapterIdx).arg(push.fraction);
            co_return true;
        },
        ProgressPushThrottle::kInterval, &clock);
    const auto offer = [&throttle](int chapter, double fraction) { throttle.offer({"n", chapter, fraction, QDateTime()}); };
    offer(1, 0.1);
    offer(1, 0.2);
    offer(1, 0.3);
    // One second short of the minute: 0.4 takes the place of the waiting 0.3, which had replaced
    // 0.2. Once the minute is full, the offer of 0.5 is sent and 0.4 never is.
    clock.advance(59s);
    offer(1, 0.4);
    EXPECT_EQ(sent, QStringList{"1:0.1"});
    clock.advance(1s);
    offer(1, 0.5);
    // Another chapter goes at once; flush sends what waits, and only once.
    offer(2, 0.0);
    offer(2, 0.25);
    throttle.flush();
    throttle.flush();
    EXPECT_EQ(sent, (QStringList{"1:0.1", "1:0.5", "2:0", "2:0.25"}));
}
