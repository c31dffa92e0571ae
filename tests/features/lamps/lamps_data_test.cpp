// The lamp service's answers, the lighting request, the lamp preferences and day flags, and today's reading.
#include "core/config/preference_store.h"
#include "core/network/http_client.h"
#include "core/network/http_types.h"
#include "features/auth/domain/account_state.h"
#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/data/lamps_repository.h"
#include "features/lamps/presentation/providers/lamps_providers.h"
#include "features/stats/domain/stats_history.h"
#include "features/stats/data/stats_repository.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Malformed text gives a null document, and its object() is empty, so a typo in a literal is not
// reported: it acts just like {} and the test then sees the defaults.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

LampCounts counts(std::initializer_list<QPair<QString, qint64>> list) { return LampCounts(list); }
} // namespace

TEST(LampsSnapshotTest, EmptyAnswerAndDefaults)
{
    // An empty object is a valid answer: counts fall back to zero and the lists to empty, but the
    // window falls back to 24.
    const LampsSnapshot s = LampsSnapshot::fromJson({});
    EXPECT_EQ(s.total, 0);
    EXPECT_TRUE(s.countries.isEmpty() && s.readers.isEmpty() && s.nightstand.isEmpty());
    EXPECT_EQ(s.windowHours, 24);
    EXPECT_FALSE(s.mine.has_value());
    // The fallback depends on the value being absent, not on it being falsy. An explicit 0 is
    // kept, while null counts as absent and gives 24.
    EXPECT_EQ(LampsSnapshot::fromJson(json(R"({"window_hours": 0})")).windowHours, 0);
    EXPECT_EQ(LampsSnapshot::fromJson(json(R"({"window_hours": null})")).windowHours, 24);
    // Fractions are cut off, not rounded: 3.9 becomes 3.
    EXPECT_EQ(LampsSnapshot::fromJson(json(R"({"total": 3.9})")).total, 3);
    EXPECT_FALSE(LampsSnapshot::fromJson(json(R"({"mine": null})")).mine);
    // A "mine" that is not an object reads as no lamp instead of throwing, unlike the wrongly
    // typed fields in the next test.
    EXPECT_FALSE(LampsSnapshot::fromJson(json(R"({"mine": [1]})")).mine);
}

TEST(LampsSnapshotTest, WrongTypesFailWhole)
{
    // One bad field rejects the whole snapshot, however deep it sits. A number in quotes is not
    // converted, so "3.9" throws although a plain 3.9 is accepted. The literal is streamed into
    // the failure message to tell which case broke.
    for (const char *bad : {R"({"total": "3.9"})", R"({"countries": {"DE": "2"}})", R"({"nightstand": [3]})",
                            R"({"mine": {"country_lamps": "1"}})", R"({"countries": []})"})
        EXPECT_THROW(LampsSnapshot::fromJson(json(bad)), StatsWireError) << bad;
}

TEST(LampsSnapshotTest, CountriesUpperCasedAndMerged)
{
    // The two spellings of DE end as 5, not 7: the later count replaces the earlier one and is not
    // added to it. A null count for a country reads as 0.
    const LampsSnapshot s = LampsSnapshot::fromJson(json(R"({"countries": {"DE": 2, "de": 5, "fr": null}})"));
    // Keys arrive sorted ("DE" before "de"): the later count stands at the first one's place.
    EXPECT_EQ(s.countries, counts({{"DE", 5}, {"FR", 0}}));
}

