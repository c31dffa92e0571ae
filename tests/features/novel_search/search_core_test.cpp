/*
 * Checks the parts of novel search that need no network: ranking titles, choosing sources,
 * decoding and filling search plans, sorting failures into actions, and remembering plans,
 * results, blocks and speeds. The first tests call plain functions and value types with small JSON
 * texts. The later ones share a fixture whose fake clock is moved by hand, so delayed saves and
 * expiry happen without real waiting. Stores there write JSON to preferences some time after a
 * change, and a new store has to call hydrate() to see what an earlier one saved.
 */
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/json_read.h"
#include "core/state/app_scope.h"
#include "features/novel_search/data/search_memories.h"
#include "features/novel_search/domain/search_plan.h"
#include "features/novel_search/domain/search_ranking.h"
#include "support/fake_clock.h"
#include "support/temp_data_dir.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Each address ends in the hit's position, starting at 0, so hits with equal titles still differ.
// Two calls with the same titles give equal lists, which the ranking test relies on.
QList<NovelSearchResult> titled(const QStringList &titles)
{
    QList<NovelSearchResult> out;
    for (const QString &title : titles)
        out << NovelSearchResult{title, QStringLiteral("https://s.example/") + QString::number(out.size())};
    return out;
}

// Query and title go through the same tokeniser, so the scores below include its folding of case,
// accents and punctuation.
double scoreOf(const QString &query, const QString &title)
{
    return SearchRanking::score(SearchRanking::tokens(query), SearchRanking::tokens(title));
}

