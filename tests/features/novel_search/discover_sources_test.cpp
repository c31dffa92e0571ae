/*
 * Drives the novel source catalogue from JSON to the lists a view shows, together with the user's
 * own sources and the Gutenberg address setting. In the fixture a local fake HTTP server hands out
 * a catalogue, a repository fetches it through a real HttpClient, and DiscoverSources filters it
 * by flags and host sets kept in preferences. Tests change the catalogue or a preference, then
 * build or watch the sources again to see the effect. Loading is asynchronous, so a fetched list
 * is examined after loaded() has run to its end. Stored results are read back from the same
 * preference store the code writes to.
 */
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "core/network/service_endpoints.h"
#include "core/remote_config/remote_config_manager.h"
#include "features/add_novel/domain/source_picker.h"
#include "core/state/app_scope.h"
#include "features/discover/data/custom_sources.h"
#include "features/discover/data/discover_repository.h"
#include "features/discover/data/discover_sources.h"
#include "features/discover/data/search_engine.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QJsonObject source(const QString &host, QJsonObject extra = {})
{
    extra.insert("host", host);
    extra.insert("base_url", "https://" + host + "/");
    return extra;
}

} // namespace

TEST(SourceModelJson, DefaultsTruncationAndRefusals)
{
    // Host and base address are enough for a source; the other fields fall back to the defaults
    // checked here.
    const SourceModel minimal = SourceModel::fromJson(QJsonObject{{"host", "a.example"}, {"base_url", "https://a.example"}});
    EXPECT_EQ(minimal.language, "en");
    EXPECT_EQ(minimal.status, "ok");
    EXPECT_TRUE(minimal.isVisible);
    EXPECT_FALSE(minimal.isTop);
    EXPECT_FALSE(minimal.tags);
    // A fractional count is cut toward zero: 12.7 gives 12, and -3.9 gives -3, where rounding down
    // would give -4.
    EXPECT_EQ(SourceModel::fromJson(source("b", {{"novel_count_est", 12.7}})).novelCountEst, 12);
    EXPECT_EQ(SourceModel::fromJson(source("b", {{"novel_count_est", -3.9}})).novelCountEst, -3);
    // A missing or mistyped required field, a flag given as text and a tag list holding a number
    // all throw. A wrong type is not quietly replaced by the default.
    for (const QJsonObject &bad : {QJsonObject{{"base_url", "x"}}, QJsonObject{{"host", 3}, {"base_url", "x"}},
                                   source("c", {{"is_top", "yes"}}), source("c", {{"tags", QJsonArray{"a", 1}}})})
        EXPECT_THROW(SourceModel::fromJson(bad), JsonTypeError);
    const SourceModel full = SourceModel::fromJson(source("d", {{"tags", QJsonArray{"x"}}, {"display_name", "D"}}));
    EXPECT_EQ(SourceModel::fromJson(full.toJson()), full);
    // Equal sources hash alike: a set keeps one of them, and an absent list of tags is not an empty one.
    SourceModel emptyTags = minimal;
    emptyTags.tags = QStringList();
    // Four sources go in and three stay: the copy of minimal made through JSON merges with
    // minimal, while emptyTags differs from it by a list that is present but empty.
    const QSet<SourceModel> set{minimal, SourceModel::fromJson(minimal.toJson()), emptyTags, full};
    EXPECT_EQ(set.size(), 3);
    EXPECT_EQ(qHash(full), qHash(SourceModel::fromJson(full.toJson())));
    EXPECT_EQ(minimal.toString(), "SourceModel(host: a.example, baseUrl: https://a.example, language: en, status: ok, "
                                  "displayName: null, faviconUrl: null, primaryColor: null, secondaryColor: null, "
                                  "novelCountEst: null, tags: null, isTop: false, isVisible: true)");
    EXPECT_EQ(SourceModel::fromJson(source("e", {{"tags", QJsonArray{"x", "y"}}, {"novel_count_est", 4}, {"is_top", true}}))
                  .toString(),
              "SourceModel(host: e, baseUrl: https://e/, language: en, status: ok, displayName: null, faviconUrl: null, "
              "primaryColor: null, secondaryColor: null, novelCountEst: 4, tags: [x, y], isTop: true, isVisible: true)");
}

