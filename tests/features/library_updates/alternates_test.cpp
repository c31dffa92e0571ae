/*
 * Runs the service that fetches and refreshes a novel's alternate sources, and the one that
 * switches to such a source, against a fake API server, a clock moved by hand and a real SQL
 * database. A test first sets the replies for the paths it needs, then runs a service task to its
 * end with runTask. It then checks the returned value together with the side effects: how many
 * requests went out, which rows were written and what was logged. The request counts matter as
 * much as the values, since they show whether an answer came from the cache or from the server.
 */
#include "updates_fixture.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_value.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/library_updates/alternates_service.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AlternatesTest : public UpdatesFixture
{
protected:
    // Counts by path alone. The method is not looked at, and the query is held apart from the
    // path, so "?limit=20" does not hinder a match.
    int asked(const QString &path) const
    {
        int n = 0;
        for (const FakeHttpRequest &request : m_api.requests(0))
            n += request.path == path ? 1 : 0;
        return n;
    }
    void answer(const QString &path, FakeHttpReply reply)
    {
        // The reply is captured by value because the handler is kept and called after this
        // function has returned, possibly more than once.
        m_api.on("GET", path, [reply](const FakeHttpRequest &) { return reply; });
    }
    void addNovel(const QString &key, int chapters)
    {
        exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) VALUES (?, 'T', 'A', ?, 0, 0)",
             {key, qint64(chapters)});
    }

    // Each test gets a new fixture and with it a new service, so no answer kept by one test
    // reaches the next.
    AlternatesService m_service;
};

