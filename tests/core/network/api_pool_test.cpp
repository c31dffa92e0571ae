/*
 * Checks how the client settles on the base address of its API: parsing the remote server list,
 * drawing an origin by weight, failing over with stored unhealthy marks, following new remote
 * values, and letting a hand-set address replace the pool. The pool tests publish remote values
 * and then call preload, which builds the list and draws the current origin. State lives in shared
 * objects and is mirrored in preferences, so the tests read both: the objects for what holds now,
 * the preferences for what a later run would find.
 */
#include "network_fixture.h"

#include "core/network/api_address.h"
#include "core/network/api_server_pool.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using Pool = NetworkTest;

namespace {
// Already has the final slash that parsed addresses are given, so the expected lists can use it
// unchanged.
const QString kFallback = QStringLiteral("https://api.example.test/");
}

// A list without one usable entry becomes the fallback alone with weight 1. Only some of these
// cases count as malformed and are logged.
TEST(PoolParse, ServerListRules)
{
    LogCapture log;
    struct Case {
        const char *raw;
        QList<ApiServer> expected;
        bool malformed;
    };
    // Weights become whole numbers: 2.9 gives 2, -5 gives 0, and a missing weight or the string
    // "3" gives 1. Addresses are trimmed and given their slash before duplicates are looked for,
    // so the second a.test entry is dropped together with its weight 9. Text that is not JSON and
    // a numeric url are malformed, while a null url, a bare 7 or a "servers" that is no list are
    // passed over without a log line.
    const QList<Case> cases = {
        {"", {{kFallback, 1}}, false},
        {"   ", {{kFallback, 1}}, false},
        {R"({"servers":["https://a.test ",{"url":"https://b.test","weight":3}]})",
         {{"https://a.test/", 1}, {"https://b.test/", 3}}, false},
        {R"(["ftp://x.test/", "   ", 7, {"url": null}])", {{kFallback, 1}}, false},
        {R"([{"url": 42}])", {{kFallback, 1}}, true},
        {"not json", {{kFallback, 1}}, true},
        {R"({"servers": 5})", {{kFallback, 1}}, false},
        {R"(["https://a.test/", {"url":"https://a.test","weight":9}, {"url":"https://c.test/","weight":-5}])",
         {{"https://a.test/", 1}, {"https://c.test/", 0}}, false},
        {R"([{"url":"https://d.test/","weight":2.9}, {"url":"https://e.test/","weight":"3"}])",
         {{"https://d.test/", 2}, {"https://e.test/", 1}}, false},
    };
    for (const Case &c : cases) {
        // The capture spans the whole loop. Without clearing, one malformed case would make the
        // later ones look as if they had logged too.
        log.clear();
        EXPECT_EQ(ApiServerPool::parse(QString::fromUtf8(c.raw), kFallback), c.expected) << c.raw;
        EXPECT_EQ(log.contains("[ApiServerPool] malformed api_servers, falling back to api_base_url: "), c.malformed) << c.raw;
    }
    // With no fallback address either, the result is an empty list, not one entry with an empty
    // address.
    EXPECT_TRUE(ApiServerPool::parse("[]", QString()).isEmpty());
}

TEST_F(Pool, PreloadDrawsByWeightAmongHealthyOrigins)
{
    useRemoteValues({{"api_servers", R"([{"url":"https://a.test/","weight":6},{"url":"https://b.test/","weight":2},{"url":"https://c.test/","weight":2}])"},
                     {"api_base_url", "https://c.test"}});
    ApiServerPool &pool = ApiServerPool::instance();
    // Seeded before preload, because preload makes the first draw. A fixed seed gives the same
    // sequence on each run.
    pool.seedRandom(7);
    pool.preload(prefs());
    EXPECT_TRUE(log.contains("[ApiServerPool] 3 server(s), picked " + pool.current()));
    EXPECT_TRUE(pool.hasAlternatives());

    int firstDrawn = 0;
    const int draws = 5000;
    for (int i = 0; i < draws; ++i) {
        // Preloading again draws again instead of keeping the last pick, which is what lets the
        // loop sample the distribution.
        pool.preload(prefs());
        firstDrawn += pool.current() == "https://a.test/" ? 1 : 0;
    }
    // Weight 6 out of 6 + 2 + 2 gives 0.6. Over 5000 draws the standard deviation is about 0.007,
    // so 0.03 allows more than four of them, while a draw that ignored weights would land near
    // 0.33 and fail.
    EXPECT_NEAR(double(firstDrawn) / draws, 0.6, 0.03);
}

TEST_F(Pool, ZeroWeightIsDrawnOnlyWhenEveryCandidateHasNone)
{
    // The -5 is read as 0, so b.test holds the whole weight and has to win each of the 200 draws.
    useRemoteValues({{"api_servers", R"([{"url":"https://a.test/","weight":-5},{"url":"https://b.test/","weight":1}])"}});
    ApiServerPool &pool = ApiServerPool::instance();
    pool.seedRandom(3);
    for (int i = 0; i < 200; ++i) {
        pool.preload(prefs());
        ASSERT_EQ(pool.current(), "https://b.test/");
    }
    // Once b is marked unhealthy only a (weight 0) is left.
    ASSERT_EQ(pool.failoverFrom("https://b.test/"), std::optional<QString>("https://a.test/"));
}

TEST_F(Pool, FailoverMarksPersistsAndMovesOnce)
{
    useRemoteValues({{"api_servers", R"(["https://a.test/","https://b.test/"])"}});
    ApiServerPool &pool = ApiServerPool::instance();
    pool.preload(prefs());
    // Equal weights can fall either way, so the test reads which origin was drawn and derives the
    // other from it.
    const QString first = pool.current();
    const QString other = first == "https://a.test/" ? "https://b.test/" : "https://a.test/";
    // Attached after preload, so the count below covers only what failover does.
    QSignalSpy changes(&pool, &ApiServerPool::currentChanged);

    // An origin the pool has already left does not move it.
    EXPECT_EQ(pool.failoverFrom(other), std::nullopt);
    // A call that moves nothing stores no mark. A late failure reported for an origin already left
    // therefore changes nothing for the next run.
    EXPECT_FALSE(prefs().containsKey(ApiServerPool::kUnhealthyKey));

    EXPECT_EQ(pool.failoverFrom(first.chopped(1)), std::optional<QString>(other)); // normalised before comparing
    EXPECT_TRUE(log.contains("[ApiServerPool] failover " + first + " → " + other));
    EXPECT_EQ(changes.size(), 1);
    // The marks are a JSON object from origin to the end of its unhealthy period, in UTC
    // milliseconds: the time of the failover plus 300000, five minutes.
    const QJsonObject marks = QJsonDocument::fromJson(prefs().getString(ApiServerPool::kUnhealthyKey)->toUtf8()).object();
    EXPECT_EQ(qint64(marks.value(first).toDouble()), clock->nowUtc().toMSecsSinceEpoch() + 300000);

    // Now every origin but the current one is marked: nothing left.
    EXPECT_EQ(pool.failoverFrom(other), std::nullopt);
    EXPECT_TRUE(log.contains("[ApiServerPool] no healthy origin left — giving up on " + other));
    // Giving up leaves the current origin in place, so there is still an address to send to.
    EXPECT_EQ(pool.current(), other);
}

TEST_F(Pool, UnhealthyMarkLastsThroughItsFullPeriodAndAcrossRuns)
{
    useRemoteValues({{"api_servers", R"(["https://a.test/","https://b.test/"])"}});
    ApiServerPool &pool = ApiServerPool::instance();
    pool.preload(prefs());
    const QString failed = pool.current();
    ASSERT_TRUE(pool.failoverFrom(failed));

    // A restart within the period avoids the failed origin in its first draw.
    for (int i = 0; i < 50; ++i) {
        // A new pool object plays the part of a new run and has to learn of the failure from the
        // stored mark. With equal weights, a pool that ignored the mark would almost certainly
        // draw the failed origin within 50 tries.
        ApiServerPool fresh;
        fresh.preload(prefs());
        ASSERT_NE(fresh.current(), failed);
    }
    clock->advance(std::chrono::milliseconds(300000));
    EXPECT_FALSE(pool.isHealthy(failed)); // exactly at the end: still unhealthy
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(pool.isHealthy(failed));
}

TEST_F(Pool, StoredMarksAreReadAsFarAsTheyCanBe)
{
    useRemoteValues({{"api_servers", R"(["https://a.test/","https://b.test/","https://c.test/"])"}});
    // Every mark but the expired one still runs when the pool starts: what stays healthy was not loaded.
    const qint64 now = clock->nowUtc().toMSecsSinceEpoch();
    // One minute ahead of the test clock, which is not advanced here, so these marks are still
    // running when they are checked.
    const QString later = QString::number(now + 60000);
    struct Case {
        QString stored;
        QStringList unhealthy;
    };
    // Broken text or an array instead of an object yields no marks. A time stored as a string is
    // skipped while the mark beside it still counts. Each arg call fills every place with the
    // lowest marker number, so one call can set the same time twice.
    const QList<Case> cases = {
        {QStringLiteral(R"({"https://a.test/":%1,"https://b.test/":%2})").arg(later).arg(now - 1), {"https://a.test/"}},
        {"{not json", {}},
        {"[" + later + "]", {}},
        {QStringLiteral(R"({"https://a.test/":"%1","https://b.test/":%1})").arg(later), {"https://b.test/"}},
        // Out of the range of times: the load ends there, keeping what came before (members in key order).
        {QStringLiteral(R"({"https://a.test/":%1,"https://b.test/":1e300,"https://c.test/":%1})").arg(later),
         {"https://a.test/"}},
    };
    for (const Case &c : cases) {
        prefs().setString(ApiServerPool::kUnhealthyKey, c.stored);
        // A new pool for each case, so marks read in the case before cannot count.
        ApiServerPool pool;
        pool.preload(prefs());
        for (const QString url : {"https://a.test/", "https://b.test/", "https://c.test/"})
            EXPECT_EQ(pool.isHealthy(url), !c.unhealthy.contains(url)) << c.stored.toStdString() << " " << url.toStdString();
    }
}

TEST_F(Pool, OneOriginNeverFailsOver)
{
    ApiServerPool &pool = ApiServerPool::instance();
    EXPECT_EQ(pool.currentBaseUrl(), RemoteConfigDefaults::kApiBaseUrl); // fallback before preload
    // An empty server list leaves the base address as the only entry, trimmed and given its slash.
    useRemoteValues({{"api_servers", ""}, {"api_base_url", " https://only.test "}});
    pool.preload(prefs());
    EXPECT_EQ(pool.servers(), (QList<ApiServer>{{"https://only.test/", 1}}));
    EXPECT_FALSE(pool.hasAlternatives());
    EXPECT_EQ(pool.failoverFrom("https://only.test/"), std::nullopt);
    // The only origin is not marked either, so the next run does not start with it barred.
    EXPECT_FALSE(prefs().containsKey(ApiServerPool::kUnhealthyKey));
}

TEST_F(Pool, FollowsRemoteConfigurationRevisions)
{
    // The reference is kept so that the test can change the published values while the pool is in
    // use.
    FakeRemoteClient &remote = useRemoteValues({{"api_servers", R"(["https://a.test/"])"}});
    ApiServerPool &pool = ApiServerPool::instance();
    pool.preload(prefs());
    EXPECT_EQ(pool.current(), "https://a.test/");

    // Same list plus a new origin: the current one stays.
    remote.values.insert("api_servers", R"(["https://a.test/","https://b.test/"])");
    // The pool reads the values again on this signal, so the insert has to come before it.
    emit RemoteConfigManager::instance().revisionChanged(1);
    EXPECT_EQ(pool.servers().size(), 2);
    EXPECT_EQ(pool.current(), "https://a.test/");

    // The current origin dropped: re-picked and logged.
    remote.values.insert("api_servers", R"(["https://b.test/"])");
    emit RemoteConfigManager::instance().revisionChanged(2);
    EXPECT_EQ(pool.current(), "https://b.test/");
    EXPECT_TRUE(log.contains("[ApiServerPool] pool changed — re-picked https://b.test/"));
}

using Override = NetworkTest;

TEST_F(Override, PinnedAddressReplacesThePoolUntilCleared)
{
    ApiBaseUrlOverride::preload();
    EXPECT_EQ(ApiBaseUrlOverride::value(), std::nullopt);
    ApiBaseUrlOverride::set("  https://staging.test/api  ");
    // A pinned address is trimmed but, unlike pool origins, gets no final slash.
    EXPECT_EQ(prefs().getString(ApiBaseUrlOverride::kPreferenceKey), std::optional<QString>("https://staging.test/api"));
    EXPECT_EQ(AppConfig::apiBaseUrl(), "https://staging.test/api");

    ApiBaseUrlOverride::clear();
    EXPECT_FALSE(prefs().containsKey(ApiBaseUrlOverride::kPreferenceKey));
    EXPECT_EQ(AppConfig::apiBaseUrl(), ApiServerPool::instance().currentBaseUrl());
}

TEST_F(Override, AnAddressThatIsNotFullHttpIsRefusedWithTheScreensMessage)
{
    // A good address goes in first, so the checks at the end can show that a refused one changes
    // neither the value in use nor the stored one.
    ApiBaseUrlOverride::set("https://kept.test");
    for (const char *bad : {"api.test", "ftp://api.test/", "https://", "javascript:alert(1)", "file:///etc/passwd"}) {
        try {
            ApiBaseUrlOverride::set(bad);
            ADD_FAILURE() << bad;
        } catch (const InvalidApiAddressError &e) {
            EXPECT_STREQ(e.what(), "Enter a full URL like https://api.velmora.app/");
        }
    }
    EXPECT_EQ(ApiBaseUrlOverride::value(), std::optional<QString>("https://kept.test"));
    EXPECT_EQ(prefs().getString(ApiBaseUrlOverride::kPreferenceKey), std::optional<QString>("https://kept.test"));
}

TEST_F(Override, PreloadReadsTheStoredValueOnce)
{
    struct Case {
        QString stored;
        std::optional<QString> expected;
    };
    for (const Case &c : QList<Case>{{"   ", std::nullopt},
                                     {" https://pinned.test ", "https://pinned.test"},
                                     {"gopher://pinned.test", std::nullopt}}) {
        // The stored value is read once per app scope. Without a scope of its own, each later case
        // would still see the value of the first.
        ScopedAppScope inner;
        prefs().setString(ApiBaseUrlOverride::kPreferenceKey, c.stored);
        ApiBaseUrlOverride::preload();
        EXPECT_EQ(ApiBaseUrlOverride::value(), c.expected) << c.stored.toStdString();
        prefs().setString(ApiBaseUrlOverride::kPreferenceKey, "https://later.test");
        // The second preload ignores the changed preference, even where the first one found no
        // usable address.
        ApiBaseUrlOverride::preload();
        EXPECT_EQ(ApiBaseUrlOverride::value(), c.expected);
    }
}

TEST_F(Override, CustomServersNormaliseAddAndRemove)
{
    EXPECT_EQ(CustomApiServers::normalise(" https://x.test/api "), std::optional<QString>("https://x.test/api/"));
    EXPECT_EQ(CustomApiServers::normalise("HTTP://x.test"), std::optional<QString>("HTTP://x.test/"));
    for (const char *bad : {"x.test", "ftp://x.test", "https://", "", "   "})
        EXPECT_EQ(CustomApiServers::normalise(bad), std::nullopt) << bad;

    // The empty string and the number are dropped on reading; the two addresses keep their order.
    prefs().setString(CustomApiServers::kPreferenceKey, R"(["https://a.test/", "", 5, "https://b.test/"])");
    CustomApiServers::preload();
    EXPECT_EQ(CustomApiServers::urls(), QStringList({"https://a.test/", "https://b.test/"}));

    // Adding a listed address still returns its normalised form, but the list stays at two
    // entries.
    EXPECT_EQ(CustomApiServers::add("https://a.test"), std::optional<QString>("https://a.test/"));
    EXPECT_EQ(CustomApiServers::urls().size(), 2);
    EXPECT_EQ(CustomApiServers::add("nope"), std::nullopt);
    EXPECT_EQ(CustomApiServers::add(" https://c.test "), std::optional<QString>("https://c.test/"));
    // Removal normalises as well, so the form without a slash finds the stored entry that has one.
    CustomApiServers::remove("https://a.test");
    EXPECT_EQ(CustomApiServers::urls(), QStringList({"https://b.test/", "https://c.test/"}));
    EXPECT_EQ(prefs().getString(CustomApiServers::kPreferenceKey),
              std::optional<QString>(R"(["https://b.test/","https://c.test/"])"));
}

TEST_F(Override, UnreadableCustomListReadsEmpty)
{
    prefs().setString(CustomApiServers::kPreferenceKey, "{oops");
    CustomApiServers::preload();
    EXPECT_TRUE(CustomApiServers::urls().isEmpty());
}