TEST(LampsSnapshotTest, Mine)
{
    // An empty "mine" object still means that a lamp is lit, so it yields a value, with a count of
    // 1 for its country rather than 0.
    const LampsSnapshot empty = LampsSnapshot::fromJson(json(R"({"mine": {}})"));
    ASSERT_TRUE(empty.mine);
    EXPECT_EQ(empty.mine->country, QString());
    EXPECT_EQ(empty.mine->countryLamps, 1);
    EXPECT_FALSE(empty.mine->title || empty.mine->region);
    // A missing time is filled from the clock during parsing, so the check allows five seconds
    // either way instead of an exact match.
    EXPECT_LE(qAbs(empty.mine->litAt.secsTo(QDateTime::currentDateTime())), 5);

    const LampsSnapshot lit = LampsSnapshot::fromJson(
        json(R"({"mine": {"country": "vn", "lit_at": "2026-03-01T10:00:00Z", "title": "A", "region": "VN-HN"}})"));
    EXPECT_EQ(lit.mine->country, "VN");
    // The instant is compared in UTC so the result does not depend on the machine's time zone. The
    // next check covers the other half: the stored value has been converted to local time.
    EXPECT_EQ(lit.mine->litAt.toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(lit.mine->litAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(lit.mine->region, "VN-HN");
    // Text that is no date falls back to the current time like a missing one, and does not throw.
    const LampsSnapshot notDate = LampsSnapshot::fromJson(json(R"({"mine": {"lit_at": "tuesday"}})"));
    EXPECT_LE(qAbs(notDate.mine->litAt.secsTo(QDateTime::currentDateTime())), 5);
}

TEST(LampsSnapshotTest, GlobeCountries)
{
    LampsSnapshot s;
    s.countries = counts({{"DE", 4}});
    EXPECT_EQ(s.globeCountries(), counts({{"DE", 4}}));
    s.countries = counts({{"DE", 5}, {"FR", 1}});
    // A reader count for DE beside its lamps changes nothing: the result stays 5, neither 7 nor 2.
    s.readers = counts({{"DE", 2}});
    EXPECT_EQ(s.globeCountries(), counts({{"DE", 5}, {"FR", 1}}));
}

TEST(LampsSnapshotTest, RegionCounts)
{
    // The total includes readers without a region: 3 in VN-HN plus 2 unplaced make 5.
    const RegionCounts r = RegionCounts::fromJson(json(R"({"country": "VN", "regions": {"VN-HN": 3}, "unplaced": 2})"));
    EXPECT_EQ(r.total(), 5);
    // Null is an error here, although the same null in a snapshot's countries reads as 0.
    EXPECT_THROW(RegionCounts::fromJson(json(R"({"regions": {"VN-HN": null}})")), StatsWireError);
}

TEST(LampsRepositoryTest, LightBodyOrder)
{
    // Bodies are compared byte by byte, so key order and spacing count as well as content. Options
    // that are not set leave no key behind, not even a null.
    EXPECT_EQ(LampsRepository::lightBody(20260301, {}), QByteArray(R"({"day_key":20260301})"));
    LampsRepository::LightOptions o;
    o.countryHint = "DE";
    o.title = "Book";
    EXPECT_EQ(LampsRepository::lightBody(20260301, o), QByteArray(R"({"day_key":20260301,"title":"Book","country_hint":"DE"})"));
    // The hint was set before the country but still comes last, so the order is fixed by lightBody
    // and not by the assignments. A chosen country does not remove the hint: both are sent.
    o.country = "FR";
    o.region = "FR-75";
    EXPECT_EQ(LampsRepository::lightBody(1, o),
              QByteArray(R"({"day_key":1,"title":"Book","country":"FR","region":"FR-75","country_hint":"DE"})"));
}

TEST(LampsRepositoryTest, CallsAndTheLimit)
{
    FakeHttpServer server;
    server.route("POST", "/lamps", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject(), 429); });
    // The day picks the answer: 20260301 gets a success without a body, and other days get 429.
    server.route("GET", "/lamps", [](const FakeHttpRequest &r) {
        if (r.query.queryItemValue("day_key") == "20260301")
            return FakeHttpReply::empty(200);
        return FakeHttpReply::json(QJsonObject(), 429);
    });
    // The path is registered in its escaped form, so regions("V N") finds it only when the space
    // is sent as %20.
    server.route("GET", "/lamps/regions/V%20N", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonDocument::fromJson(R"({"regions": {"VN-HN": 3}})").object());
    });
    BaseOptions options;
    options.baseUrl = server.origin();
    HttpClient http(options);
    // The repository reaches the client through a callback that returns a reference, so the client
    // has to outlive it. Declaring it after the client ensures that, as locals are destroyed in
    // reverse order.
    LampsRepository repo([&]() -> HttpClient & { return http; });

    EXPECT_THROW(runTask(repo.light(20260301, {})), LampLimitException);
    // A single request shows that the 429 was not retried. ASSERT ends the test here if none
    // arrived, before requests()[0] is indexed.
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].body, QByteArray(R"({"day_key":20260301})"));
    EXPECT_EQ(server.requests()[0].header("Content-Type"), QByteArray("application/json"));

    EXPECT_EQ(runTask(repo.fetch(20260301)).windowHours, 24); // no body: a snapshot of zeros
    // The same status means different things per call: 429 on light is the lamp limit, on fetch an
    // ordinary HTTP error. The LampLimitException handler stands first so that it is the one to
    // catch that type even if the other could too.
    try {
        runTask(repo.fetch(20260302));
        ADD_FAILURE() << "a 429 should fail the fetch";
    } catch (const LampLimitException &) {
        ADD_FAILURE() << "a 429 on fetch is no limit";
    } catch (const HttpRequestError &e) {
        EXPECT_EQ(e.statusCode(), 429);
    }
    EXPECT_EQ(runTask(repo.regions("V N")).total(), 3);
}

// A new fixture is built for each test, so each starts with an empty directory and no stored
// preferences. Member order matters: the store needs the directory's path, and on destruction it
// goes before the directory is removed.
class LampsPrefsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.ini")};
    LampsPrefsNotifier notifier{[this]() -> PreferenceStore & { return store; }};
};

