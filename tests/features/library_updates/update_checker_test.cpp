/*
 * Tests the check of a single novel, from loading its page to the totals stored for it. A scripted
 * fetcher stands in for the browser and a fake server for the service, and both read their
 * settings at the moment of the call, so a test changes a member and checks again on the same row.
 * The chapter list comes either from the service or, when the service asks for it, from HTML
 * captured on the client. Results are judged by the kind of outcome, the novel's row and the order
 * of the fetcher's calls.
 */
#include "updates_fixture.h"

#include "core/logging/log.h"
#include "features/byo/domain/client_fetch.h"
#include "features/library_updates/live_update_checker.h"

#include <QJsonArray>

namespace {

// A fetcher that answers each kind of page from a script, or fails as told.
class ScriptedFetcher : public HtmlFetcher
{
public:
    enum class Fail { none, challenge, timeout, listApi, cancelled };
    Fail hiddenFails = Fail::none;
    Fail listFails = Fail::none;
    bool warm = false;
    // Each call is noted before it may throw, so failed attempts appear here too.
    QStringList calls;

    bool hasWarmCookiesFor(const QString &) const override { return warm; }
    QCoro::Task<QString> fetchHidden(QString url, bool) override
    {
        calls << "hidden " + url;
        throwFor(hiddenFails);
        co_return QStringLiteral("<html>novel page</html>");
    }
    QCoro::Task<QString> fetchVisible(QString url) override
    {
        calls << "visible " + url;
        // Of the scripted page failures only a cancellation reaches the visible browser. A
        // challenge or a timeout set for the hidden page leaves this one working, as when a person
        // can deal with it.
        throwFor(hiddenFails == Fail::cancelled ? Fail::cancelled : Fail::none);
        co_return QStringLiteral("<html>novel page (visible)</html>");
    }
    QCoro::Task<QString> fetchListApiHidden(QString pageUrl, QString listApiUrl, QString, QMap<QString, QString>, QJsonObject) override
    {
        calls << "listApi " + pageUrl + " " + listApiUrl;
        throwFor(listFails);
        co_return QStringLiteral("{\"list\": true}");
    }
    // Has no failure script, so an escalation to the visible list request succeeds.
    QCoro::Task<QString> fetchVisibleListApi(QString pageUrl, QString, QString, QMap<QString, QString>, QJsonObject) override
    {
        calls << "visibleListApi " + pageUrl;
        co_return QStringLiteral("{\"list\": \"visible\"}");
    }

private:
    // Turns the script into the exception types a checker has to tell apart; the texts reappear in
    // the reasons and errors the tests compare.
    static void throwFor(Fail fail)
    {
        switch (fail) {
        case Fail::none:
            return;
        case Fail::challenge:
            throw CloudflareChallengeException("https://site/n", "interactive");
        case Fail::timeout:
            throw HtmlFetchTimeoutException("page load timed out");
        case Fail::listApi:
            throw ListApiException("status 500");
        case Fail::cancelled:
            throw HtmlFetchCancelledException("user_cancelled");
        }
    }
};

class UpdateCheckerTest : public UpdatesFixture
{
protected:
    UpdateCheckerTest()
    {
        auto fetcher = std::make_unique<ScriptedFetcher>();
        // The scope takes ownership two lines down, so the raw pointer is kept first for scripting
        // the fetcher later.
        m_fetcher = fetcher.get();
        m_scope.scope().set<HtmlFetcher>(std::move(fetcher));
        m_api.on("POST", "/novels/parse-meta", [this](const FakeHttpRequest &) {
            // The empty author checks that a blank answer does not erase the stored one. The count
            // here (12) differs from the list's (13), so a test can tell which of them became the
            // total.
            return FakeHttpReply::json(QJsonObject{{"novel_key", "n"}, {"title", "Fresh Title"}, {"author", ""},
                                                   {"chapter_count", m_metaCount}});
        });
        m_api.on("GET", "/novels/n/chapters", [this](const FakeHttpRequest &) {
            // With the flag set, the service refuses to supply the list and describes in m_needs
            // what the client has to fetch.
            if (m_clientFetch)
                return FakeApiServer::needsClientHtml(m_needs);
            QJsonArray chapters;
            for (int i = 1; i <= m_listCount; ++i)
                chapters.append(QJsonObject{{"idx", i}, {"title", QStringLiteral("Chapter %1").arg(i)}});
            return FakeHttpReply::json(QJsonObject{{"chapter_count", m_listCount}, {"chapters", chapters}});
        });
        m_api.on("POST", "/novels/n/parse-chapter-list", [this](const FakeHttpRequest &) {
            QJsonArray chapters;
            // Chapter 2 carries no address, so a captured list of 14 yields 13 stored addresses.
            for (int i = 1; i <= m_captureCount; ++i)
                chapters.append(QJsonObject{{"idx", i}, {"title", QStringLiteral("Captured %1").arg(i)},
                                            {"url", i == 2 ? QString() : QStringLiteral("https://site/c/%1").arg(i)}});
            return FakeHttpReply::json(QJsonObject{{"chapters", chapters}});
        });
        exec("INSERT INTO novels (novel_key, title, author, source_url, chapter_count, new_chapter_count, status, added_at, "
             "last_read_at, is_byo_html) VALUES ('n', 'Old', 'A', 'https://site/n', 10, 1, 'ongoing', 0, 0, 0)");
    }