TEST_F(AlternatesTest, AnswersAreReadKeptTenMinutesAndFiltered)
{
    // Five entries go in and two come out: the string, the novel's own key "n" and the empty key
    // are dropped. In the first entry the key is trimmed, 12.9 becomes 12, an empty status reads
    // as "ongoing", a blank display name leaves the host as label, and "yes" is not the boolean
    // true, so the row is not stale.
    answer("/novels/n/alternates",
           FakeHttpReply::json(QJsonObject{
               {"work_id", "w1"},
               {"alternates",
                QJsonArray{QJsonObject{{"novel_key", " a "}, {"host", "site.example"}, {"chapter_count", 12.9},
                                       {"status", ""}, {"display_name", "  "}, {"stale", "yes"},
                                       {"last_checked", "2026-01-10T08:00:00Z"}},
                           "not an object", QJsonObject{{"novel_key", "n"}}, QJsonObject{{"novel_key", ""}},
                           QJsonObject{{"novel_key", "b"}, {"display_name", "Mirror"}, {"stale", true},
                                       {"source_status", "broken"}}}}}));
    const NovelAlternates first = runTask(m_service.fetch("n"));
    EXPECT_EQ(first.workId, QString("w1"));
    ASSERT_EQ(first.alternates.size(), 2);
    const NovelAlternate a = first.alternates.at(0);
    EXPECT_EQ(a.novelKey, "a");
    EXPECT_EQ(a.chapterCount, 12);
    EXPECT_EQ(a.status, "ongoing");
    EXPECT_FALSE(a.displayName);
    EXPECT_EQ(a.label(), "site.example");
    EXPECT_FALSE(a.stale);
    ASSERT_TRUE(a.lastChecked);
    EXPECT_EQ(a.lastChecked->toUTC(), QDateTime(QDate(2026, 1, 10), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(first.alternates.at(1).label(), "Mirror");
    EXPECT_TRUE(first.alternates.at(1).isBroken());
    EXPECT_TRUE(m_api.requests(0).first().query.hasQueryItem("limit"));
    EXPECT_EQ(m_api.requests(0).first().query.queryItemValue("limit"), "20");

    // Nine minutes after the first fetch the kept answer still serves. Two more make eleven, past
    // the limit of ten, and the server is asked a second time.
    clock().advance(std::chrono::minutes(9));
    runTask(m_service.fetch("n"));
    EXPECT_EQ(asked("/novels/n/alternates"), 1);
    clock().advance(std::chrono::minutes(2));
    runTask(m_service.fetch("n"));
    EXPECT_EQ(asked("/novels/n/alternates"), 2);

    // Keys the service does not sync ask nothing.
    EXPECT_TRUE(runTask(m_service.fetch("book:x")).alternates.isEmpty());
    EXPECT_TRUE(runTask(m_service.fetch("local:x")).alternates.isEmpty());
    EXPECT_TRUE(runTask(m_service.fetch("")).alternates.isEmpty());
    EXPECT_EQ(m_api.totalRequests(), 2);
}

TEST_F(AlternatesTest, NotFoundIsKeptEmptyAndOtherFailuresPassOn)
{
    answer("/novels/gone/alternates", FakeHttpReply::json(QJsonObject{{"detail", "no"}}, 404));
    answer("/novels/down/alternates", FakeHttpReply::json(QJsonObject{{"detail", "no"}}, 500));
    // An entry with a number as its host and no novel_key fails the whole fetch, unlike the string
    // entry in the test above, which is just left out.
    answer("/novels/odd/alternates", FakeHttpReply::json(QJsonObject{{"alternates", QJsonArray{QJsonObject{{"host", 3}}}}}));
    LogCapture log;
    EXPECT_TRUE(runTask(m_service.fetch("gone")).alternates.isEmpty());
    runTask(m_service.fetch("gone"));
    // The second fetch was served by the empty answer kept from the first, so a 404 is not asked
    // for again.
    EXPECT_EQ(asked("/novels/gone/alternates"), 1);
    EXPECT_TRUE(log.contains("[AlternatesService] gone → 404, treating as empty"));
    EXPECT_THROW(runTask(m_service.fetch("down")), std::exception);
    EXPECT_TRUE(log.contains("[AlternatesService] down failed — 500"));
    EXPECT_THROW(runTask(m_service.fetch("odd")), std::exception);
}

TEST_F(AlternatesTest, StaleRowsAreRefreshedThroughTheBatchedCheck)
{
    auto alt = [](const QString &key, int count, bool stale) {
        NovelAlternate a;
        a.novelKey = key;
        a.chapterCount = count;
        a.stale = stale;
        a.coverUrl = QStringLiteral("old.jpg");
        return a;
    };
    // One row for each outcome: "p" gets a pending result, "z" a count of 0, "f" a usable count,
    // and "ok" is not stale and must not be sent.
    const NovelAlternates current{QString("w"), {alt("p", 10, true), alt("z", 10, true), alt("f", 10, true), alt("ok", 5, false)}};
    QJsonArray sent;
    QByteArray sentText;
    // The handler writes into the two locals by reference, which works because runTask finishes
    // the request while they are still in scope.
    m_api.on("POST", "/novels/check-updates", [&sent, &sentText](const FakeHttpRequest &request) {
        sent = request.json().toObject().value("novels").toArray();
        sentText = request.body;
        return FakeHttpReply::json(QJsonObject{
            {"results", QJsonArray{QJsonObject{{"novel_key", "p"}, {"pending", true}, {"chapter_count", 99}},
                                   QJsonObject{{"novel_key", "z"}, {"chapter_count", 0}},
                                   QJsonObject{{"novel_key", "f"}, {"chapter_count", 57}, {"cover_url", ""}}}}});
    });
    const NovelAlternates refreshed = runTask(m_service.refreshStale("n", current));
    EXPECT_EQ(sent.size(), 3);
    // The stale rows in their order, each key first, as the sweep writes them.
    EXPECT_TRUE(sentText.startsWith("{\"novels\":[{\"novel_key\":\"p\",\"known_chapter_count\":10},{\"novel_key\":\"z\","))
        << sentText.toStdString();
    // A pending result is ignored even though it carries a count of 99, and so is a count of 0.
    // Both rows stay exactly as they were, still marked stale.
    EXPECT_EQ(refreshed.alternates.at(0), current.alternates.at(0));
    EXPECT_EQ(refreshed.alternates.at(1), current.alternates.at(1));
    const NovelAlternate fresh = refreshed.alternates.at(2);
    EXPECT_EQ(fresh.chapterCount, 57);
    EXPECT_FALSE(fresh.stale);
    // Equality holds exactly because the fake clock stands still unless a test advances it.
    EXPECT_EQ(fresh.lastChecked, clock().now());
    // The empty cover_url in the result does not wipe the cover already known.
    EXPECT_EQ(fresh.coverUrl, QString("old.jpg"));
    // The refreshed answer is what the next fetch within ten minutes gives.
    EXPECT_EQ(runTask(m_service.fetch("n")), refreshed);
    // This test never fetched "n" before, so the answer can only have been stored by refreshStale
    // itself.
    EXPECT_EQ(asked("/novels/n/alternates"), 0);

    // Nothing stale: nothing sent.
    const int before = m_api.totalRequests();
    const NovelAlternates calm{std::nullopt, {alt("ok", 5, false)}};
    EXPECT_EQ(runTask(m_service.refreshStale("m", calm)), calm);
    EXPECT_EQ(m_api.totalRequests(), before);
}

TEST_F(AlternatesTest, SwitchingAddsTheSourceAndSeedsItsPlace)
{
    NovelAlternate inLibrary;
    inLibrary.novelKey = "there";
    addNovel("there", 200);
    // Index 250 lies beyond the 200 chapters of "there", so the place is set to the last one, 199,
    // as the query below shows. A source already in the library needs no request.
    EXPECT_EQ(runTask(AlternateSwitchService::instance().switchTo(inLibrary, 250, "cur", false)), "there");
    EXPECT_EQ(m_api.totalRequests(), 0);
    EXPECT_EQ(one("SELECT chapter_idx || '/' || scroll_percent FROM reading_progress WHERE novel_key = 'there'"), "199/0.0");
    // An existing place stays, whatever the index.
    runTask(AlternateSwitchService::instance().switchTo(inLibrary, 5, "cur", false));
    EXPECT_EQ(one("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'there'"), "199");

    addNovel("empty", 0);
    // With a chapter count of 0 there is no last chapter to limit the index to, so 37 comes back
    // unchanged.
    EXPECT_EQ(runTask(AlternateSwitchService::seedProgress("empty", 37, 0)), 37);
    addNovel("first", 9);
    NovelAlternate first;
    first.novelKey = "first";
    // Neither index 0 nor a missing index stores a place, so no row is written for "first".
    runTask(AlternateSwitchService::instance().switchTo(first, 0, "cur", false));
    runTask(AlternateSwitchService::instance().switchTo(first, std::nullopt, "cur", false));
    EXPECT_EQ(one("SELECT COUNT(*) FROM reading_progress WHERE novel_key = 'first'"), "0");
}

TEST_F(AlternatesTest, ANewSourceIsResolvedAndAChapterListFailureOnlyLogs)
{
    answer("/novels/new", FakeHttpReply::json(QJsonObject{{"novel_key", "new"}, {"title", "New"}, {"author", "A"},
                                                          {"chapter_count", 40}, {"source_url", "https://x.example/n"}}));
    // The novel itself can be read, only its chapter list fails. The switch must still return the
    // key and store both the novel and the place.
    answer("/novels/new/chapters", FakeHttpReply::json(QJsonObject{{"detail", "down"}}, 503));
    NovelAlternate fresh;
    fresh.novelKey = "new";
    LogCapture log;
    EXPECT_EQ(runTask(AlternateSwitchService::instance().switchTo(fresh, 12, "cur", false)), "new");
    EXPECT_EQ(one("SELECT chapter_count FROM novels WHERE novel_key = 'new'"), "40");
    // 12 is within the 40 chapters and is kept as it is.
    EXPECT_EQ(one("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'new'"), "12");
    // The chapter list may still be loading when switchTo has ended, so the log line can arrive
    // later and is waited for.
    settleUntil([&] { return log.contains("[AlternateSwitch] chapter fetch failed for new"); });
    EXPECT_TRUE(log.contains("[AlternateSwitch] chapter fetch failed for new"));

    NovelAlternate missing;
    missing.novelKey = "missing";
    // No reply is set for this novel, so it cannot be resolved: the switch throws and leaves no
    // row behind in the library.
    EXPECT_THROW(runTask(AlternateSwitchService::instance().switchTo(missing, 3, "cur", false)), std::exception);
    EXPECT_EQ(one("SELECT COUNT(*) FROM novels WHERE novel_key = 'missing'"), "0");
}

} // namespace