TEST_F(LampsPrefsTest, EmptyAndCountryKeepsItsRegion)
{
    EXPECT_EQ(notifier.prefs(), LampsPrefs());
    notifier.setRegion(QStringLiteral("VN-HN"));
    // Setting a country keeps the region only when the region starts with that country and a
    // hyphen, as VN-HN does for VN.
    notifier.setCountry(QStringLiteral("VN"));
    EXPECT_EQ(notifier.prefs().region, "VN-HN");
    EXPECT_EQ(store.getString("lamps_region"), "VN-HN");

    // "V" is a leading part of VN-HN but no hyphen follows it, and "DE" does not match at all.
    // Both drop the region from memory and from the store.
    for (const char *code : {"V", "DE"}) {
        notifier.setRegion(QStringLiteral("VN-HN"));
        notifier.setCountry(QString::fromLatin1(code));
        EXPECT_FALSE(notifier.prefs().region) << code;
        EXPECT_FALSE(store.containsKey("lamps_region")) << code;
    }
    notifier.setRegion(QStringLiteral("VNX-1"));
    notifier.setCountry(QStringLiteral("VN")); // a prefix without the hyphen is another country
    EXPECT_FALSE(notifier.prefs().region);

    notifier.setRegion(QStringLiteral("VN-HN"));
    // Clearing works one way: without a country the region goes too, while clearing the region
    // below leaves the country in place.
    notifier.setCountry(std::nullopt);
    EXPECT_FALSE(store.containsKey("lamps_country") || store.containsKey("lamps_region"));
    notifier.setCountry(QStringLiteral("VN"));
    notifier.setRegion(std::nullopt);
    EXPECT_EQ(notifier.prefs().country, "VN");
}

TEST_F(LampsPrefsTest, SetterBeforeLoadHoldsOnlyItsFields)
{
    // The country is written straight to the store, past the notifier. After the setter, prefs()
    // holds the share flag alone, and the stored DE does not show in it.
    store.setString("lamps_country", "DE");
    notifier.setShareTitle(true);
    EXPECT_EQ(notifier.prefs(), LampsPrefs{.shareTitle = true});
}

TEST_F(LampsPrefsTest, BookAndDayFlags)
{
    notifier.setBook(20260301, QStringLiteral("Chosen"));
    // The chosen book counts only for the day it was set. On the next day the day's own titles
    // decide again, and with no titles and no preferences there is no book.
    EXPECT_EQ(lampsBook({"Most read"}, notifier.prefs(), 20260301), "Chosen");
    EXPECT_EQ(lampsBook({"Most read"}, notifier.prefs(), 20260302), "Most read");
    EXPECT_EQ(lampsBook({}, std::nullopt, 20260302), std::nullopt);

    EXPECT_FALSE(lampLineDoneToday(store, 20260301));
    markLampLineDone(store, 20260301);
    EXPECT_TRUE(lampLineDoneToday(store, 20260301));
    EXPECT_FALSE(lampLineDoneToday(store, 20260302));
    EXPECT_FALSE(LampsCardDismissal::dismissedToday(store, 20260301));
    // A dismissal for an earlier day does not carry over: the stored day has to equal the day
    // asked about.
    LampsCardDismissal::dismiss(store, 20260228);
    EXPECT_FALSE(LampsCardDismissal::dismissedToday(store, 20260301));
    LampsCardDismissal::dismiss(store, 20260301);
    EXPECT_TRUE(LampsCardDismissal::dismissedToday(store, 20260301));
}

TEST(LampsCountryHintTest, FromLocale)
{
    EXPECT_EQ(lampsCountryHint(QLocale("de_DE")), "DE");
    EXPECT_EQ(lampsCountryHint(QLocale("vi_VN")), "VN");
    // This locale's territory is a three-digit area and not a two-letter country, so it gives no
    // hint. The C locale below has no territory at all.
    EXPECT_EQ(lampsCountryHint(QLocale("es_419")), std::nullopt);
    EXPECT_EQ(lampsCountryHint(QLocale::c()), std::nullopt);
}

