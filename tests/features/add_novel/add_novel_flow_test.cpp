/*
 * Runs the path of adding a novel from a pasted or captured address to a row in the library,
 * against a fake HTTP server and a real database in a temporary directory. An address is resolved
 * by the service or, when the service asks for the page itself, from HTML the client supplies.
 * Chapter titles and covers then arrive in background work, so most tests wait for that work
 * before they read state or rows. Later tests drive the same notifier through the sheet's model,
 * with its cover timer, navigation and reports. The notifier, the database service and several key
 * registries are shared instances, and each step builds on what the steps before it left there.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/json_read.h"
#include "core/network/needs_client_html.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/add_novel/data/add_novel_service.h"
#include "features/add_novel/data/resolve_service.h"
#include "features/add_novel/presentation/add_novel_sheet_model.h"
#include "features/add_novel/presentation/resolve_notifier.h"
#include "features/auth/domain/account_state.h"
#include "features/byo/domain/client_fetch.h"
#include "shared/components/feedback_sheet_door.h"
#include "shared/navigation/navigation_requests.h"
#include "support/analytics_events.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Answers from fields the test sets and ignores the page text it receives. It stands for both
// kinds of reading, the novel's details and its chapter list, and for the cover upload.
class FakeByo : public ByoHtmlService
{
public:
    std::optional<NovelPreview> meta; // none: parseMeta fails
    ParseChapterListResponse list;
    // Unset, the upload completes without giving an address, which differs from a failure.
    std::optional<QString> uploadAnswer;
    int uploads = 0;
    QStringList metaSources;

    // The address is noted before the failure, so a test can see what was asked even when parsing
    // fails. The throw sits in a coroutine and reaches whoever awaits the task, not the caller of
    // the function.
    QCoro::Task<NovelPreview> parseMeta(QString, QString sourceUrl) override
    {
        metaSources << sourceUrl;
        if (!meta)
            throw std::runtime_error("parse-meta failed");
        co_return *meta;
    }
    QCoro::Task<ParseChapterListResponse> parseChapterListResponse(QString, QString, int, QString) override
    {
        co_return list;
    }
    // Counts calls, not successes: an upload that yields no address raises the count too.
    QCoro::Task<std::optional<QString>> uploadCover(QString, QByteArray) override
    {
        ++uploads;
        co_return uploadAnswer;
    }
};

// Serves a tiny image and an empty list answer in place of the client's own web fetches.
class FakeFetcher : public HtmlFetcher
{
public:
    QStringList imageUrls;
    bool failImage = false;
    // The address is recorded before a refusal, so imageUrls lists attempts.
    QCoro::Task<QByteArray> fetchImageBytes(QString url) override
    {
        imageUrls << url;
        if (failImage)
            throw std::runtime_error("image fetch refused");
        co_return QByteArray("\x89PNG", 4);
    }
    // The content does not matter, since FakeByo ignores it and returns its own list. Tests choose
    // the outcome of a list fetch through m_byo->list.
    QCoro::Task<QString> fetchListApiHidden(QString, QString, QString, QMap<QString, QString>, QJsonObject) override
    {
        co_return QStringLiteral("{}");
    }
};

// Gives a count of 3 and a title made from the key, so a test can tell these values from later
// ones. Without a cover argument the cover address is empty and no upload is due.
NovelPreview preview(const QString &key, const QString &cover = {})
{
    return NovelPreview::fromJson(QJsonObject{{"novel_key", key}, {"title", "T " + key}, {"cover_url", cover},
                                              {"chapter_count", 3}, {"source_url", "https://site.example/n/" + key}});
}

// The number of titles and the announced count are separate on purpose: a source may announce 125
// chapters and list only 120. Numbers start at 1, while the database rows start at idx 0.
QJsonObject chapterList(int titles, int count)
{
    QJsonArray chapters;
    for (int i = 1; i <= titles; ++i)
        chapters.append(QJsonObject{{"idx", i}, {"title", QStringLiteral("Chapter %1").arg(i)}});
    return QJsonObject{{"chapter_count", count}, {"chapters", chapters}};
}

// A result cell as text ("NULL" for NULL).
QString cell(const SqlRow &row, int column)
{
    return sqlValueText(row.values().at(column));
}

// Supplies fixed HTML and, if asked for, notes each address it was called with. The list belongs
// to the caller and must live until the resolve has finished.
ProvideHtml htmlOf(QString html, QStringList *asked = nullptr)
{
    return [html, asked](QString url) -> QCoro::Task<QString> {
        // The body reads html and asked through the lambda object, so that object must stay alive
        // while the coroutine runs.
        if (asked)
            *asked << url;
        co_return html;
    };
}

ProvideHtml cancelled()
{
    return [](QString) -> QCoro::Task<QString> {
        throw HtmlFetchCancelledException();
        // Not reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of travelling inside the task, as it does for a page the user
        // closes.
        co_return QString();
    };
}

// Gives each test an app scope, a data directory and a server of its own. The constructor
// registers the fakes before any test body can touch the notifier; tests then change the fakes'
// fields or the server's answers.
class AddNovelTest : public ::testing::Test
{
protected:
    AddNovelTest() : m_api(1)
    {
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>());
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        startSharedClientAgainst(m_api, {}, std::chrono::milliseconds(400));
        // The plain pointer is taken before the move because the scope owns the fake afterwards.
        // It stays usable as long as the scope holds the service.
        auto byo = std::make_unique<FakeByo>();
        m_byo = byo.get();
        m_scope.scope().set<ByoHtmlService>(std::move(byo));
        auto fetcher = std::make_unique<FakeFetcher>();
        m_fetcher = fetcher.get();
        m_scope.scope().set<HtmlFetcher>(std::move(fetcher));
        // The handler calls m_resolveAnswer when a request arrives, so a test can swap the answer
        // at any time without registering the route again. The address is noted first, as the
        // service received it.
        m_api.on("POST", "/novels/resolve", [this](const FakeHttpRequest &r) {
            const QString url = r.json().toObject().value("url").toString();
            m_resolvedUrls << url;
            return m_resolveAnswer(url);
        });
    }

    AppDatabase &db() { return DatabaseService::instance().db(); }
    ResolveNotifier &notifier() { return ResolveNotifier::instance(); }
    QList<SqlRow> rows(const QString &sql, const QList<SqlValue> &args = {}) { return runTask(db().select(sql, args)); }
    QString one(const QString &sql) { return cell(rows(sql).first(), 0); }
    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(db().execute(sql, args)); }
    // A resolve reports success before its titles and cover are in, so rows and counts are read
    // after this. A failed wait ends only this helper: the test goes on and is marked as failed.
    void settle()
    {
        ASSERT_TRUE(waitUntil([this] { return notifier().backgroundTasks() == 0; }));
    }
    // The key goes into the route as it is. A key with reserved characters must be passed already
    // percent-encoded to match the request.
    void answerChapters(const QString &key, const QJsonObject &answer)
    {
        m_api.on("GET", "/novels/" + key + "/chapters", [answer](const FakeHttpRequest &) { return FakeHttpReply::json(answer); });
    }
    void answerChapters422(const QString &key, const QJsonObject &detail)
    {
        m_api.on("GET", "/novels/" + key + "/chapters",
                 [detail](const FakeHttpRequest &) { return FakeApiServer::needsClientHtml(detail); });
    }
    // Returns a reference into the notifier's current state, so it must not be kept across the
    // next change of state. A different state throws with its index, which names the actual state
    // in the test's output.
    template <class S>
    const S &stateAs()
    {
        const S *state = std::get_if<S>(&notifier().state());
        if (!state)
            throw std::runtime_error("unexpected state " + std::to_string(notifier().state().index()));
        return *state;
    }
    QString errorMessage() { return stateAs<ResolveError>().message; }

    // Members are built from top to bottom and destroyed in reverse, so the data directory exists
    // before the scope and the server and outlasts both. Keep it first.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeApiServer m_api;
    FakeByo *m_byo = nullptr;
    FakeFetcher *m_fetcher = nullptr;
    QStringList m_resolvedUrls;
    // The default answer announces 3 chapters, so another count in the state or in a row must have
    // come from the chapter list.
    std::function<FakeHttpReply(const QString &)> m_resolveAnswer = [](const QString &) {
        return FakeHttpReply::json(QJsonObject{{"novel_key", "k1"}, {"title", "One"}, {"chapter_count", 3}});
    };
    // Answers with the key alone. Title, count and cover are missing, which a resolve must accept.
    void resolveTo(const QString &key)
    {
        m_resolveAnswer = [key](const QString &) { return FakeHttpReply::json(QJsonObject{{"novel_key", key}}); };
    }
};

QJsonObject needsHtmlDetail(const QString &coverHint = {})
{
    Q_UNUSED(coverHint);
    // The hint address differs from the source address, so a test can tell which of the two was
    // loaded. There is no list_api here; tests that need one add it to their copy.
    return QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://site.example/n/k1"},
                       {"hint_url", "https://site.example/n/k1?page"}, {"endpoint", "/novels/resolve"}};
}

} // namespace

TEST_F(AddNovelTest, ResolveServiceReadsAnswersAndPassesClientFetchOn)
{
    ResolveService service;
    // An empty object is a valid answer and is filled with defaults: no chapters and the status
    // "ongoing".
    m_api.on("GET", "/novels/empty", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}); });
    const NovelPreview empty = runTask(service.resolveByKey("empty"));
    EXPECT_EQ(empty.chapterCount(), 0);
    EXPECT_EQ(empty.status(), "ongoing");

    struct Case {
        const char *answer;
        int count;
        QList<ChapterHeading> chapters;
    };
    // Count and list are read independently, so a list without a count leaves 0 and not its
    // length. A fractional count is cut, 4.8 to 4; 3.0 is accepted as number 3; a title that is
    // null or absent becomes empty text.
    const Case cases[] = {
        {R"({"chapter_count":7})", 7, {}},
        {R"({"chapters":[{"idx":1,"title":"A"}]})", 0, {{1, "A"}}},
        {R"({"chapter_count":4.8,"chapters":[{"idx":3.0,"title":null},{"idx":4}]})", 4, {{3, ""}, {4, ""}}},
    };
    for (const Case &c : cases) {
        const ChapterListResult result = ResolveService::readChapterList(QJsonDocument::fromJson(c.answer).object());
        EXPECT_EQ(result.count, c.count) << c.answer;
        EXPECT_EQ(result.chapters, c.chapters) << c.answer;
    }
    // The number of a chapter is what identifies it, so unlike the title it has no default. One
    // entry without a numeric idx makes the whole list fail instead of being skipped.
    for (const char *bad : {R"({"chapters":[{"title":"no idx"}]})", R"({"chapters":[3]})", R"({"chapters":[{"idx":"1"}]})"})
        EXPECT_THROW(ResolveService::readChapterList(QJsonDocument::fromJson(bad).object()), JsonTypeError) << bad;

    // Query only with refresh; the key is percent-encoded into the path.
    answerChapters("a%2Fb%20c", chapterList(2, 2));
    // The slash must travel as %2F, since a plain one would split the key into two path segments
    // and miss the route registered above.
    EXPECT_EQ(runTask(service.fetchChapters("a/b c", true)).chapters.size(), 2);
    EXPECT_EQ(m_api.requests(0).last().query.queryItemValue("refresh"), "true");
    runTask(service.fetchChapters("a/b c"));
    EXPECT_TRUE(m_api.requests(0).last().query.isEmpty());

    // An HTTP failure is logged with its status and message, then passed on.
    m_api.on("GET", "/novels/gone", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}, 404); });
    m_api.on("GET", "/novels/gone/chapters", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}, 404); });
    {
        // The block limits the capture to these two calls. Each must log exactly one line, so a
        // failure that passes through several levels may not be logged twice by the service.
        LogCapture logs;
        EXPECT_THROW(runTask(service.resolveByKey("gone")), HttpRequestError);
        EXPECT_THROW(runTask(service.fetchChapters("gone")), HttpRequestError);
        for (const char *head : {"[ResolveService] resolveByKey DioException: status=404 message=",
                                 "[ResolveService] fetchChapters DioException: status=404 message="})
            EXPECT_EQ(logs.lines().filter(QString::fromUtf8(head)).size(), 1) << head << "\n" << logs.lines().join('\n').toStdString();
    }

    answerChapters422("x", needsHtmlDetail());
    try {
        runTask(service.fetchChapters("x"));
        FAIL() << "no failure";
    } catch (const HttpRequestError &e) {
        // The request for HTML arrives as an ordinary HTTP failure that carries the typed
        // exception inside. Callers catch HttpRequestError and look within; the check comes first
        // because the next line dereferences the result.
        ASSERT_TRUE(e.errorAs<NeedsClientHtmlException>());
        EXPECT_EQ(e.errorAs<NeedsClientHtmlException>()->hintUrl, "https://site.example/n/k1?page");
    }
}

TEST_F(AddNovelTest, ResolveFailuresEndInTheirMessages)
{
    // Trimmed when sent.
    answerChapters("k1", chapterList(0, 3));
    runTask(notifier().resolve("  https://site.example/n/k1 \n", htmlOf("")));
    EXPECT_EQ(m_resolvedUrls.last(), "https://site.example/n/k1");
    EXPECT_EQ(stateAs<ResolveSuccess>().preview.novelKey(), "k1");
    // Lets the title load of this resolve finish, so that it cannot mix with the failures set up
    // next.
    settle();

    // Needs HTML, user cancels: the state passes ResolveNeedsHtml.
    m_api.failNext(0, FakeApiServer::needsClientHtml(needsHtmlDetail()), 1);
    QList<int> seen;
    // Records the index of each state passed through, because the end state alone would not show
    // the stop at the HTML step. The lambda refers to a local list and has no context object, so
    // it must be disconnected by hand before the test ends.
    auto connection = QObject::connect(&notifier(), &ResolveNotifier::stateChanged, [&] { seen << int(notifier().state().index()); });
    runTask(notifier().resolve("https://site.example/n/k1", cancelled()));
    QObject::disconnect(connection);
    // 2 is the place of ResolveNeedsHtml in the state's variant. Reordering the alternatives
    // changes this number.
    EXPECT_TRUE(seen.contains(2));
    EXPECT_EQ(errorMessage(), "Verification cancelled");

    // Needs HTML, the page cannot be read.
    m_api.failNext(0, FakeApiServer::needsClientHtml(needsHtmlDetail()), 1);
    QStringList asked;
    runTask(notifier().resolve("https://site.example/n/k1", htmlOf("<html/>", &asked)));
    // The page is loaded from the hint address, not from the source address. FakeByo has no
    // details to give yet, so reading the page then fails.
    EXPECT_EQ(asked, QStringList{"https://site.example/n/k1?page"});
    EXPECT_EQ(errorMessage(), "Could not extract novel from page");

    // A hint address that is not http(s) is never loaded.
    QJsonObject badHint = needsHtmlDetail();
    badHint["hint_url"] = "file:///etc/passwd";
    m_api.failNext(0, FakeApiServer::needsClientHtml(badHint), 1);
    asked.clear();
    // From here on a loaded page could be read. The error below can therefore only come from
    // refusing the address, which the empty list of asked addresses confirms.
    m_byo->meta = preview("k1");
    runTask(notifier().resolve("https://site.example/n/k1", htmlOf("<html/>", &asked)));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(errorMessage(), "Could not extract novel from page");

    // A wrong answer shape; both failure lines carry the stack of the reader's throw after a line break.
    m_api.failNext(0, FakeHttpReply::json(QJsonObject{{"chapter_count", "many"}}), 1);
    // Two levels log this failure, the service and the notifier, and each is expected to do so
    // once.
    LogCapture logs;
    runTask(notifier().resolve("https://site.example/n/k1", htmlOf("")));
    EXPECT_EQ(errorMessage(), "Could not resolve URL");
    for (const QString &head : {QStringLiteral("[ResolveService] unexpected error: "), QStringLiteral("[ResolveNotifier] resolve error: ")}) {
        const QStringList hits = logs.lines().filter(head);
        ASSERT_EQ(hits.size(), 1) << head.toStdString();
        // The first part holds the prefix with the error's text and the second starts the stack at
        // "#0 ". A first part that ended with the bare prefix would mean the text was lost.
        const QStringList parts = hits.first().split(QLatin1Char('\n'));
        ASSERT_GE(parts.size(), 2) << hits.first().toStdString();
        EXPECT_FALSE(parts.at(0).endsWith(head)) << "the error's text comes first";
        EXPECT_TRUE(parts.at(1).startsWith(QStringLiteral("#0 "))) << hits.first().toStdString();
    }
}

TEST_F(AddNovelTest, ConnectionTimeoutIsShownByItsKind)
{
    // No connection comes about, so there is no status and no server message to show; the text is
    // made from the kind of failure.
    m_api.stallConnects(0);
    runTask(notifier().resolve("https://site.example/n/k1", htmlOf("")));
    EXPECT_EQ(errorMessage(), "connection timeout");
}

TEST_F(AddNovelTest, ResolveWithHtmlFallsBackToResolveOfTheSameAddress)
{
    answerChapters("k1", chapterList(1, 1));
    // Without details the supplied page is unreadable. Since the page's address is known, the
    // resolve goes to the service instead of ending in an error, and the title "One" shows that
    // the service answered.
    m_byo->meta.reset();
    runTask(notifier().resolveWithHtml("<html/>", htmlOf(""), std::nullopt, "https://site.example/n/k1"));
    EXPECT_EQ(m_resolvedUrls, QStringList{"https://site.example/n/k1"});
    EXPECT_EQ(stateAs<ResolveSuccess>().preview.title(), "One");
    settle();

    // A NovelUpdates page with its chapter list goes to the seed, not to the service's chapter list.
    m_byo->meta = preview("novelupdates:abc");
    m_byo->list.chapters = QList<ChapterListingEntry>{{1, "Prologue", "u1", {}}, {2, "One", "u2", {}}};
    // With no count in the parsed page the number of listed entries is used: 2 here, in place of
    // the 3 that preview() carries.
    m_byo->list.chapterCount = std::nullopt;
    // Taken after the first resolve has settled. An equal total afterwards shows that neither the
    // resolve route nor the chapter route was called.
    const int before = m_api.totalRequests();
    runTask(notifier().resolveWithHtml("<html/>", htmlOf(""), QString("<ul>list</ul>"), "https://nu.example/series/abc"));
    settle();
    settleUntil([&] { return m_api.totalRequests() == before; });
    EXPECT_EQ(m_api.totalRequests(), before);
    const ResolveSuccess &s = stateAs<ResolveSuccess>();
    EXPECT_EQ(s.chapters.size(), 2);
    EXPECT_EQ(s.preview.chapterCount(), 2);
    // The titles came from the supplied page, yet the novel is not marked as client-fetched,
    // unlike the list_api case in ChapterTitlesAfterResolve.
    EXPECT_FALSE(s.isByoHtml);
    EXPECT_EQ(m_byo->metaSources.last(), "https://nu.example/series/abc");
}

TEST_F(AddNovelTest, OnlyTheNewestResolveSetsTheState)
{
    m_resolveAnswer = [](const QString &url) {
        FakeHttpReply reply = FakeHttpReply::json(QJsonObject{{"novel_key", url.section('/', -1)}});
        // The older request answers 300 ms late and the newer one at once, so the outdated answer
        // arrives after the current one. The last part of the address serves as the key, which
        // shows whose answer won.
        reply.delayMs = url.endsWith("slow") ? 300 : 0;
        return reply;
    };
    answerChapters("slow", chapterList(0, 0));
    answerChapters("fast", chapterList(0, 0));
    auto first = notifier().resolve("https://site.example/slow", htmlOf(""));
    auto second = notifier().resolve("https://site.example/fast", htmlOf(""));
    // The newer task is awaited first and the older one after it, so the check runs when the late
    // answer has already come in. Checking after the first wait alone would prove nothing.
    runTask(second);
    runTask(first);
    settle();
    settleUntil([&] { return stateAs<ResolveSuccess>().preview.novelKey() == "fast"; });
    EXPECT_EQ(stateAs<ResolveSuccess>().preview.novelKey(), "fast");
}

TEST_F(AddNovelTest, ChapterTitlesAfterResolve)
{
    // 120 titles with count 125, the novel already in the library.
    runTask(AddNovelService::instance().addNovel(preview("k1"), false));
    // 120 titles against a count of 125: rows are written only for listed titles, while the novel
    // keeps the announced total. The row added above is needed, since chapters are not saved for a
    // novel outside the library.
    answerChapters("k1", chapterList(120, 125));
    runTask(notifier().resolve("https://site.example/n/k1", htmlOf("")));
    settle();
    const ResolveSuccess &s = stateAs<ResolveSuccess>();
    EXPECT_EQ(s.preview.chapterCount(), 125);
    EXPECT_EQ(s.chapters.size(), 120);
    EXPECT_FALSE(s.chaptersLoading);
    // The count is also published by key for parts of the app that do not hold the resolve state.
    EXPECT_EQ(ResolvedChapterCounts::instance().countFor("k1"), 125);
    EXPECT_EQ(one("SELECT COUNT(*) FROM chapters WHERE novel_key = 'k1'").toInt(), 120);
    EXPECT_EQ(one("SELECT chapter_count FROM novels WHERE novel_key = 'k1'").toInt(), 125);
    // The loading mark must be gone at the end, or the novel would keep showing as loading.
    EXPECT_TRUE(ChaptersLoadingNovels::instance().keys().isEmpty());

    // A 422 without a list API: lazy chain mode, nothing written.
    resolveTo("k2");
    answerChapters422("k2", needsHtmlDetail());
    runTask(notifier().resolve("https://site.example/n/k2", htmlOf("")));
    settle();
    const ResolveSuccess &lazy = stateAs<ResolveSuccess>();
    EXPECT_TRUE(lazy.isByoHtml);
    EXPECT_TRUE(lazy.chapters.isEmpty());
    EXPECT_FALSE(lazy.chaptersLoading);
    EXPECT_TRUE(rows("SELECT 1 FROM chapters WHERE novel_key = 'k2'").isEmpty());

    // A 422 whose list API yields nothing also ends lazily; one that yields titles marks the novel client-fetched.
    QJsonObject withList = needsHtmlDetail();
    // The list address turns the 422 into a fetch from the client. FakeByo still has an empty
    // list, so this first attempt ends with 0 chapters.
    withList["list_api"] = QJsonObject{{"url", "https://site.example/api/list"}};
    resolveTo("k3");
    answerChapters422("k3", withList);
    LogCapture logs;
    runTask(notifier().resolve("https://site.example/n/k3", htmlOf("")));
    settle();
    settleUntil([&] { return logs.lines().join('\n').contains("[ResolveNotifier] list_api seed → 0 chapters"); });
    EXPECT_TRUE(logs.lines().join('\n').contains("[ResolveNotifier] list_api seed → 0 chapters"));
    EXPECT_TRUE(stateAs<ResolveSuccess>().isByoHtml);

    m_byo->list.chapters = QList<ChapterListingEntry>{{1, "A", "u", {}}};
    // A count given by the page wins over the length of the list: one title, but 9 chapters.
    m_byo->list.chapterCount = 9;
    runTask(notifier().resolve("https://site.example/n/k3", htmlOf("")));
    settle();
    settleUntil([&] { return stateAs<ResolveSuccess>().chapters == (QList<ChapterHeading>{{1, "A"}}); });
    EXPECT_EQ(stateAs<ResolveSuccess>().chapters, (QList<ChapterHeading>{{1, "A"}}));
    EXPECT_EQ(stateAs<ResolveSuccess>().preview.chapterCount(), 9);
    EXPECT_TRUE(stateAs<ResolveSuccess>().isByoHtml);
}

TEST_F(AddNovelTest, ANotifierThatGoesEndsItsTitleLoad)
{
    // With the novel in the library the titles would be saved, so the zero rows at the end show
    // that the load was cut off and not that there was nowhere to write.
    runTask(AddNovelService::instance().addNovel(preview("k1"), false));
    m_api.on("GET", "/novels/k1/chapters", [](const FakeHttpRequest &) {
        FakeHttpReply reply = FakeHttpReply::json(chapterList(3, 3));
        reply.delayMs = 200;
        return reply;
    });
    // A notifier of its own instead of the shared one, so that it can be destroyed while its
    // request is still waiting for the reply held back for 200 ms.
    auto gone = std::make_unique<ResolveNotifier>();
    auto load = gone->fetchChaptersInBackground("k1");
    // The task outlives the object that started it. Whatever it runs from now on must not reach
    // for the notifier's members.
    gone.reset();
    // The notifier's end cancelled the request: the load ends at once and touches nothing of the notifier.
    runTask(std::move(load));
    EXPECT_EQ(one("SELECT COUNT(*) FROM chapters WHERE novel_key = 'k1'").toInt(), 0);
}

TEST_F(AddNovelTest, AddNovelWritesOnceAndKeepsWhatTheUserHas)
{
    // A row the reader stored before: body, variant and custom title survive.
    exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at, variant, custom_title) "
         "VALUES ('k1', 0, 'old', 'k1/0.txt', 1, 0, 'webplus', 'Mine')");
    // No synopsis, cover or variants in the answer, which lets the check below see how absent
    // values are stored.
    const NovelPreview p = NovelPreview::fromJson(QJsonObject{{"novel_key", "k1"}, {"title", "One"}, {"tags", QJsonArray{"a"}}});
    // Signed in, so the add is also sent to the server's library.
    AccountStateSource::instance().setState({true, false, "u1"});
    QList<QByteArray> posts;
    m_api.on("POST", "/library/k1", [&](const FakeHttpRequest &r) {
        posts << r.method;
        return FakeHttpReply::json(QJsonObject{});
    });
    // The arguments after the preview are the signed-in flag, the headings and the client-fetched
    // flag. Heading 1 lands on the existing row at idx 0 and heading 2 on a new row at idx 1.
    runTask(AddNovelService::instance().addNovel(p, true, {{1, "New"}, {2, "Two"}}, true));
    const SqlRow novel = rows("SELECT synopsis, cdn_cover_url, source_variants, ai_enabled, unlock_count, is_byo_html FROM novels").first();
    // An absent synopsis is stored as empty text, while the four columns after it stay NULL.
    EXPECT_FALSE(isSqlNull(novel.values().at(0)));
    EXPECT_EQ(cell(novel, 0), "");
    for (int column = 1; column <= 4; ++column)
        EXPECT_TRUE(isSqlNull(novel.values().at(column))) << column;
    EXPECT_EQ(cell(novel, 5).toInt(), 1);
    const SqlRow first = rows("SELECT title, content_path, is_downloaded, variant, custom_title FROM chapters WHERE idx = 0").first();
    // Only the title follows the source. Body path, download mark, variant and the user's own
    // title belong to the reader and must survive an add.
    EXPECT_EQ(cell(first, 0), "New");
    EXPECT_EQ(cell(first, 1), "k1/0.txt");
    EXPECT_EQ(cell(first, 2).toInt(), 1);
    EXPECT_EQ(cell(first, 3), "webplus");
    EXPECT_EQ(cell(first, 4), "Mine");
    // The request may still be on its way when addNovel returns, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return posts.size() == 1; }));

    // Present: nothing written, nothing sent.
    exec("UPDATE novels SET title = 'Kept'");
    const int requests = m_api.totalRequests();
    // Changed count and a new heading 5, which would become idx 4. Since the novel exists, neither
    // may reach the database.
    runTask(AddNovelService::instance().addNovel(p.copyWith(99), true, {{5, "x"}}));
    // Gives a request sent by mistake the time to arrive. Without the pause the comparison could
    // pass before it was counted.
    QTest::qWait(50);
    settleUntil([&] { return m_api.totalRequests() == requests; });
    EXPECT_EQ(m_api.totalRequests(), requests);
    EXPECT_EQ(one("SELECT title FROM novels"), "Kept");
    EXPECT_TRUE(rows("SELECT 1 FROM chapters WHERE idx = 4").isEmpty());

    // A guest sends nothing.
    runTask(AddNovelService::instance().addNovel(preview("k9"), false));
    QTest::qWait(50);
    settleUntil([&] { return m_api.totalRequests() == requests; });
    EXPECT_EQ(m_api.totalRequests(), requests);
}

TEST_F(AddNovelTest, SaveChaptersDropsGhostRowsThatHoldNoBody)
{
    // Without a novel row the titles have nothing to belong to, so nothing is saved.
    runTask(AddNovelService::instance().saveChapters({{1, "a"}}, 1, "absent"));
    EXPECT_TRUE(rows("SELECT 1 FROM chapters").isEmpty());

    QList<ChapterHeading> five;
    for (int i = 1; i <= 5; ++i)
        five << ChapterHeading{i, QString::number(i)};
    runTask(AddNovelService::instance().addNovel(preview("k1"), false, five));
    exec("UPDATE chapters SET is_downloaded = 1 WHERE idx = 3");
    exec("UPDATE chapters SET custom_title = 'renamed' WHERE idx = 4");
    // Five rows, idx 0 to 4, meet a list of two. Rows 0 and 1 get new titles, 2 and 4 go, and 3
    // stays with its old title "4" because it is marked as downloaded.
    runTask(AddNovelService::instance().saveChapters({{1, "a"}, {2, "b"}}, 2, "k1"));
    QStringList left;
    for (const SqlRow &row : rows("SELECT idx, title FROM chapters ORDER BY idx"))
        left << cell(row, 0) + ":" + cell(row, 1);
    // A renamed chapter the source no longer lists goes like any other; a downloaded one stays.
    EXPECT_EQ(left, (QStringList{"0:a", "1:b", "3:4"}));
    // The count follows the source's 2 although three rows remain.
    EXPECT_EQ(one("SELECT chapter_count FROM novels").toInt(), 2);

    // The log lines print a key made from an escaped address as it is ("%2F" is not a place for the counts).
    const QString escaped = QStringLiteral("web:https%3A%2F%2Fex.org%2Fn%1");
    // The key holds "%3A", "%2F" and "%1", which QString::arg would take for places to fill. A log
    // line built by chained arg calls must therefore not scan text into which the key was already
    // put.
    LogCapture logs;
    runTask(AddNovelService::instance().addNovel(preview(escaped), false, five));
    // One heading is left of five, so the rows from idx 1 on are dropped: 5 - 1 = 4, the number in
    // the third line.
    runTask(AddNovelService::instance().saveChapters({{1, "a"}}, 1, escaped));
    for (const QString line : {"addNovel() → novelKey=" + escaped + " isAuthed=false chapters=5 isByoHtml=false",
                               "saveChapters() → novelKey=" + escaped + " count=1 chapters=1",
                               "dropped 4 ghost rows at idx >= 1 for novelKey=" + escaped})
        EXPECT_TRUE(logs.contains(line)) << line.toStdString() << "\n" << logs.lines().join("\n").toStdString();
}

TEST_F(AddNovelTest, RefusedCoversAreUploadedFromTheClient)
{
    struct Case {
        const char *cover;
        bool hostile;
    };
    // Hosts of the two listed domains are accepted at any depth. The match needs a full label, so
    // a host that merely ends in the same letters is foreign. An empty address means there is no
    // cover to upload, while one without a host counts as foreign.
    const Case cases[] = {
        {"https://velmora.app/c.jpg", false},   {"https://cdn.velmora-cdn.app/c.jpg", false},
        {"https://a.b.velmora.app/c.jpg", false}, {"https://notvelmora.app/c.jpg", true},
        {"https://site.example/c.jpg", true},   {"", false},
        {"/relative.jpg", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResolveNotifier::isHostileCoverUrl(c.cover), c.hostile) << c.cover;

    // After a client-fetched resolve, a foreign cover is uploaded and fills preview and row.
    runTask(AddNovelService::instance().addNovel(preview("k1"), false));
    m_byo->meta = preview("k1", "https://site.example/c.jpg");
    m_byo->uploadAnswer = "https://cdn.velmora-cdn.app/covers/k1.jpg";
    // The first request makes the service ask for HTML, so the preview comes from the page and
    // brings its foreign cover along. That is the route on which the upload starts by itself,
    // without a request from the card.
    m_api.failNext(0, FakeApiServer::needsClientHtml(needsHtmlDetail()), 1);
    answerChapters("k1", chapterList(0, 3));
    runTask(notifier().resolve("https://site.example/n/k1", htmlOf("<html/>")));
    settle();
    settleUntil([&] { return stateAs<ResolveSuccess>().preview.cdnCoverUrl() == "https://cdn.velmora-cdn.app/covers/k1.jpg"; });
    EXPECT_EQ(stateAs<ResolveSuccess>().preview.cdnCoverUrl(), "https://cdn.velmora-cdn.app/covers/k1.jpg");
    // The novel was already in the library, so the new address has to reach its row as well as the
    // preview on screen.
    EXPECT_EQ(one("SELECT cdn_cover_url FROM novels"), "https://cdn.velmora-cdn.app/covers/k1.jpg");
    EXPECT_EQ(m_fetcher->imageUrls, QStringList{"https://site.example/c.jpg"});

    // Already uploaded, empty, or under way: the card's request does nothing.
    runTask(notifier().fetchCoverFromClientIfMissing("https://site.example/c.jpg", "k1", "p"));
    runTask(notifier().fetchCoverFromClientIfMissing("", "k2", "p"));
    // The mark says another upload for this key is running. The request must then return at once,
    // or two views of the same novel would upload twice.
    CoverUploadingNovels::instance().markLoading("k3");
    runTask(notifier().fetchCoverFromClientIfMissing("https://site.example/3.jpg", "k3", "p"));
    CoverUploadingNovels::instance().markDone("k3");
    EXPECT_EQ(m_byo->uploads, 1);

    // No address back: nothing changes.
    m_byo->uploadAnswer.reset();
    runTask(notifier().fetchCoverFromClientIfMissing("https://site.example/4.jpg", "k4", "p"));
    // The upload was tried, which raises the count, but without an address there is nothing to
    // store.
    EXPECT_EQ(m_byo->uploads, 2);
    EXPECT_EQ(one("SELECT cdn_cover_url FROM novels"), "https://cdn.velmora-cdn.app/covers/k1.jpg");

    // A fetch that fails ends the upload quietly, logged with its stack after a line break, and lets the key go.
    m_fetcher->failImage = true;
    LogCapture logs;
    runTask(notifier().fetchCoverFromClientIfMissing("https://site.example/5.jpg", "k5", "p"));
    const QStringList hits = logs.lines().filter(QStringLiteral("[ResolveNotifier] cover upload failed: image fetch refused"));
    ASSERT_EQ(hits.size(), 1);
    const QStringList parts = hits.first().split(QLatin1Char('\n'));
    ASSERT_GE(parts.size(), 2) << hits.first().toStdString();
    EXPECT_TRUE(parts.at(1).startsWith(QStringLiteral("#0 "))) << hits.first().toStdString();
    // A key left in the registry would block each later attempt for this novel, since a marked key
    // is skipped.
    EXPECT_FALSE(CoverUploadingNovels::instance().contains("k5"));
    // The image fetch failed before the upload step, so the count stays at 2.
    EXPECT_EQ(m_byo->uploads, 2);
}

TEST_F(AddNovelTest, AddToLibraryPassesTheStateAndEndsIdle)
{
    answerChapters("k1", chapterList(2, 2));
    runTask(notifier().resolve("https://site.example/n/k1", htmlOf("")));
    settle();
    // Only the preview is passed, yet both titles are stored: the notifier takes them from its own
    // state. The title load must have settled before this, or there would be no titles to hand on.
    runTask(notifier().addToLibrary(stateAs<ResolveSuccess>().preview));
    EXPECT_TRUE(std::holds_alternative<ResolveIdle>(notifier().state()));
    EXPECT_EQ(one("SELECT COUNT(*) FROM chapters WHERE novel_key = 'k1'").toInt(), 2);
    // The resolve announced 3 chapters and the list 2; the later figure is the one stored.
    EXPECT_EQ(one("SELECT chapter_count FROM novels").toInt(), 2);
}

TEST_F(AddNovelTest, ResolvesAndAddsAreReported)
{
    AnalyticsEvents analytics;
    m_resolveAnswer = [](const QString &) {
        return FakeHttpReply::json(QJsonObject{{"novel_key", "k1"}, {"source_url", "https://www.Site.example/n/k1"}});
    };
    answerChapters("k1", chapterList(0, 1));
    runTask(notifier().resolve("https://site.example/n/k1", htmlOf("")));
    settle();
    runTask(notifier().addToLibrary(stateAs<ResolveSuccess>().preview));
    // Each way a resolve can fail reports a failure: the service's error, a cancelled page, an unreadable page.
    m_api.failNext(0, FakeHttpReply::json(QJsonObject{}, 500), 1);
    runTask(notifier().resolve("https://site.example/n/k1", htmlOf("")));
    m_api.failNext(0, FakeApiServer::needsClientHtml(needsHtmlDetail()), 1);
    runTask(notifier().resolve("https://site.example/n/k1", cancelled()));
    m_api.failNext(0, FakeApiServer::needsClientHtml(needsHtmlDetail()), 1);
    // FakeByo has no details in this test, so the page is supplied but cannot be read.
    runTask(notifier().resolve("https://site.example/n/k1", htmlOf("<html/>")));
    const AnalyticsParams failed{{"success", 0}};
    // One event per resolve, in order. The failed ones carry no source, only the zero.
    EXPECT_EQ(analytics.named("resolve_novel_url"),
              (QList<AnalyticsParams>{{{"success", 1}, {"source", "site.example"}}, failed, failed, failed}));
    EXPECT_EQ(analytics.named("add_to_library"),
              (QList<AnalyticsParams>{{{"novel_key", "k1"}, {"source", "site.example"}}}));
}

TEST_F(AddNovelTest, SheetFetchesAMissingCoverOnceAfterItsGrace)
{
    m_resolveAnswer = [](const QString &) {
        // A foreign cover and no CDN address: the case in which the card asks for a fetch once the
        // grace has passed.
        return FakeHttpReply::json(QJsonObject{{"novel_key", "k1"}, {"cover_url", "https://site.example/c.jpg"}});
    };
    answerChapters("k1", chapterList(0, 0));
    AddNovelSheetModel model;
    // Short enough to pass within the test. The grace is the time the picture has to show before
    // the client fetches it.
    model.setCoverGraceMs(50);
    model.resolve("https://site.example/n/k1");
    ASSERT_TRUE(waitUntil([&] { return model.state() == "success"; }));
    // The service answered without asking for HTML, so the upload can only come from the card's
    // own request.
    ASSERT_TRUE(waitUntil([&] { return m_byo->uploads == 1; }));
    EXPECT_EQ(m_fetcher->imageUrls, QStringList{"https://site.example/c.jpg"});

    // Resolved again, the preview card is a new one: it asks once more (the first upload gave no CDN cover).
    model.resolve("https://site.example/n/k1");
    ASSERT_TRUE(waitUntil([&] { return model.state() == "success"; }));
    ASSERT_TRUE(waitUntil([&] { return m_byo->uploads == 2; }));

    // A cover whose picture showed within the grace is never fetched from the client.
    m_resolveAnswer = [](const QString &) {
        // Another key and cover, so that a wrong fetch would show up by its address in imageUrls.
        return FakeHttpReply::json(QJsonObject{{"novel_key", "k2"}, {"cover_url", "https://site.example/c2.jpg"}});
    };
    answerChapters("k2", chapterList(0, 0));
    model.resolve("https://site.example/n/k2");
    ASSERT_TRUE(waitUntil([&] { return model.state() == "success" && model.novelKey() == "k2"; }));
    // Comes within the 50 ms and ends the grace; the 150 ms that follow outlast it, so a timer
    // still running would have fired.
    model.coverAppeared();
    QTest::qWait(150);
    settle();
    EXPECT_EQ(m_byo->uploads, 2);
    EXPECT_EQ(m_fetcher->imageUrls, (QStringList{"https://site.example/c.jpg", "https://site.example/c.jpg"}));
}

TEST_F(AddNovelTest, TheCoverGraceLastsOnlyWhileThePreviewCardShows)
{
    m_resolveAnswer = [](const QString &) {
        return FakeHttpReply::json(QJsonObject{{"novel_key", "k1"}, {"cover_url", "https://site.example/c.jpg"}});
    };
    answerChapters("k1", chapterList(0, 2));
    AddNovelSheetModel model;
    // Far longer than the test runs, so the grace can end only through an event and no upload can
    // start by time.
    model.setCoverGraceMs(60000);
    model.resolve("https://site.example/n/k1");
    ASSERT_TRUE(waitUntil([&] { return model.state() == "success"; }));
    EXPECT_TRUE(model.coverGraceRunning());

    // The same preview updated in place (its chapter list arrived) keeps its address: a picture that showed
    // stays shown, no new grace.
    model.coverAppeared();
    ParseChapterListResponse titles;
    titles.chapterCount = 2;
    // Updates the shown preview directly, as an arriving chapter list would, without a new
    // resolve.
    runTask(notifier().applyParsedChapterList("k1", titles));
    EXPECT_FALSE(model.coverGraceRunning());

    // A new resolve replaces the card by the skeleton: a grace under way ends with the card.
    model.resolve("https://site.example/n/k1");
    // The state alone would not do as a condition here: the grace must be running again before the
    // next step can show that it is stopped.
    ASSERT_TRUE(waitUntil([&] { return model.state() == "success" && model.coverGraceRunning(); }));
    model.resolve("https://site.example/n/k1");
    // Checked without waiting: the model must switch to loading within the call, and the grace
    // must end in the same moment.
    ASSERT_EQ(model.state(), "loading");
    EXPECT_FALSE(model.coverGraceRunning());

    // Added within the grace: the added view asks for no fetch.
    ASSERT_TRUE(waitUntil([&] { return model.state() == "success" && model.coverGraceRunning(); }));
    // The card leaves the screen while its timer is still running, so the add has to stop it.
    model.addToLibrary();
    ASSERT_TRUE(waitUntil([&] { return model.state() == "added"; }));
    EXPECT_FALSE(model.coverGraceRunning());
    EXPECT_EQ(m_byo->uploads, 0);
}

TEST_F(AddNovelTest, OpenNovelFromTheBrowserAlsoClosesTheBrowser)
{
    m_resolveAnswer = [](const QString &) { return FakeHttpReply::json(QJsonObject{{"novel_key", "k1"}}); };
    answerChapters("k1", chapterList(0, 0));
    AddNovelSheetModel model;
    model.resolve("https://site.example/n/k1");
    ASSERT_TRUE(waitUntil([&] { return model.state() == "success"; }));
    QStringList steps;
    NavigationRequests &requests = NavigationRequests::instance();
    // The model is the context object, so both connections end with it and do not stay on the
    // shared navigation instance.
    QObject::connect(&requests, &NavigationRequests::backRequested, &model, [&] { steps << "back"; });
    QObject::connect(&requests, &NavigationRequests::pushRequested, &model, [&](const QString &at) { steps << at; });
    // The first call only opens the novel. The second comes from the browser and must close it
    // before opening the novel; in the reverse order the step back would leave the novel just
    // opened.
    model.openNovel(false);
    model.openNovel(true);
    EXPECT_EQ(steps, (QStringList{"/novel/k1", "back", "/novel/k1"}));
}

// An address typed into the field is trimmed before it is resolved; one handed over by the opener goes to the
// resolve as given, which sends it trimmed and logs it as it came.
TEST_F(AddNovelTest, AHandedOverAddressIsResolvedAsGiven)
{
    m_resolveAnswer = [](const QString &) { return FakeHttpReply::json(QJsonObject{{"novel_key", "k1"}}); };
    answerChapters("k1", chapterList(0, 0));
    const QString given = QStringLiteral("  https://site.example/n/k1 ");
    // Both ways send the same trimmed address. The difference is visible only in the log, which
    // keeps the outer spaces of a handed-over address.
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver ? "handed over" : "typed");
        AddNovelSheetModel model;
        LogCapture logs;
        // The list is shared by both rounds, so it is emptied to check one request per round.
        m_resolvedUrls.clear();
        if (handedOver)
            model.resolveGiven(given);
        else
            model.resolve(given);
        ASSERT_TRUE(waitUntil([&] { return model.state() == "success"; }));
        EXPECT_EQ(m_resolvedUrls, QStringList{"https://site.example/n/k1"});
        const QString logged = handedOver ? given : given.trimmed();
        EXPECT_EQ(logs.lines().filter(QStringLiteral("[ResolveNotifier] resolve() \u2192 url=\"") + logged + QLatin1Char('"')).size(), 1);
        settle();
    }
    // A blank address resolves nothing.
    m_resolvedUrls.clear();
    AddNovelSheetModel model;
    model.resolveGiven(QStringLiteral("   "));
    settle();
    EXPECT_TRUE(m_resolvedUrls.isEmpty());
}

// The sheet's two reports, caught by a stand-in for the feedback sheet.
class AddNovelReportTest : public AddNovelTest
{
protected:
    // The opener is a shared function that outlives the test, so the previous one is saved here,
    // before the body replaces it, and put back in the destructor. A replacement left in place
    // would call into a destroyed object.
    AddNovelReportTest() : m_saved(feedbackSheetOpener())
    {
        feedbackSheetOpener() = [this](const FeedbackSheetRequest &request) { m_asked << request; };
    }
    ~AddNovelReportTest() override { feedbackSheetOpener() = m_saved; }

    std::function<void(const FeedbackSheetRequest &)> m_saved;
    // Copies of the requests, in the order they were made. A test that reports more than once
    // empties the list in between.
    QList<FeedbackSheetRequest> m_asked;
};

TEST_F(AddNovelReportTest, AnIncompletePreviewIsReportedWithWhatIsMissing)
{
    // The field missing is the wording for the user, and summary is the title or, when that is
    // blank, the key.
    struct Case {
        QString key;
        QJsonObject answer;
        int chapters;
        QString missing, summary;
    };
    // The four cases cover both parts missing, each one alone, and neither. A title of spaces
    // counts as missing in k1, and a complete preview can still be reported, as k4 shows.
    const Case cases[] = {
        {"k1", QJsonObject{{"title", "  "}, {"author", "A. Writer"}, {"cover_url", "https://site.example/c.jpg"}}, 0,
         "title and chapter list", "k1"},
        {"k2", QJsonObject{{"title", "Lanterns"}}, 0, "chapter list", "Lanterns"},
        {"k3", QJsonObject{}, 4, "title", "k3"},
        {"k4", QJsonObject{{"title", "Lanterns"}}, 4, "", "Lanterns"},
    };
    AddNovelSheetModel model;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        m_asked.clear();
        QJsonObject answer = c.answer;
        answer["novel_key"] = c.key;
        m_resolveAnswer = [answer](const QString &) { return FakeHttpReply::json(answer); };
        answerChapters(c.key, chapterList(c.chapters, c.chapters));
        model.resolve("https://site.example/n/" + c.key);
        // The list must have finished loading, because an empty one counts as missing only then.
        ASSERT_TRUE(waitUntil([&] { return model.state() == "success" && !model.chaptersLoading(); }));
        settle();
        settleUntil([&] { return model.missingParts() == c.missing; });
        EXPECT_EQ(model.missingParts(), c.missing);
        model.reportIncomplete();
        ASSERT_EQ(m_asked.size(), 1);
        const FeedbackSheetRequest &r = m_asked.first();
        EXPECT_EQ(r.title, "Report this novel");
        EXPECT_EQ(r.type, "novel_error");
        EXPECT_EQ(r.contextSummary, c.summary);
        // The report quotes the title as received. For k1 that is two spaces, although the title
        // was judged missing.
        const QString title = c.answer.value("title").toString();
        const QString author = c.answer.value("author").toString();
        EXPECT_EQ(r.prefill, QStringLiteral("Novel info looks incomplete after resolve.\nMissing: %1\nTitle: \"%2\"\n"
                                            "Author: \"%3\"\nChapters: %4")
                                 .arg(c.missing, title, author)
                                 .arg(c.chapters));
        // The machine-readable form separates the parts with a comma: "title and chapter list"
        // becomes "title,chapter list". Absent values are sent as empty text and their keys stay
        // in the map.
        const QVariantMap context{{"novel_key", c.key},       {"title", title},
                                  {"author", author},         {"chapter_count", c.chapters},
                                  {"cover_url", c.answer.value("cover_url").toString()},
                                  {"missing_fields", QString(c.missing).replace(" and ", ",")}};
        EXPECT_EQ(r.context, context);
        // The type is checked apart from the value, since variants holding different number types
        // can compare as equal.
        EXPECT_EQ(r.context.value("chapter_count").typeId(), QMetaType::Int); // a number, not text
    }

    // While the chapter titles still load, a count of 0 is not yet missing.
    m_resolveAnswer = [](const QString &) { return FakeHttpReply::json(QJsonObject{{"novel_key", "k5"}, {"title", "Slow"}}); };
    // The reply does not come, which holds the model in the loading phase for the checks below.
    m_api.on("GET", "/novels/k5/chapters", [](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
    model.resolve("https://site.example/n/k5");
    ASSERT_TRUE(waitUntil([&] { return model.state() == "success"; }));
    EXPECT_TRUE(model.chaptersLoading());
    EXPECT_EQ(model.missingParts(), "");
    model.reset();
}

TEST_F(AddNovelReportTest, AFailedResolveIsReportedWithItsAddressAndError)
{
    AddNovelSheetModel model;
    // Holds for each resolve in this test that reaches the service, unless failNext puts another
    // answer in front.
    m_resolveAnswer = [](const QString &) { return FakeHttpReply::json(QJsonObject{{"detail", "boom"}}, 500); };
    model.resolve("  https://site.example/n/k9 ");
    ASSERT_TRUE(waitUntil([&] { return model.state() == "error"; }));
    model.reportResolveError();
    ASSERT_EQ(m_asked.size(), 1);
    const FeedbackSheetRequest &r = m_asked.first();
    const QString error = model.errorMessage();
    ASSERT_FALSE(error.isEmpty());
    EXPECT_EQ(r.title, "Report this novel");
    EXPECT_EQ(r.type, "novel_error");
    // The report uses the trimmed address, without the spaces that were typed.
    EXPECT_EQ(r.contextSummary, "https://site.example/n/k9");
    EXPECT_EQ(r.prefill, "Failed to add this novel.\nError: " + error);
    EXPECT_EQ(r.context, (QVariantMap{{"source_url", "https://site.example/n/k9"}, {"error_detail", error}}));
    EXPECT_EQ(model.errorTip(), ""); // a novel's address, typed: nothing to suggest
    // Same failure, other advice: the address points at a chapter, so the tip says that instead of
    // staying empty.
    model.resolve("https://site.example/n/k9/chapter-12");
    ASSERT_TRUE(waitUntil([&] { return model.state() == "error"; }));
    EXPECT_EQ(model.errorTip(), "chapterUrl");

    // A page handed over by the browser without an address: "no URL", and no address in the context.
    m_asked.clear();
    m_api.failNext(0, FakeApiServer::needsClientHtml(needsHtmlDetail()), 1);
    model.resolveCaptured("", QStringLiteral("<html/>"));
    ASSERT_TRUE(waitUntil([&] { return model.state() == "error"; }));
    model.reportResolveError();
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_EQ(m_asked.first().contextSummary, "no URL");
    // Without an address the key is left out of the context entirely, not sent as empty text.
    EXPECT_EQ(m_asked.first().context, (QVariantMap{{"error_detail", model.errorMessage()}}));
    // The browser's page was not the novel's: the wrong-page tip, until the sheet opens afresh; a chapter
    // address still gets the chapter tip.
    EXPECT_EQ(model.errorTip(), "wrongPage");
    m_api.failNext(0, FakeApiServer::needsClientHtml(needsHtmlDetail()), 1);
    model.resolveCaptured("https://site.example/n/k9/chapter-12", QStringLiteral("<html/>"));
    // The state was already "error" from the capture before, so the tip is part of the condition;
    // otherwise the wait could end on the old error.
    ASSERT_TRUE(waitUntil([&] { return model.state() == "error" && model.errorTip() == "chapterUrl"; }));
    // Clears the note that a page was handed over. The typed address that follows must get no
    // browser tip.
    model.reset();
    model.resolve("https://site.example/n/k9");
    ASSERT_TRUE(waitUntil([&] { return model.state() == "error"; }));
    EXPECT_EQ(model.errorTip(), "");

    // A page the browser captured as empty text is resolved through the service, yet the sheet was still handed
    // a page: its error counts as the browser's. A capture that gave nothing at all does not.
    model.reset();
    // An empty QString still counts as a page here, while std::nullopt further down means that
    // none was captured. The two must not be merged into one check for emptiness.
    model.resolveCaptured("https://site.example/n/k9", QString(""));
    ASSERT_TRUE(waitUntil([&] { return model.state() == "error"; }));
    EXPECT_EQ(model.errorTip(), "wrongPage");
    model.reset();
    model.resolveCaptured("https://site.example/n/k9", std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return model.state() == "error"; }));
    EXPECT_EQ(model.errorTip(), "");
}

// The added view comes only from an add in this sheet and then stays for the sheet's life: a novel already in the
// library is previewed with its add button like any other, and a removal elsewhere does not take the view back.
TEST_F(AddNovelTest, TheAddedViewComesOnlyFromAnAddInThisSheet)
{
    m_resolveAnswer = [](const QString &) { return FakeHttpReply::json(QJsonObject{{"novel_key", "k1"}, {"title", "Lanterns"}}); };
    answerChapters("k1", chapterList(2, 2));
    {
        // The first sheet ends with this block, but its novel stays in the library, which sets up
        // the second sheet.
        AddNovelSheetModel first;
        first.resolve("https://site.example/n/k1");
        ASSERT_TRUE(waitUntil([&] { return first.state() == "success" && !first.chaptersLoading(); }));
        first.addToLibrary();
        ASSERT_TRUE(waitUntil([&] { return first.state() == "added"; }));
    }
    AddNovelSheetModel model;
    model.resolve("https://site.example/n/k1");
    ASSERT_TRUE(waitUntil([&] { return model.state() == "success" && !model.chaptersLoading(); }));
    settle();
    // Time for a late library update to reach the model. A sheet that took "already in the
    // library" for "just added" would change its state here.
    QTest::qWait(100);
    settle();
    EXPECT_EQ(model.state(), "success");

    model.addToLibrary();
    ASSERT_TRUE(waitUntil([&] { return model.state() == "added"; }));
    // Removes the novel behind the model's back, as a removal on another screen would.
    runTask(DatabaseService::instance().db().execute(QStringLiteral("DELETE FROM novels WHERE novel_key = ?"), {QStringLiteral("k1")}));
    QTest::qWait(100);
    settle();
    EXPECT_EQ(model.state(), "added");
}