// Text that is not a JSON object yields an empty object and no error, so a slip in a literal shows
// up as missing keys.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(SearchRanking, ScoresFollowTheBands)
{
    struct Case {
        const char *query;
        const char *title;
        double score;
    };
    // Scores are written as a band plus a share within it. "wandering inn" stands inside "The
    // Wandering Inn" as two of its three words, giving 3 + 0.4 * 2/3, about 3.27, while the equal
    // title gets 4. Matches word by word start from 2, and a title matching only some of the
    // query's words stays below that: "Dragon Lord" gets 0.45 for one word of two. "Cart" is one
    // letter away from "cat" and still gets 0, so near misses do not count for every word.
    const Case cases[] = {
        {"wandering inn", "The Wandering Inn", 3.0 + 0.4 * 2.0 / 3.0},
        {"wandering inn", "Wandering Inn", 4},
        {"wandering", "Wanderings of a Soul", 2.0 + 0.9 * 1.0 / 4.0},
        {"wandering", "Wandering Souls", 3.5 + 0.4 * 0.5},
        {"cultivation", "Cultivasion", 2.0 + 0.9 * 0.8},
        {"cat", "Cart", 0},
        {"café", "Cafe", 4},
        {"spider man", "Spiderman", 4},
        {"hero", "!!!", 0},
        {"dragon king", "King of Dragons", 2.0 + 0.9 * (2.0 / 3.0) * 1.0},
        {"dragon queen", "Dragon Lord", 0.9 * 0.5},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(scoreOf(QString::fromUtf8(c.query), QString::fromUtf8(c.title)), c.score, 1e-9) << c.query << " / " << c.title;
}

TEST(SearchRanking, TokensFoldAccentsAndDropApostrophes)
{
    // An apostrophe, straight or curly, vanishes and joins its neighbours, so "Hero’s" becomes
    // "heros". Other punctuation, such as the hyphen in "Ça-va", separates words.
    EXPECT_EQ(SearchRanking::tokens(QString::fromUtf8("Hero’s Journey")), (QStringList{"heros", "journey"}));
    EXPECT_EQ(SearchRanking::tokens(QString::fromUtf8("Ça-va, Ñandú's 2nd")), (QStringList{"ca", "va", "nandus", "2nd"}));
    // Letters outside the Latin script are kept as they are, or such titles could not be found at
    // all.
    EXPECT_EQ(SearchRanking::tokens(QString::fromUtf8("魔法 少女")), (QStringList{QString::fromUtf8("魔法"), QString::fromUtf8("少女")}));
    // One replaced letter or one missing letter passes. Two replacements fail, and so does a
    // length difference of two.
    EXPECT_TRUE(SearchRanking::withinOneEdit("kitten", "sitten"));
    EXPECT_TRUE(SearchRanking::withinOneEdit("kitten", "kiten"));
    EXPECT_FALSE(SearchRanking::withinOneEdit("kitten", "sittin"));
    EXPECT_FALSE(SearchRanking::withinOneEdit("abc", "abcde"));
}

TEST(SearchRanking, OrdersBestFirstAndKeepsArrivalOrderOnTies)
{
    const auto hits = titled({"Soul of Wandering", "!!!", "Other A", "The Wandering Inn", "Wandering Inn", "Other B"});
    const auto ranked = rankSearchHits("wandering inn", hits);
    QStringList order;
    for (const auto &hit : ranked)
        order << hit.title;
    // The last three titles match nothing and score alike, so they keep the order they arrived in.
    // This needs a stable sort.
    EXPECT_EQ(order, (QStringList{"Wandering Inn", "The Wandering Inn", "Soul of Wandering", "!!!", "Other A", "Other B"}));
    EXPECT_EQ(hits.first().title, "Soul of Wandering"); // the input is untouched
    // A query of punctuation alone has no words to rank by, so the hits come back in their first
    // order.
    EXPECT_EQ(rankSearchHits("?!", hits), hits);
    EXPECT_EQ(rankSearchHits("inn", titled({"x"})), titled({"x"}));
}

TEST(SearchTypes, ResultsHostsAndState)
{
    // Missing fields become empty text, but a field of the wrong type throws. This holds for
    // "info" too.
    const NovelSearchResult empty = NovelSearchResult::fromJson(QJsonObject{});
    EXPECT_EQ(empty.title, "");
    EXPECT_EQ(empty.url, "");
    EXPECT_THROW(NovelSearchResult::fromJson(object(R"({"title": 3})")), JsonTypeError);
    EXPECT_THROW(NovelSearchResult::fromJson(object(R"({"title": "a", "info": 1})")), JsonTypeError);
    EXPECT_EQ(NovelSearchResult::fromJson(object(R"({"title": "a", "info": "x"})")).title, "a");

    EXPECT_EQ((NovelSearchResult{"", "https://www.royal.example/fiction/1"}.host()), "royal.example");
    EXPECT_EQ((NovelSearchResult{"", "https://m.www.example.com/x"}.host()), "m.www.example.com");
    EXPECT_EQ((NovelSearchResult{"", "http://[bad"}.host()), "http://[bad");
    EXPECT_EQ((NovelSearchResult{"", "just-text"}.host()), "");

    SearchState state = SearchState::forQuery("q");
    EXPECT_TRUE(state.showInitialSkeleton());
    // A failed source counts as an answer: the skeleton goes while loading continues for the
    // others. A fatal error ends the loading itself.
    state.errors.insert("a.example", "no_result");
    EXPECT_FALSE(state.showInitialSkeleton());
    EXPECT_TRUE(state.isLoading());
    state.fatalError = QStringLiteral("boom");
    EXPECT_FALSE(state.isLoading());

    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << QStringLiteral("h%1").arg(i);
    // The first list comes before the second, empty names are skipped and a repeated host keeps
    // its first place.
    EXPECT_EQ(pickSearchSources({"b", "", "a", "b"}, {"a", "c"}), (QStringList{"b", "a", "c"}));
    // Thirty hosts and one more are offered and the choice stops at 20.
    EXPECT_EQ(pickSearchSources(many, {"x"}).size(), 20);
}

TEST(SearchPlans, WireFormatAndDefaults)
{
    // The 7 among the plans is skipped, leaving three of four elements. The outer placeholder
    // serves the plans that bring none of their own, so "a.example" gets "%Q%" and "c.example"
    // keeps "{q}".
    const SearchPlanResponse answer = SearchPlanResponse::fromJson(object(R"({
        "placeholder": "%Q%", "plans": [
          {"host": "a.example", "mode": "ftp"},
          {"host": "b.example", "templated": false, "query_independent": true,
           "request": {"method": "post", "headers": {"X-N": 5}}},
          7,
          {"host": "c.example", "mode": "http", "placeholder": "{q}", "request": "nope"}],
        "dropped": ["z"]})"));
    ASSERT_EQ(answer.plans.size(), 3);
    // No lifetime was sent, so the default of 21600 seconds, six hours, applies. Further down a
    // lifetime of 0 is treated the same way, and 90.7 is cut to 90.
    EXPECT_EQ(answer.ttl, std::chrono::seconds(21600));
    // "ftp" is not a known mode; such a plan is kept and falls back to the server.
    EXPECT_EQ(answer.plans[0].mode, ClientSearchMode::server);
    EXPECT_TRUE(answer.plans[0].templated);
    EXPECT_EQ(answer.plans[0].placeholder, "%Q%");
    // The method is written in capitals whatever the case received. Header names are looked up
    // without regard to case, and the number 5 becomes text.
    EXPECT_EQ(answer.plans[1].request->method, "POST");
    EXPECT_EQ(answer.plans[1].request->url, "");
    EXPECT_EQ(answer.plans[1].request->headerValue("x-n"), "5");
    EXPECT_EQ(answer.plans[1].resolveUrl("x"), "");
    EXPECT_EQ(answer.plans[1].queryIndependent, true);
    // A request that is not an object is dropped, but its plan stays.
    EXPECT_FALSE(answer.plans[2].request);
    EXPECT_EQ(answer.plans[2].placeholder, "{q}");
    EXPECT_EQ(SearchPlanResponse::fromJson(object(R"({"ttl": 0})")).ttl, std::chrono::seconds(21600));
    EXPECT_EQ(SearchPlanResponse::fromJson(object(R"({"ttl": 90.7})")).ttl, std::chrono::seconds(90));

    // Decoding what was encoded must give the same JSON again, since saved plans are restored this
    // way.
    const PlanEntry round = PlanEntry::fromJson(answer.plans[1].toJson());
    EXPECT_EQ(round.toJson(), answer.plans[1].toJson());

    // The written text keeps the entry's own key order, optional keys only when present, an absent body as null.
    PlanEntry full = answer.plans[1];
    full.reason = QStringLiteral("why");
    full.responseKind = QStringLiteral("json");
    EXPECT_EQ(full.encode(),
              QByteArray(R"({"host":"b.example","mode":"server","reason":"why","templated":false,)"
                         R"("query_independent":true,"request":{"method":"POST","url":"","headers":{"X-N":"5"},)"
                         R"("body":null},"response_kind":"json","placeholder":"%Q%"})"));
    EXPECT_EQ(answer.plans[0].encode(),
              QByteArray(R"({"host":"a.example","mode":"server","templated":true,"placeholder":"%Q%"})"));
}

TEST(SearchPlans, TemplatesAreFilledSafely)
{
    // The content type is spelled "application/JSON" to show that its case does not matter when
    // choosing how to fill the body.
    PlanEntry plan = PlanEntry::fromJson(object(R"({"host": "s.example", "mode": "http",
        "request": {"method": "POST", "url": "https://s.example/s?q={q}&again={q}",
                    "headers": {"Content-Type": "application/JSON"},
                    "body": "{\"query\": \"{q}\", \"raw\": \"pre {q} post\"}"}})"));
    // These characters could break out of a JSON string or split an address's query, so a filling
    // without escaping would fail below.
    const QString query = QString::fromUtf8("a \"b\" \\ é&=");
    // Both placeholders are filled, form-encoded: a space becomes "+", "é" its two UTF-8 bytes
    // "%C3%A9", and "&" becomes "%26" so that it cannot begin another parameter.
    EXPECT_EQ(plan.resolveUrl(query), "https://s.example/s?q=a+%22b%22+%5C+%C3%A9%26%3D&again=a+%22b%22+%5C+%C3%A9%26%3D");
    const QString body = *plan.resolveBody(query);
    // In a JSON body the query is escaped for a JSON string instead, so parsing the body gives
    // back the exact query, alone or within other text.
    const QJsonObject parsed = QJsonDocument::fromJson(body.toUtf8()).object();
    EXPECT_EQ(parsed.value("query").toString(), query);
    EXPECT_EQ(parsed.value("raw").toString(), QStringLiteral("pre ") + query + QStringLiteral(" post"));

    plan.request->headers.clear(); // no JSON type and no "json" answer: form-encoded inside the quotes
    EXPECT_EQ(*plan.resolveBody("a b"), "{\"query\": \"a+b\", \"raw\": \"pre a+b post\"}");
    // An expected JSON answer is enough to choose JSON escaping, even without a content type
    // header, so the space stays a space.
    plan.responseKind = QStringLiteral("json");
    EXPECT_EQ(*plan.resolveBody("a b"), "{\"query\": \"a b\", \"raw\": \"pre a b post\"}");
    // An untemplated plan is sent as written, with its braces.
    plan.templated = false;
    EXPECT_EQ(plan.resolveUrl("x"), "https://s.example/s?q={q}&again={q}");
}

TEST(SearchPlans, AddressesMustStayOnTheSourcesHost)
{
    EXPECT_TRUE(addressBelongsToHost(QUrl("https://s.example/x"), "s.example"));
    EXPECT_TRUE(addressBelongsToHost(QUrl("http://www.s.example/x"), "s.example"));
    EXPECT_FALSE(addressBelongsToHost(QUrl("https://evil-s.example/"), "s.example"));
    EXPECT_FALSE(addressBelongsToHost(QUrl("https://127.0.0.1/"), "s.example"));
    // The scheme counts as well as the host: only http and https addresses belong to a source, so
    // ftp fails even on the right host.
    EXPECT_FALSE(addressBelongsToHost(QUrl("file:///etc/passwd"), "s.example"));
    EXPECT_FALSE(addressBelongsToHost(QUrl("ftp://s.example/"), "s.example"));
}

TEST(SearchPlans, ParseAnswersAndFailureActions)
{
    // Without an "ok" key the answer counts as failed. The 3 among the results is skipped and the
    // other result is kept, and with no error code the source is simply marked as failed.
    const ParsedSourceResult noOk = ParsedSourceResult::fromJson(object(R"({"host": "a", "results": [{"title": "t"}, 3]})"));
    EXPECT_FALSE(noOk.ok);
    EXPECT_EQ(noOk.results.size(), 1);
    EXPECT_EQ(noOk.failureAction(), ParseFailureAction::markFailed);
    // Each code leads to one reaction, and a code that is not known is handled like a missing one.
    const std::pair<const char *, ParseFailureAction> table[] = {
        {"admin_disabled", ParseFailureAction::fallbackToServer}, {"parse_failed", ParseFailureAction::fallbackToServer},
        {"unknown_source", ParseFailureAction::hideSource},       {"no_search", ParseFailureAction::hideSource},
        {"too_large", ParseFailureAction::dropFromBatch},         {"parse_timeout", ParseFailureAction::retryOnce},
        {"bad_payload", ParseFailureAction::clientBug},           {"whatever", ParseFailureAction::markFailed},
    };
    for (const auto &[code, action] : table) {
        ParsedSourceResult result;
        result.error = QString::fromLatin1(code);
        EXPECT_EQ(result.failureAction(), action) << code;
    }
    // A successful answer has no failure action at all, which callers must tell apart from
    // markFailed.
    ParsedSourceResult ok;
    ok.ok = true;
    EXPECT_FALSE(ok.failureAction());
    EXPECT_EQ(SourceFetchException("h", SourceFetchFailure::tooLarge, QStringLiteral("9 bytes")).toString(),
              "SourceFetchException(h, tooLarge, 9 bytes)");
    EXPECT_EQ(SourceFetchException("h", SourceFetchFailure::timeout).toString(), "SourceFetchException(h, timeout)");
}

class SearchMemoriesTest : public ::testing::Test
{
protected:
    // The scope takes ownership of the clock and the fixture keeps a plain pointer for moving it,
    // valid as long as the scope lives. No store exists yet, so each one starts on this clock.
    SearchMemoriesTest()
    {
        auto clock = std::make_unique<FakeClock>();
        m_clock = clock.get();
        m_scope.set<Clock>(std::move(clock));
    }
    PreferenceStore &prefs() { return m_scope.prefs(); }
    // A missing key and unreadable text both give an empty object, so tests that care about the
    // key being gone ask containsKey().
    QJsonObject saved(const QString &key) { return QJsonDocument::fromJson(prefs().getString(key).value_or("").toUtf8()).object(); }

    TempDataDir m_data;
    ScopedAppScope m_scopeGuard;
    // Refers into the guard, so it has to be declared after it.
    AppScope &m_scope = m_scopeGuard.scope();
    FakeClock *m_clock = nullptr;
    LogCapture m_log;
};

TEST_F(SearchMemoriesTest, PlansExpireAndPersistAfterTheDebounce)
{
    SourceModeStore store(prefs(), *m_clock);
    PlanEntry a;
    a.host = "a.example";
    a.mode = ClientSearchMode::http;
    // A plan without a host has no key to be stored under and is left out; the saved object below
    // holds one entry.
    PlanEntry nameless;
    store.putAll({a, nameless}, std::chrono::seconds(90));
    EXPECT_FALSE(prefs().containsKey(SourceModeStore::kPrefKey));
    m_clock->advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(saved(SourceModeStore::kPrefKey).contains("a.example"));
    EXPECT_EQ(saved(SourceModeStore::kPrefKey).size(), 1);
    // The lifetime runs from putAll(), not from the save half a second later, so those 500 ms are
    // taken off before the 90 seconds are added.
    const QString expiry = QString::number(m_clock->nowUtc().toMSecsSinceEpoch() - 500 + 90000);
    EXPECT_EQ(prefs().getString(SourceModeStore::kPrefKey),
              R"({"a.example":{"exp":)" + expiry + R"(,"plan":{"host":"a.example","mode":"http","templated":true,)"
                  R"("placeholder":"{q}"}}})");

    // At 89.5 seconds the plan still holds, and one second later, at 90.5, it is gone.
    m_clock->advance(std::chrono::seconds(89));
    EXPECT_TRUE(store.get("a.example"));
    m_clock->advance(std::chrono::seconds(1));
    EXPECT_FALSE(store.get("a.example"));
    // The lookup that found the plan expired also removed it. Once the delayed save runs with
    // nothing left, the key itself is deleted.
    m_clock->advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(prefs().containsKey(SourceModeStore::kPrefKey));
}

TEST_F(SearchMemoriesTest, SavedPlansSkipBadAndExpiredEntries)
{
    const qint64 now = m_clock->nowUtc().toMSecsSinceEpoch();
    // One good plan among four that must go: one expired a millisecond ago, one with text as its
    // expiry, one without a host and one that is no object. Only the expired one is counted in the
    // log line.
    const QJsonObject stored{
        {"a.example", QJsonObject{{"exp", double(now + 60000)}, {"plan", QJsonObject{{"host", "a.example"}, {"mode", "http"}}}}},
        {"old.example", QJsonObject{{"exp", double(now - 1)}, {"plan", QJsonObject{{"host", "old.example"}}}}},
        {"bad.example", QJsonObject{{"exp", "soon"}, {"plan", QJsonObject{{"host", "bad.example"}}}}},
        {"nohost", QJsonObject{{"exp", double(now + 60000)}, {"plan", QJsonObject{}}}},
        {"junk", 4}};
    prefs().setString(SourceModeStore::kPrefKey, QString::fromUtf8(QJsonDocument(stored).toJson()));
    SourceModeStore store(prefs(), *m_clock);
    const auto loaded = store.hydrate();
    EXPECT_EQ(loaded.keys(), QStringList{"a.example"});
    EXPECT_TRUE(m_log.contains("[SourceModeStore] hydrated 1 plan(s), dropped 1 expired"));
    // Loading also cleans up: the remaining plan is written back after the usual delay, with no
    // put needed.
    m_clock->advance(std::chrono::milliseconds(500));
    EXPECT_EQ(saved(SourceModeStore::kPrefKey).keys(), QStringList{"a.example"});

    prefs().setString(SourceModeStore::kPrefKey, "not json");
    SourceModeStore broken(prefs(), *m_clock);
    EXPECT_TRUE(broken.hydrate().isEmpty());
}

TEST_F(SearchMemoriesTest, ResultCacheEvictsTheOldestAndNormalisesQueries)
{
    SearchResultCache cache;
    // Queries are trimmed and lower-cased to form the key, so "  Q " and "q" meet in one entry.
    cache.put("h0", "  Q ", titled({"x"}));
    EXPECT_TRUE(cache.get("h0", "q"));
    // With h0 this makes 60 entries, which is the limit; the next put has to push one out.
    for (int i = 1; i < 60; ++i)
        cache.put(QStringLiteral("h%1").arg(i), "q", {});
    ASSERT_TRUE(cache.get("h0", "Q")); // read: now the newest
    // h0 was just read and counts as recent, so h1 is now the oldest and goes. The later put of
    // h61 removes h2 for the same reason.
    cache.put("h60", "q", {});
    EXPECT_EQ(cache.size(), 60);
    EXPECT_TRUE(cache.get("h0", "q"));
    EXPECT_FALSE(cache.get("h1", "q"));
    cache.put("h61", "q", {});
    EXPECT_FALSE(cache.get("h2", "q"));
}

TEST_F(SearchMemoriesTest, CataloguePagesLastAnHour)
{
    CataloguePayloadCache cache(*m_clock);
    cache.put(FetchedPayload{"a", 200, "u", "bytes", std::nullopt});
    // Checked at 59 and at 61 minutes, either side of the hour.
    m_clock->advance(std::chrono::minutes(59));
    EXPECT_TRUE(cache.get("a"));
    m_clock->advance(std::chrono::minutes(2));
    EXPECT_FALSE(cache.get("a"));
}

TEST_F(SearchMemoriesTest, BlocklistStrikesBlocksAndReloads)
{
    ClientFetchBlocklist list(prefs(), *m_clock);
    list.recordFailure("t.example", false, "timeout");
    EXPECT_FALSE(list.activeBlock("t.example"));
    // Clearing starts the count again, so the next failure is a first one. The second failure in a
    // row then sets the block, for six hours.
    list.clear("t.example"); // a successful parse in between
    list.recordFailure("t.example", false, "timeout");
    EXPECT_FALSE(list.activeBlock("t.example"));
    list.recordFailure("t.example", false, "timeout");
    ASSERT_TRUE(list.activeBlock("t.example"));
    EXPECT_TRUE(m_log.contains("[ClientFetchBlocklist] t.example → server for 6h (timeout)"));
    // With true as second argument a single failure blocks the host.
    list.recordFailure("big.example", true, "tooLarge");
    EXPECT_TRUE(list.activeBlock("big.example"));
    // A failure without a host is ignored, so the saved object holds two entries.
    list.recordFailure("", true, "x");
    m_clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(saved(ClientFetchBlocklist::kPrefKey).size(), 2);
    // Each host's entry is written "until" first, then "reason", as the saved form has them.
    EXPECT_TRUE(prefs().getString(ClientFetchBlocklist::kPrefKey).value_or("").contains(
        QRegularExpression(R"re("big\.example":\{"until":\d+,"reason":"tooLarge"\})re")))
        << prefs().getString(ClientFetchBlocklist::kPrefKey).value_or("").toStdString();

    ClientFetchBlocklist reloaded(prefs(), *m_clock);
    reloaded.hydrate();
    EXPECT_EQ(reloaded.activeBlock("big.example")->reason, "tooLarge");
    // Both ways of expiry are covered: a new list finds the blocks out of date while loading, and
    // the one already in memory finds them out of date when asked.
    m_clock->advance(std::chrono::hours(6));
    ClientFetchBlocklist later(prefs(), *m_clock);
    later.hydrate();
    EXPECT_FALSE(later.activeBlock("big.example"));
    EXPECT_FALSE(reloaded.activeBlock("big.example")); // expired: removed, saved
    EXPECT_FALSE(reloaded.activeBlock("t.example"));
    // Gives the delayed save time to run; with both blocks gone, the key is deleted.
    m_clock->advance(std::chrono::seconds(1));
    EXPECT_FALSE(prefs().containsKey(ClientFetchBlocklist::kPrefKey));
}

TEST_F(SearchMemoriesTest, LatencySmoothsAndOrdersFastestFirst)
{
    SourceLatencyStore store(prefs(), *m_clock);
    store.record("a", 100);
    store.record("a", 200);
    // A new measurement counts for 30 percent: 0.7 * 100 + 0.3 * 200 = 130, and then 0.7 * 130 +
    // 0.3 * 1000 = 391. One slow answer thus moves the value without replacing it.
    EXPECT_DOUBLE_EQ(*store.latencyFor("a"), 130);
    store.record("a", 1000);
    EXPECT_NEAR(*store.latencyFor("a"), 391, 1e-9);
    // A time of 0 is no measurement and changes nothing.
    store.record("a", 0);
    EXPECT_NEAR(*store.latencyFor("a"), 391, 1e-9);

    store.record("B", 300);
    store.record("C", 100);
    // Names keep their case, so "A" is not the measured "a" and has no value. It is placed between
    // C at 100 and B at 300, so an unmeasured host goes neither first nor last here.
    EXPECT_EQ(store.fastestFirst({"A", "B", "C"}), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(store.fastestFirst({"x", "y"}), (QStringList{"x", "y"}));
    m_clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(saved(SourceLatencyStore::kPrefKey).value("a").toDouble(), 391);

    // Loading is as strict as recording: the zero and the text are dropped, and the usable entry
    // beside them is kept.
    prefs().setString(SourceLatencyStore::kPrefKey, R"({"z": 0, "t": "slow", "ok": 12.5})");
    SourceLatencyStore loaded(prefs(), *m_clock);
    loaded.hydrate();
    EXPECT_FALSE(loaded.latencyFor("z"));
    EXPECT_FALSE(loaded.latencyFor("t"));
    EXPECT_EQ(loaded.latencyFor("ok"), 12.5);
}