TEST(LampsTodayTest, SecondsAndTitles)
{
    DailyTotals totals;
    StatsHistory none(totals, QDate(2026, 3, 1));
    bool asked = false;
    // The captured reference lives in the lambda object, not in the coroutine frame, so books has
    // to stay alive until the task has finished. Running each task to its end within the test
    // keeps to that.
    LampsDayBooks books = [&](qint64) -> QCoro::Task<QStringList> {
        asked = true;
        co_return QStringList{" Dune ", "Dune", "", "Emma"};
    };
    EXPECT_EQ(runTask(lampsToday(none, 20260301, books)), LampsToday());
    EXPECT_FALSE(asked); // nothing read today: the opened books do not count
    // Titles are trimmed before they are compared, so " Dune " and "Dune" are one. Blank ones are
    // dropped, and the order of first appearance stays.
    EXPECT_EQ(lampsTitlesOf({" Dune ", "Dune", "  ", "Emma"}), QStringList({"Dune", "Emma"}));
    totals.insert(DayNovel{20260301, "n1"}, StatTotals{1, 90, 0, 0});
    StatsHistory read(totals, QDate(2026, 3, 1));
    EXPECT_EQ(runTask(lampsToday(read, 20260301, books)), (LampsToday{90, {"Dune", "Emma"}}));
    LampsDayBooks failing = [](qint64) -> QCoro::Task<QStringList> {
        throw std::runtime_error("no statistics");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of surfacing when the task is awaited.
        co_return QStringList();
    };
    // Failing to get the titles costs only the titles: the 90 seconds are still reported.
    EXPECT_EQ(runTask(lampsToday(read, 20260301, failing)), (LampsToday{90, {}}));
}

TEST(LampsStoreTest, TheLampsFollowTheLoadedAccountGuestOrNot)
{
    struct Case {
        bool loaded;
        bool guest;
        const char *userId;
        const char *follows;
    };
    const Case cases[] = {
        {true, false, "u1", "u1"},
        {true, true, "g7", "g7"}, // a device guest has a lamp of its own
        {false, true, "g7", ""},  // still loading
        {true, true, "", ""},     // nobody signed in
    };
    // The guest flag makes no difference to the result. Only a loaded state with a user id gives
    // an id to follow; g7 is followed once loaded and ignored before.
    for (const Case &c : cases) {
        AppAuthState state;
        state.loaded = c.loaded;
        state.isGuest = c.guest;
        state.userId = QString::fromLatin1(c.userId);
        EXPECT_EQ(LampsStore::userIdOf(state), QString::fromLatin1(c.follows)) << c.userId << " loaded " << c.loaded;
    }
}

TEST(LampsStoreTest, SharedRequestsInvalidationAndTheUser)
{
    FakeHttpServer server;
    // Counts the successful answers, so the total in a snapshot tells which request it came from.
    int total = 0;
    server.route("GET", "/lamps", [&](const FakeHttpRequest &r) {
        if (r.query.queryItemValue("day_key") == "20260302")
            return FakeHttpReply::json(QJsonObject(), 500);
        return FakeHttpReply::json(QJsonObject{{"total", ++total}});
    });
    server.route("GET", "/lamps/regions/VN", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonDocument::fromJson(R"({"regions": {"VN-HN": 3}, "unplaced": 1})").object());
    });
    BaseOptions options;
    options.baseUrl = server.origin();
    HttpClient http(options);
    LampsRepository repo([&]() -> HttpClient & { return http; });
    LampsStore store([&]() -> LampsRepository & { return repo; });

    // Asking for a snapshot starts the request and returns at once, still loading. The polling
    // below asks again and again, yet the server sees one request.
    EXPECT_TRUE(store.snapshot(20260301).loading);
    store.snapshot(20260301); // the same request
    ASSERT_TRUE(waitUntil([&] { return !store.snapshot(20260301).loading; }));
    EXPECT_EQ(store.snapshot(20260301).value->total, 1);
    EXPECT_EQ(server.requestCount(), 1);

    // Each invalidation sends its own request, answered with totals 2 and 3. The snapshot has to
    // settle on 3, the answer to the later one.
    store.invalidate(20260301);
    store.invalidate(20260301); // the first answer is overtaken and dropped
    ASSERT_TRUE(waitUntil([&] { return !store.snapshot(20260301).loading; }));
    EXPECT_EQ(store.snapshot(20260301).value->total, 3);

    store.setUserId("u2");
    // Changing the user drops the old value at once, so one user's lamps do not stay up while the
    // next user's load. The fresh request then brings total 4.
    EXPECT_FALSE(store.snapshot(20260301).value);
    ASSERT_TRUE(waitUntil([&] { return !store.snapshot(20260301).loading; }));
    EXPECT_EQ(store.snapshot(20260301).value->total, 4);

    // This day answers 500. The failure has to end the loading state and stay put while polled,
    // with an error text and no value.
    store.snapshot(20260302);
    ASSERT_TRUE(waitUntil([&] { return !store.snapshot(20260302).loading; }));
    EXPECT_FALSE(store.snapshot(20260302).value);
    EXPECT_FALSE(store.snapshot(20260302).error.isEmpty());

    store.regionCounts("VN");
    ASSERT_TRUE(waitUntil([&] { return !store.regionCounts("VN").loading; }));
    EXPECT_EQ(store.regionCounts("VN").value->total(), 4);
}