    // Read anew for every check, so a second check in the same test starts from the totals the
    // first one left.
    NovelLocal row()
    {
        return runTask(db().run([](SqlConnection &conn) {
            return conn.selectRows(NovelsTable(), "SELECT * FROM novels WHERE novel_key = 'n'").first();
        }));
    }
    // The counter can be captured by reference because runTask returns only when the check is
    // over. Phases are reported only if the caller passes a list for them.
    CheckUpdateOutcome check(bool allowVisible, QList<CheckUpdatePhase> *phases = nullptr)
    {
        LiveNovelUpdateChecker checker;
        CheckUpdateOptions options;
        options.allowVisibleWebView = allowVisible;
        if (phases)
            options.onPhase = [phases](CheckUpdatePhase p) { phases->append(p); };
        int seeded = 0;
        CheckUpdateOutcome outcome = runTask(checker.check(row(), [&seeded] { ++seeded; }, options));
        m_seeded = seeded;
        return outcome;
    }

    ScriptedFetcher *m_fetcher = nullptr;
    int m_metaCount = 12;
    int m_listCount = 13;
    int m_captureCount = 0;
    int m_seeded = 0;
    bool m_clientFetch = false;
    QJsonObject m_needs{{"code", "needs_client_html"}, {"source_url", "https://site/n"}};
};

TEST_F(UpdateCheckerTest, NewChaptersFromTheServiceListAndTheRowsTotals)
{
    QList<CheckUpdatePhase> phases;
    const CheckUpdateOutcome outcome = check(false, &phases);
    ASSERT_TRUE(std::holds_alternative<CheckUpdateNewChapters>(outcome));
    // The list's 13 against the stored 10 gives 3; the page's own count of 12 would have given 2.
    // The badge below goes from 1 to 1 + 3 = 4.
    EXPECT_EQ(std::get<CheckUpdateNewChapters>(outcome).count, 3);
    EXPECT_EQ(one("SELECT title || '|' || author || '|' || chapter_count || '|' || new_chapter_count || '|' || "
                  "(last_checked_at IS NOT NULL) FROM novels"),
              "Fresh Title|A|13|4|1");
    // The callback given to the check runs exactly once in a successful pass.
    EXPECT_EQ(m_seeded, 1);
    EXPECT_EQ(phases, (QList<CheckUpdatePhase>{CheckUpdatePhase::loadingPage, CheckUpdatePhase::readingPage,
                                               CheckUpdatePhase::fetchingChapters, CheckUpdatePhase::saving}));
    EXPECT_TRUE(m_api.requests(0).at(1).query.hasQueryItem("refresh"));

    // Fewer chapters: no change, the total goes down and the badge stays.
    m_listCount = 8;
    EXPECT_TRUE(std::holds_alternative<CheckUpdateNoChange>(check(false)));
    EXPECT_EQ(one("SELECT chapter_count || '|' || new_chapter_count FROM novels"), "8|4");
}

TEST_F(UpdateCheckerTest, AFinishedNovelCatchesUpAndKeepsNoBadge)
{
    exec("UPDATE novels SET custom_status = 'completed'");
    // Chapter indexes count from 0, so 9 is the last of the ten stored chapters and the reader is
    // at the end.
    exec("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES ('n', 9, 1.0, 0)");
    const CheckUpdateOutcome outcome = check(false);
    ASSERT_TRUE(std::holds_alternative<CheckUpdateNewChapters>(outcome));
    EXPECT_EQ(std::get<CheckUpdateNewChapters>(outcome).count, 3);
    // The three new chapters are reported in the outcome but not added to the badge, and the old
    // badge of 1 is cleared as well.
    EXPECT_EQ(one("SELECT new_chapter_count FROM novels"), "0");
    // The reading position moves to the new last chapter, 13 - 1 = 12, so the finished novel stays
    // read to the end.
    EXPECT_EQ(one("SELECT chapter_idx FROM reading_progress WHERE novel_key = 'n'"), "12");
}

TEST_F(UpdateCheckerTest, AClientFetchedListIsCapturedParsedAndStored)
{
    m_clientFetch = true;
    m_captureCount = 14;
    LogCapture log;
    const CheckUpdateOutcome outcome = check(false);
    ASSERT_TRUE(std::holds_alternative<CheckUpdateNewChapters>(outcome));
    // Fourteen captured chapters against ten stored.
    EXPECT_EQ(std::get<CheckUpdateNewChapters>(outcome).count, 4);
    // The row started with this flag at 0; needing the client's HTML once turns the novel into a
    // manually checked one.
    EXPECT_EQ(one("SELECT is_byo_html FROM novels"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM chapters WHERE novel_key = 'n' AND source_chapter_url LIKE 'https://site/c/%'"), "13");
    EXPECT_TRUE(log.contains("reused=true"));
    EXPECT_TRUE(log.contains("[NovelUpdateChecker] persisted 14 chapter URLs"));
    // The HTML loaded for the metadata also serves the chapter list, which is what "reused=true"
    // in the log refers to.
    EXPECT_EQ(m_fetcher->calls, QStringList{"hidden https://site/n"}); // the page is loaded once

    // An answer with no count and no chapters keeps the page's count.
    m_captureCount = 0;
    EXPECT_TRUE(std::holds_alternative<CheckUpdateNoChange>(check(false)));
    // The empty capture falls back to the metadata's 12. That is below the 14 stored before, so
    // the check counts as no change.
    EXPECT_EQ(one("SELECT chapter_count FROM novels"), "12");
}

TEST_F(UpdateCheckerTest, HiddenObstaclesNeedAPersonAndAVisibleCheckShowsThePage)
{
    struct Case {
        const char *name;
        // The page and the list request fail independently, so a case can let the page load and
        // stop only at the list.
        ScriptedFetcher::Fail hidden, list;
        bool warm;
        bool listApi;
        const char *needs; // empty: a failure
    };
    // The last two cases differ only in the cookies: a list timeout without warm ones asks for a
    // person, since a visit may help, while the same timeout with warm ones is a plain failure.
    const QList<Case> cases{
        {"challenge", ScriptedFetcher::Fail::challenge, ScriptedFetcher::Fail::none, false, false, "Cloudflare challenge (interactive)"},
        {"timeout", ScriptedFetcher::Fail::timeout, ScriptedFetcher::Fail::none, false, false, "page load timed out"},
        {"list api error", ScriptedFetcher::Fail::none, ScriptedFetcher::Fail::listApi, false, true, "list_api failed (status 500)"},
        {"list api cold", ScriptedFetcher::Fail::none, ScriptedFetcher::Fail::timeout, false, true, "list_api timed out on cold cookies"},
        {"list api warm", ScriptedFetcher::Fail::none, ScriptedFetcher::Fail::timeout, true, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_fetcher->hiddenFails = c.hidden;
        m_fetcher->listFails = c.list;
        m_fetcher->warm = c.warm;
        m_clientFetch = c.listApi;
        m_captureCount = 3;
        // The entry stays in m_needs for the cases that follow and for the visible check after the
        // loop.
        if (c.listApi)
            m_needs.insert("list_api", QJsonObject{{"url", "https://site/api/chapters"}});
        const CheckUpdateOutcome outcome = check(false);
        // An empty string begins with its terminating zero, so this is false exactly for the case
        // that expects a failure.
        if (*c.needs) {
            ASSERT_TRUE(std::holds_alternative<CheckUpdateNeedsInteraction>(outcome));
            EXPECT_EQ(std::get<CheckUpdateNeedsInteraction>(outcome).reason, c.needs);
        } else {
            EXPECT_TRUE(std::holds_alternative<CheckUpdateFailed>(outcome));
        }
    }
    EXPECT_EQ(one("SELECT last_checked_at IS NULL FROM novels"), "1"); // never stamped by a failed check

    // With a person at the screen: the visible browser shows the page, and the list API escalates to it.
    m_fetcher->calls.clear();
    // The rest of the script is inherited from the last case: the page loads, the service asks for
    // client HTML and the list address is set.
    m_fetcher->listFails = ScriptedFetcher::Fail::listApi;
    EXPECT_FALSE(std::holds_alternative<CheckUpdateFailed>(check(true)));
    // With a visible browser allowed, the hidden page load is skipped. The list is still tried
    // hidden first, and only its failure brings up the visible request.
    EXPECT_EQ(m_fetcher->calls, (QStringList{"visible https://site/n", "listApi https://site/n https://site/api/chapters",
                                             "visibleListApi https://site/n"}));
    // Closing the visible browser is a failure with the fetcher's cancellation.
    m_fetcher->hiddenFails = ScriptedFetcher::Fail::cancelled;
    // A cancellation is not turned into a request for interaction, because the person has already
    // declined.
    const CheckUpdateOutcome cancelled = check(true);
    ASSERT_TRUE(std::holds_alternative<CheckUpdateFailed>(cancelled));
    EXPECT_TRUE(std::get<CheckUpdateFailed>(cancelled).error.contains("user_cancelled"));
}

} // namespace