// Members are built in declaration order and destroyed in reverse. The data directory therefore
// exists before the scope that uses it, and the repository goes before the client it points to.
class SourcesTest : public ::testing::Test
{
protected:
    SourcesTest()
    {
        m_http.options().baseUrl = m_server.origin();
        // The handler reads m_catalogue when a request arrives, so a test can alter the catalogue
        // between two fetches without setting the route again.
        m_server.route("GET", "/sources", [this](const FakeHttpRequest &) {
            ++m_fetches;
            return m_fail ? FakeHttpReply::text("down", 500) : FakeHttpReply::json(m_catalogue);
        });
    }
    // Returns only once the first load has ended, in success or in error, so callers can look at
    // the lists at once and m_fetches already counts one. Without review, reviewStatus is left
    // unset.
    std::unique_ptr<DiscoverSources> make(bool showHiddenRemote = true, bool review = false)
    {
        DiscoverSources::Deps deps;
        if (review)
            deps.reviewStatus = []() -> QCoro::Task<bool> { co_return true; };
        deps.repository = &m_repository;
        deps.showHiddenRemote = [showHiddenRemote] { return showHiddenRemote; };
        deps.watchFavorites = false;
        auto sources = std::make_unique<DiscoverSources>(m_scope.scope().prefs(), deps);
        runTask(sources->loaded());
        return sources;
    }
    static QStringList hostsOf(const QList<SourceModel> &list)
    {
        QStringList out;
        for (const SourceModel &s : list)
            out << s.host;
        return out;
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    LogCapture m_log;
    FakeHttpServer m_server;
    HttpClient m_http;
    DiscoverRepository m_repository{&m_http};
    // The entries differ in what filters look at: one visible and top, one top but hidden by the
    // service though it is up, and one both hidden and down.
    QJsonArray m_catalogue{source("a.example", {{"is_top", true}}),
                           source("hidden.example", {{"is_visible", false}, {"is_top", true}}),
                           source("broken.example", {{"status", "down"}, {"is_visible", false}})};
    int m_fetches = 0;
    bool m_fail = false;
};

// An entry without a host makes the repository throw for the whole list. DiscoverSources turns the
// same failure into its Error state, so loaded() ends normally there and make() does not throw.
TEST_F(SourcesTest, OneBadEntryFailsTheWholeList)
{
    m_catalogue.append(QJsonObject{{"base_url", "https://x/"}});
    EXPECT_THROW(runTask(m_repository.getSources()), JsonTypeError);
    auto sources = make();
    EXPECT_EQ(sources->state(), DiscoverSources::State::Error);
}

TEST_F(SourcesTest, VisibleSuggestibleAndTopLists)
{
    auto shown = make(true);
    EXPECT_EQ(hostsOf(shown->visibleSources()), (QStringList{"a.example", "hidden.example", "broken.example"}));
    EXPECT_EQ(shown->topHosts(), QStringList{"a.example"}); // never a service-hidden source
    // Suggestions leave out broken.example because it is down, even though the visible list has
    // it. Being hidden by the service does not matter here, since this instance shows hidden
    // sources.
    EXPECT_EQ(hostsOf(shown->suggestibleSources()), (QStringList{"a.example", "hidden.example"}));

    auto strict = make(false);
    EXPECT_EQ(hostsOf(strict->visibleSources()), QStringList{"a.example"});
    // Nobody watches this instance, so the reveal works at once on the catalogue already held. It
    // lets through the named host and leaves broken.example hidden.
    strict->revealed().add({"hidden.example"});
    EXPECT_EQ(hostsOf(strict->visibleSources()), (QStringList{"a.example", "hidden.example"}));
    // Unlike a single reveal, this opens the list to all three sources, and the choice is stored
    // in preferences.
    strict->enableRevealAll();
    EXPECT_EQ(strict->visibleSources().size(), 3);
    EXPECT_EQ(m_scope.scope().prefs().getBool(DiscoverSources::kRevealAllKey), true);
}

// The visible and suggestion lists live while a view watches them: the next watch after the last one left fetches
// the catalogue again, and so does a reveal while watched (an unwatched reveal waits for the next watch).
TEST_F(SourcesTest, TheListsAreFetchedAgainOnTheNextWatchAndOnEveryReveal)
{
    auto sources = make(false);
    EXPECT_EQ(m_fetches, 1);
    // Two watches need two unwatches before the lists count as unwatched, as when two views show
    // them together.
    sources->watchLists();
    sources->watchLists();
    EXPECT_EQ(m_fetches, 1) << "the first watch is the start's own fetch";
    sources->unwatchLists();
    sources->unwatchLists();
    // Put on the server while nobody watches, so its appearance below shows that the list came
    // from a new fetch and not from the one held.
    m_catalogue.append(source("new.example"));
    sources->watchLists();
    runTask(sources->loaded());
    EXPECT_EQ(m_fetches, 2);
    EXPECT_TRUE(hostsOf(sources->visibleSources()).contains("new.example"));
    // The lists are watched again here, so this reveal starts the third fetch by itself; loaded()
    // then waits for it.
    sources->revealed().add({"hidden.example"});
    runTask(sources->loaded());
    EXPECT_EQ(m_fetches, 3);
    EXPECT_TRUE(hostsOf(sources->visibleSources()).contains("hidden.example"));
    sources->unwatchLists();
    sources->enableRevealAll();
    EXPECT_EQ(m_fetches, 3) << "nobody watches: the next watch fetches";
    sources->watchLists();
    runTask(sources->loaded());
    EXPECT_EQ(m_fetches, 4);
    // The three first entries and new.example, now that everything is revealed.
    EXPECT_EQ(sources->visibleSources().size(), 4);
}

// A new remote configuration may turn the show-hidden flag over: a watched list is fetched and published again
// under the new flag, as after a reveal.
TEST_F(SourcesTest, ANewRemoteConfigurationRecomputesTheWatchedList)
{
    // Declared before the sources so that it outlives them, as they are given its address.
    RemoteConfigManager remote;
    // The flag is shared with the lambda so that each call sees its present value. A bool captured
    // by value would stay false after the change below.
    auto flag = std::make_shared<bool>(false);
    DiscoverSources::Deps deps;
    deps.repository = &m_repository;
    deps.showHiddenRemote = [flag] { return *flag; };
    deps.remoteConfig = &remote;
    deps.watchFavorites = false;
    DiscoverSources sources(m_scope.scope().prefs(), deps);
    runTask(sources.loaded());
    sources.watchLists();
    EXPECT_EQ(hostsOf(sources.visibleSources()), QStringList{"a.example"});
    QSignalSpy changed(&sources, &DiscoverSources::changed);
    *flag = true;
    // Changing the flag alone announces nothing; this signal is what makes the sources fetch and
    // filter again.
    emit remote.revisionChanged(1);
    runTask(sources.loaded());
    EXPECT_EQ(m_fetches, 2);
    // One signal is enough: the test does not fix how many a reload sends.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(hostsOf(sources.visibleSources()), (QStringList{"a.example", "hidden.example", "broken.example"}));
}

TEST_F(SourcesTest, HostSetsKeepEarlyChangesAndWriteOnlyOnChange)
{
    PreferenceStore &prefs = m_scope.scope().prefs();
    prefs.setStringList(DiscoverSources::kHiddenKey, {"stored.example"});
    HostSetPref hidden(prefs, DiscoverSources::kHiddenKey);
    // The set begins empty and takes in the stored hosts later. A change made in between must be
    // merged with them, or it would either be lost or overwrite what was stored.
    hidden.add({"early.example"}); // before the stored list loaded
    QTest::qWait(1);
    // Early additions come before the stored hosts in the merged list, and the merged list is also
    // what gets saved.
    settleUntil([&] { return hidden.hosts() == (QStringList{"early.example", "stored.example"}); });
    EXPECT_EQ(hidden.hosts(), (QStringList{"early.example", "stored.example"}));
    EXPECT_EQ(prefs.getStringList(DiscoverSources::kHiddenKey), (QStringList{"early.example", "stored.example"}));

    // The spy starts after the merge, so it counts only what follows. Adding hosts already
    // present, adding none and removing an unknown host send no signal.
    QSignalSpy changes(&hidden, &HostSetPref::changed);
    hidden.add({"early.example", "stored.example"});
    hidden.add({});
    hidden.remove("never.example");
    EXPECT_EQ(changes.count(), 0);
    hidden.remove("early.example");
    EXPECT_EQ(prefs.getStringList(DiscoverSources::kHiddenKey), QStringList{"stored.example"});
}

TEST_F(SourcesTest, TheSearchsWaitForFavouritesEndsQuietlyWhenTheSourcesGo)
{
    // The favourites never arrive (no database here), so the wait runs its two seconds; the sources go first,
    // as at shut-down, and the wait must answer without touching them.
    auto sources = make();
    ASSERT_FALSE(sources->favoritesLoaded());
    std::optional<QStringList> favourites;
    {
        // The engine refers to the sources, so this block ends its life before theirs. The copied
        // deps live on in the coroutine.
        NovelSearchEngine engine(*sources);
        SearchNotifierDeps deps = engine.notifierDeps();
        // The lambda captures nothing and takes its data as parameters, because parameters are
        // kept in the coroutine frame while captures would die with the temporary lambda at the
        // first suspension. The result goes out by reference, so favourites is declared outside
        // the block.
        [](SearchNotifierDeps d, std::optional<QStringList> &out) -> QCoro::Task<> {
            auto hosts = d.favoriteHosts();
            out = co_await hosts;
        }(deps, favourites);
    }
    sources.reset();
    // The wait goes on after both objects are gone and must still end, with an empty list as the
    // answer.
    ASSERT_TRUE(waitUntil([&] { return favourites.has_value(); }));
    EXPECT_TRUE(favourites->isEmpty());
}

TEST(CustomSourcesForm, HostsNamesAndTheStoredList)
{
    EXPECT_EQ((CustomSource{"https://WWW.Site.example/x/", std::nullopt}.host()), "site.example");
    EXPECT_EQ((CustomSource{"https://m.site.example/", std::nullopt}.host()), "m.site.example");
    EXPECT_EQ((CustomSource{"site.example/path", std::nullopt}.host()), "site.example/path");
    // A display name of blanks counts as none, and the host is shown in its place.
    EXPECT_EQ((CustomSource{"https://s.example/", QStringLiteral("   ")}.effectiveName()), "s.example");
    // Stricter than host() above: only http and https addresses give a host, and anything else
    // gives no value where host() would return the text.
    EXPECT_EQ(CustomSources::novelHost("HTTP://WWW.Novel.Example/book/1"), "novel.example");
    EXPECT_FALSE(CustomSources::novelHost("novel.example/book/1"));
    EXPECT_FALSE(CustomSources::novelHost("ftp://novel.example/"));
    EXPECT_FALSE(CustomSources::novelHost(""));

    TempDataDir data;
    ScopedAppScope scope;
    PreferenceStore &prefs = scope.scope().prefs();
    // One element that is not a custom source makes the whole stored text unreadable: the empty list.
    for (const char *bad : {R"([{"url": "https://a.example/"}, {"url": 5}])", R"([{"url": "https://a.example/"}, "junk"])",
                            R"([{"url": "https://a.example/", "displayName": 3}])", R"({"url": "https://a.example/"})"}) {
        prefs.setString(CustomSources::kPrefKey, QString::fromUtf8(bad));
        EXPECT_TRUE(CustomSources::read(prefs).isEmpty()) << bad;
        EXPECT_EQ(*prefs.getString(CustomSources::kPrefKey), QString::fromUtf8(bad)); // reading leaves it as it was
    }
    // A null display name is read as absent, and writing the list back then leaves the key out
    // altogether.
    prefs.setString(CustomSources::kPrefKey,
                    R"([{"url": "https://a.example/", "displayName": null}, {"url": "https://b.example/", "displayName": "B"}])");
    const QList<CustomSource> read = CustomSources::read(prefs);
    ASSERT_EQ(read.size(), 2);
    EXPECT_FALSE(read[0].displayName);
    EXPECT_EQ(read[1].displayName, "B");
    CustomSources::write(prefs, read);
    const QJsonArray written = QJsonDocument::fromJson(prefs.getString(CustomSources::kPrefKey)->toUtf8()).array();
    EXPECT_FALSE(written[0].toObject().contains("displayName"));
    // Each object is written "url" first, then "displayName".
    EXPECT_EQ(*prefs.getString(CustomSources::kPrefKey),
              R"([{"url":"https://a.example/"},{"url":"https://b.example/","displayName":"B"}])");
    prefs.setString(CustomSources::kPrefKey, "not json");
    EXPECT_TRUE(CustomSources::read(prefs).isEmpty());
}

TEST_F(SourcesTest, NovelSitesAreCoveredOnceAndNotDuringReview)
{
    // Replaced before make(), because the sources fetch the catalogue as they start.
    m_catalogue = QJsonArray{source("hidden.example", {{"is_visible", false}, {"display_name", "Hidden"}}),
                             source("down.example", {{"status", "down"}})};
    auto sources = make(false);
    CustomSourcesNotifier &custom = sources->custom();
    runTask(custom.ensureForNovelUrl("https://www.hidden.example/novel/1"));
    ASSERT_EQ(custom.sources().size(), 1);
    EXPECT_EQ(custom.sources()[0].url, "https://hidden.example/");
    EXPECT_EQ(custom.sources()[0].displayName, "Hidden");
    EXPECT_TRUE(sources->revealed().contains("hidden.example"));
    // The second novel of the same site finds the source added above, so nothing is stored and
    // only the log tells of it.
    runTask(custom.ensureForNovelUrl("https://hidden.example/novel/2"));
    EXPECT_TRUE(m_log.contains("[CustomSources] ensure: hidden.example already covered"));

    // A site the catalogue lists as down still gets its own source. Its entry has no display name,
    // so the new source has none, and the host is not put among the revealed ones.
    runTask(custom.ensureForNovelUrl("https://down.example/n"));
    EXPECT_EQ(custom.sources().last().url, "https://down.example/");
    EXPECT_FALSE(custom.sources().last().displayName);
    EXPECT_FALSE(sources->revealed().contains("down.example"));
    // Without a scheme novelHost() finds no host, so the call is logged and ends. The stored count
    // stays at two.
    runTask(custom.ensureForNovelUrl("novel.example/no-scheme"));
    EXPECT_TRUE(m_log.contains("[CustomSources] ensure: no usable host in \"novel.example/no-scheme\""));
    EXPECT_EQ(CustomSources::read(m_scope.scope().prefs()).size(), 2);
}

TEST_F(SourcesTest, CustomAddsAreKeptOncePerAddress)
{
    auto sources = make();
    CustomSourcesNotifier &custom = sources->custom();
    // Addresses are compared as exact text. The second add has the same address and is dropped
    // with its name, while the third lacks the final slash and counts as another source; remove()
    // is just as exact.
    runTask(custom.add(CustomSource{"https://x.example/", std::nullopt}));
    runTask(custom.add(CustomSource{"https://x.example/", QStringLiteral("again")}));
    runTask(custom.add(CustomSource{"https://x.example", std::nullopt}));
    EXPECT_EQ(custom.sources().size(), 2);
    runTask(custom.remove("https://x.example"));
    EXPECT_EQ(CustomSources::read(m_scope.scope().prefs()).size(), 1);
}

// Only a source the user typed or chose is theirs to reach on their own network; one added for the site of a
// library novel has an address that came from elsewhere, until the user adds it by hand too.
TEST_F(SourcesTest, OnlySourcesAddedByHandAreTheUsersOwn)
{
    auto sources = make();
    CustomSourcesNotifier &custom = sources->custom();
    PreferenceStore &prefs = m_scope.scope().prefs();
    runTask(custom.ensureForNovelUrl("https://nas.example/novel/1"));
    // The second argument marks the source as added by hand; ensureForNovelUrl() above sets no
    // such mark.
    runTask(custom.add(CustomSource{"https://home.example/", std::nullopt}, true));
    EXPECT_FALSE(CustomSources::addedByHand(prefs, "nas.example"));
    EXPECT_TRUE(CustomSources::addedByHand(prefs, "home.example"));
    EXPECT_TRUE(CustomSources::addedByHand(prefs, "www.home.example"));
    EXPECT_FALSE(CustomSources::addedByHand(prefs, "other.home.example"));

    // The address is already in the list, so no second entry appears, but the mark is still set.
    runTask(custom.add(CustomSource{"https://nas.example/", std::nullopt}, true));
    EXPECT_EQ(custom.sources().size(), 2);
    EXPECT_TRUE(CustomSources::addedByHand(prefs, "nas.example"));
    // Removing a source takes its mark away too; otherwise the host would go on counting as the
    // user's own.
    runTask(custom.remove("https://home.example/"));
    EXPECT_FALSE(CustomSources::addedByHand(prefs, "home.example"));
    EXPECT_EQ(prefs.getStringList(CustomSources::kByHandKey), QStringList{"https://nas.example/"});
}

TEST_F(SourcesTest, StoreReviewAddsNothing)
{
    auto sources = make(true, true);
    // Asserted first, because the empty lists below say something about review only if the status
    // has arrived.
    ASSERT_TRUE(sources->underReview());
    runTask(sources->custom().ensureForNovelUrl("https://a.example/n/1"));
    EXPECT_TRUE(sources->custom().sources().isEmpty());
    EXPECT_TRUE(CustomSources::read(m_scope.scope().prefs()).isEmpty());
}

TEST(GutenbergOrigin, SettingReducedToAnHttpsOriginAndUsedByTheReviewRecord)
{
    TempDataDir data;
    ScopedAppScope scope;
    PreferenceStore &prefs = scope.scope().prefs();
    // Path and query are dropped and a port is kept; surrounding blanks go and the host is
    // lower-cased. An empty setting, another scheme or text that is no address gives the default
    // origin.
    const QList<std::pair<QString, QString>> cases{
        {"", "https://www.gutenberg.org"},
        {"https://mirror.example:8443/ebooks/?x=1", "https://mirror.example:8443"},
        {"  https://Mirror.Example  ", "https://mirror.example"},
        {"http://mirror.example", "https://www.gutenberg.org"},
        {"file:///srv/books", "https://www.gutenberg.org"},
        {"not an address", "https://www.gutenberg.org"},
    };
    for (const auto &[stored, origin] : cases) {
        // The origin is asked for again after each write with no store passed in, so the setting
        // is read from the current scope and not remembered from the first call.
        prefs.setString(ServiceEndpoints::kGutenbergOriginKey, stored);
        EXPECT_EQ(ServiceEndpoints::gutenbergOrigin(), origin) << stored.toStdString();
    }
    // The review entry takes its host from the same setting, and its base address is the origin
    // with a slash added.
    prefs.setString(ServiceEndpoints::kGutenbergOriginKey, "https://mirror.example");
    EXPECT_EQ(SourcePicker::reviewEntry().host, "mirror.example");
    EXPECT_EQ(SourcePicker::reviewEntry().baseUrl, "https://mirror.example/");
}
