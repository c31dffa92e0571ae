#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/database/tables/generated/highlights_table.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "features/auth/data/progress_flusher.h"
#include "features/reader/data/chapter_service.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/reader/domain/tts_progress_owner.h"
#include "features/reader/presentation/providers/reader_chapter_list.h"
#include "features/reader/presentation/providers/reader_notifier.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/cultivation/seams/cultivation_tracker.h"
#include "features/novel/seams/reader_chapter_marks.h"
#include "features/settings/seams/reading_habits.h"
#include "features/reader/presentation/reader_data_qml.h"
#include "core/storage/book_storage.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"

#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ReaderStateTest : public ::testing::Test
{
protected:
    ReaderStateTest() : m_api(1)
    {
        auto clock = std::make_unique<FakeClock>();
        m_clock = clock.get();
        m_scope.scope().set<Clock>(std::move(clock));
        AppPaths::resetForTests();
        ChapterStorage::setRootForTests(m_data.filePath("chapters"));
        runTask(DatabaseService::instance().init());
        startSharedClientAgainst(m_api);
        useFakeCdn(m_cdn);
        ChapterService::Options options;
        options.cdnTimeout = std::chrono::milliseconds(500);
        m_scope.scope().set<ChapterService>(std::make_unique<ChapterService>(DioClient::instance().dio(), nullptr, options));
        exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) VALUES ('n', 'N', 'A', 40, 0, 0)");
        for (int i = 0; i < 40; ++i)
            m_cdn.put(QStringLiteral("/chapters/n/%1.txt").arg(i + 1, 5, 10, QLatin1Char('0')), QStringLiteral("text of %1").arg(i).toUtf8());
    }
    ~ReaderStateTest() override { TtsProgressOwner::clearCallback(); }

    AppDatabase &db() { return DatabaseService::instance().db(); }
    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(db().execute(sql, args)); }
    QList<SqlRow> select(const QString &sql) { return runTask(db().select(sql)); }
    std::unique_ptr<ReaderNotifier> open(const QString &key, int idx)
    {
        auto reader = std::make_unique<ReaderNotifier>(key, idx);
        runTask(reader->settled());
        return reader;
    }
    // Lets queued work (fire-and-forget writes) finish.
    void drain(int ms = 60) { QTest::qWait(ms); }
    std::optional<std::pair<qint64, double>> progress()
    {
        const QList<SqlRow> rows = select("SELECT chapter_idx, scroll_percent FROM reading_progress WHERE novel_key = 'n'");
        if (rows.isEmpty())
            return std::nullopt;
        const SqlValue pct = rows.first().values().at(1);
        return std::make_pair(std::get<qint64>(rows.first().values().at(0)),
                              std::holds_alternative<double>(pct) ? std::get<double>(pct) : double(std::get<qint64>(pct)));
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeClock *m_clock = nullptr;
    FakeApiServer m_api;
    FakeCdnServer m_cdn;
};

} // namespace

TEST_F(ReaderStateTest, FamilyKeysAndOpeningWithRecap)
{
    const qint64 now = m_clock->nowUtc().toSecsSinceEpoch();
    struct Case {
        qint64 age;
        bool recap;
    };
    for (const Case c : {Case{23 * 3600 + 59 * 60, false}, {24 * 3600, true}}) {
        exec("INSERT OR REPLACE INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, client_updated_at) "
             "VALUES ('n', 3, 0.4, ?, ?)", {now - c.age, now - c.age});
        auto reader = open("n", 3);
        ASSERT_EQ(reader->status(), ReaderNotifier::Status::data) << reader->errorMessage().toStdString();
        EXPECT_EQ(reader->state()->content, "text of 3");
        EXPECT_DOUBLE_EQ(reader->state()->savedScrollPercent, 0.4);
        EXPECT_EQ(reader->state()->showRecap, c.recap) << c.age;
        EXPECT_EQ(reader->state()->chapterCount, 40);
    }
    auto other = open("n", 5); // saved row is for chapter 3
    EXPECT_EQ(other->state()->savedScrollPercent, 0);
    EXPECT_FALSE(other->state()->showRecap);

    const ReaderNotifier book("book:b1", -1);
    EXPECT_TRUE(book.isBook());
    EXPECT_EQ(book.key(), "b1");
}

// Moving forward tells the neighbours of the chapter read to its end (the rating prompt counts it the first time
// only); moving back only banks the reading time.
TEST_F(ReaderStateTest, NeighboursHearOfFinishedChaptersThroughTheirOwnSeams)
{
    QStringList heard;
    struct Marks : ReaderChapterMarks {
        QStringList *out;
        void markReadFromReader(int idx, const QString &key) override { *out << QStringLiteral("read %1 %2").arg(key).arg(idx); }
    };
    struct Habits : RateAppService {
        QStringList *out;
        void onChapterCompleted(bool first, const QString &key, int words) override
        {
            *out << QStringLiteral("completed %1 %2 %3").arg(key).arg(first).arg(words);
        }
    };
    struct Cultivation : CultivationTracker {
        QStringList *out;
        void commitChapter(int idx, const QString &, int) override { *out << QStringLiteral("commit %1").arg(idx); }
        void take() override { *out << QStringLiteral("take"); }
    };
    auto marks = std::make_unique<Marks>();
    marks->out = &heard;
    auto habits = std::make_unique<Habits>();
    habits->out = &heard;
    auto cultivation = std::make_unique<Cultivation>();
    cultivation->out = &heard;
    m_scope.scope().set<ReaderChapterMarks>(std::move(marks));
    m_scope.scope().set<RateAppService>(std::move(habits));
    m_scope.scope().set<CultivationTracker>(std::move(cultivation));

    auto reader = open("n", 2);
    runTask(reader->goToChapter(3));
    runTask(reader->goToChapter(2));
    runTask(reader->goToChapter(3));
    EXPECT_EQ(heard, (QStringList{"completed n 1 3", "commit 2", "read n 2", "take", "completed n 0 3", "commit 2",
                                  "read n 2"}));
}

TEST_F(ReaderStateTest, LatestChapterRequestWinsAndPositionsAreWrittenInOrder)
{
    auto reader = open("n", 0);
    m_cdn.route("GET", "/chapters/n/00006.txt", [](const FakeHttpRequest &) {
        FakeHttpReply slow = FakeHttpReply::text("slow five");
        slow.delayMs = 300;
        return slow;
    });
    auto slow = reader->goToChapter(5);
    auto fast = reader->goToChapter(7);
    runTask(fast);
    runTask(slow);
    EXPECT_EQ(reader->state()->chapterIdx, 7);
    EXPECT_EQ(reader->state()->content, "text of 7");
    drain();
    EXPECT_EQ(progress()->first, 7);

    reader->jumpToScrollPercent(1.7);
    EXPECT_EQ(reader->state()->savedScrollPercent, 1.0);
    reader->jumpToScrollPercent(-0.2);
    EXPECT_EQ(reader->state()->savedScrollPercent, 0.0);
    EXPECT_EQ(reader->state()->scrollJumpSerial, 2);
}

TEST_F(ReaderStateTest, NovelPositionsPassTheFlusherGates)
{
    auto reader = open("n", 2);
    drain();
    exec("DELETE FROM reading_progress");
    reader->saveProgress(2, 0.01);
    drain();
    EXPECT_FALSE(progress().has_value()); // neither 5 s nor 5 %

    m_clock->advance(std::chrono::seconds(5)); // dwell: activated, sends the pending position
    drain();
    ASSERT_TRUE(progress().has_value());
    EXPECT_DOUBLE_EQ(progress()->second, 0.01);

    reader->saveProgress(2, 0.5);
    drain();
    EXPECT_DOUBLE_EQ(progress()->second, 0.01); // within 30 s of the last write
    m_clock->advance(std::chrono::seconds(30));
    drain();
    EXPECT_DOUBLE_EQ(progress()->second, 0.5);

    reader->saveProgress(2, 0.52);
    m_clock->advance(std::chrono::seconds(31));
    drain();
    EXPECT_DOUBLE_EQ(progress()->second, 0.5); // moved less than 0.05
    runTask(reader->flushProgress());
    EXPECT_DOUBLE_EQ(progress()->second, 0.52);

    // While speech owns the key nothing is written.
    TtsProgressOwner::setCallback([] { return QStringLiteral("n"); });
    LogCapture log;
    reader->saveProgress(2, 0.9);
    runTask(reader->flushProgress());
    runTask(reader->writeProgressToDb(2, 0.9));
    EXPECT_DOUBLE_EQ(progress()->second, 0.52);
    EXPECT_TRUE(log.contains("[ReaderNotifier] flushProgress skipped — TTS owns n"));
    TtsProgressOwner::setCallback([] { return QString(); });
    EXPECT_FALSE(TtsProgressOwner::owns(QString()));
}

TEST_F(ReaderStateTest, BookPositionsOncePerSecond)
{
    exec("INSERT INTO user_books (book_key, title, author, format, section_count, created_at) VALUES ('b', 'Book', 'A', 'txt', 2, 0)");
    ReaderNotifier reader("book:b", 0);
    runTask(reader.settled()); // no section stored: an error state, the position still works
    EXPECT_EQ(reader.status(), ReaderNotifier::Status::error);
    reader.saveProgress(0, 0.1);
    reader.saveProgress(0, 0.2);
    reader.saveProgress(0, 0.3);
    drain();
    auto stored = [&] { return select("SELECT scroll_pct FROM book_progresses WHERE book_key = 'b'"); };
    ASSERT_EQ(stored().size(), 1);
    EXPECT_DOUBLE_EQ(std::get<double>(stored().first().values().at(0)), 0.1);
    m_clock->advance(std::chrono::seconds(1));
    drain();
    EXPECT_DOUBLE_EQ(std::get<double>(stored().first().values().at(0)), 0.3);
}

TEST_F(ReaderStateTest, StoredBodiesOpenWithTheirRowsAndPathsOutsideTheStoreAreNoText)
{
    // A novel chapter from the store, with the page address the row keeps.
    const QString path = runTask(ChapterStorage::write("n", 3, "stored three"));
    exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at, source_chapter_url) "
         "VALUES ('n', 3, 'Three', ?, 1, 0, 'https://site/n/3')", {path});
    LogCapture log;
    auto chapter = open("n", 3);
    ASSERT_EQ(chapter->status(), ReaderNotifier::Status::data) << chapter->errorMessage().toStdString();
    EXPECT_EQ(chapter->state()->content, "stored three");
    EXPECT_TRUE(log.contains("[ReaderNotifier] open chapter idx=3 url=https://site/n/3"));

    // Book sections: the stored file, and a row whose path climbs out of the book store.
    BookStorage::setRootForTests(m_data.filePath("books"));
    exec("INSERT INTO user_books (book_key, title, author, format, section_count, created_at) VALUES ('b', 'Book', 'A', 'txt', 2, 0)");
    const QString section = runTask(BookStorage::write("b", 0, "section zero"));
    exec("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) "
         "VALUES ('b', 0, 'Zero', ?, 1, 0), ('b', 1, 'One', '../chapters/n/3.txt', 1, 0)", {section});
    ReaderNotifier book("book:b", 0);
    runTask(book.settled());
    ASSERT_EQ(book.status(), ReaderNotifier::Status::data) << book.errorMessage().toStdString();
    EXPECT_EQ(book.state()->content, "section zero");
    EXPECT_EQ(book.state()->chapterTitle, "Zero");
    const std::optional<CachedChapter> peeked = runTask(book.peekCachedChapter(0));
    ASSERT_TRUE(peeked.has_value());
    EXPECT_EQ(peeked->content, "section zero");
    EXPECT_EQ(peeked->title, "Zero");
    EXPECT_FALSE(runTask(book.peekCachedChapter(1)).has_value());
    ReaderNotifier outside("book:b", 1);
    runTask(outside.settled());
    EXPECT_EQ(outside.status(), ReaderNotifier::Status::error);
    BookStorage::setRootForTests(QString());
}

TEST_F(ReaderStateTest, ClientFetchIsNotAvailableAndPinsAreRethrownWithoutRequests)
{
    m_cdn.route("GET", "/chapters/n/00021.txt", [](const FakeHttpRequest &) { return FakeHttpReply::text("", 404); });
    m_api.on("GET", "/chapters/n/21", [](const FakeHttpRequest &) {
        return FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://site/n"}});
    });
    auto reader = open("n", 20);
    EXPECT_EQ(reader->status(), ReaderNotifier::Status::error);
    EXPECT_EQ(reader->errorMessage(), "client fetching not available");
    EXPECT_EQ(reader->errorChapterIdx(), 20);

    ChapterParseException pinned;
    pinned.reason = ChapterParseFailure::noBodyParser;
    ChapterParseFailureCache::instance().record("n", 21, pinned);
    m_api.clearRequests();
    m_cdn.clearRequests();
    runTask(reader->goToChapter(21));
    EXPECT_EQ(reader->status(), ReaderNotifier::Status::error);
    EXPECT_EQ(m_api.totalRequests() + m_cdn.requestCount(), 0);
    reader->clearParseFailureCache();
    EXPECT_FALSE(ChapterParseFailureCache::instance().get("n", 21).has_value());
}

TEST(ParseBodyAttempts, RetryAndClassification)
{
    ScopedAppScope scope;
    auto clock = std::make_unique<FakeClock>();
    FakeClock *fake = clock.get();
    scope.scope().set<Clock>(std::move(clock));

    auto failure = [](int status, QJsonObject body = {}) {
        HttpResponse response;
        response.statusCode = status;
        response.data = body;
        return HttpRequestError(HttpErrorKind::BadResponse, RequestOptions(), response, QStringLiteral("status"));
    };
    int calls = 0;
    QList<std::function<QCoro::Task<ParseBodyResponse>()>> answers;
    auto sequence = [&](QList<std::optional<HttpRequestError>> outcomes) {
        calls = 0;
        return [&calls, outcomes]() -> QCoro::Task<ParseBodyResponse> {
            const std::optional<HttpRequestError> outcome = outcomes.value(calls++);
            if (outcome)
                throw *outcome;
            co_return ParseBodyResponse{"body", "u", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt};
        };
    };

    // 503 then 200: exactly one retry, 1,500 ms later.
    auto retried = runParseAttempts(sequence({failure(503), std::nullopt}), "u", 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    fake->advance(std::chrono::milliseconds(1499));
    EXPECT_EQ(calls, 1);
    fake->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(runTask(retried).content, "body");
    EXPECT_EQ(calls, 2);

    auto twice = runParseAttempts(sequence({failure(503), failure(503)}), "u", 4);
    fake->advance(std::chrono::milliseconds(1500));
    try {
        runTask(twice);
        ADD_FAILURE() << "no failure";
    } catch (const ChapterParseException &e) {
        EXPECT_EQ(e.reason, ChapterParseFailure::serverError);
        EXPECT_EQ(e.status, 503);
        EXPECT_FALSE(e.cached);
    }

    auto plain = runParseAttempts(sequence({failure(422)}), "u", 4);
    try {
        runTask(plain);
        ADD_FAILURE() << "no failure";
    } catch (const ChapterParseException &e) {
        EXPECT_EQ(e.reason, ChapterParseFailure::unknownParseError);
        EXPECT_FALSE(e.code.has_value());
    }
    auto notFound = runParseAttempts(sequence({failure(404)}), "u", 4);
    EXPECT_THROW(runTask(notFound), HttpRequestError);

    struct Case {
        const char *code;
        const char *reason;
        ChapterParseFailure kind;
    };
    for (const Case &c : {Case{"no_body_parser", "", ChapterParseFailure::noBodyParser}, {"empty_body", "", ChapterParseFailure::emptyBody},
                          {"bad_payload", "too_large", ChapterParseFailure::payloadTooLarge},
                          {"bad_payload", "other", ChapterParseFailure::badPayload}, {"odd", "", ChapterParseFailure::unknownParseError}}) {
        const ChapterParseException e = classifyParseBodyError(
            failure(422, QJsonObject{{"detail", QJsonObject{{"code", c.code}, {"reason", c.reason}, {"cached", true}}}}), "u");
        EXPECT_EQ(e.reason, c.kind) << c.code;
        EXPECT_TRUE(e.cached);
    }

    ChapterParseFailureCache &cache = ChapterParseFailureCache::instance();
    cache.record("ab", 1, ChapterParseException());
    cache.record("abc", 1, ChapterParseException());
    cache.clearNovel("ab");
    EXPECT_FALSE(cache.get("ab", 1).has_value());
    EXPECT_TRUE(cache.get("abc", 1).has_value());
    cache.clearNovel("abc");
}

TEST_F(ReaderStateTest, PrefetchTakesTheNextTwoOneAfterTheOther)
{
    m_api.on("GET", "/novels/n/chapter-listing", [](const FakeHttpRequest &) {
        QJsonArray chapters;
        for (int i = 1; i <= 40; ++i)
            chapters.append(QJsonObject{{"idx", i}, {"title", QStringLiteral("T%1").arg(i)}, {"url", QStringLiteral("https://s/%1").arg(i)}});
        return FakeHttpReply::json(QJsonObject{{"chapters", chapters}});
    });
    int maxConcurrent = 0;
    QStringList order;
    for (int n : {11, 12}) {
        m_cdn.route("GET", QStringLiteral("/chapters/n/%1.txt").arg(n, 5, 10, QLatin1Char('0')), [&, n](const FakeHttpRequest &) {
            order << QString::number(n);
            FakeHttpReply reply = FakeHttpReply::text(QStringLiteral("prefetched %1").arg(n).toUtf8());
            reply.delayMs = 100;
            return reply;
        });
    }
    auto reader = open("n", 9);
    for (int i = 0; i < 50 && select("SELECT 1 FROM chapters WHERE novel_key = 'n' AND idx = 11 AND is_downloaded = 1").isEmpty(); ++i) {
        maxConcurrent = std::max(maxConcurrent, int(reader->prefetchesInFlight().size()));
        QTest::qWait(20);
    }
    EXPECT_EQ(order, (QStringList{"11", "12"}));
    EXPECT_EQ(maxConcurrent, 1);
    const QList<SqlRow> row = select("SELECT title, variant FROM chapters WHERE novel_key = 'n' AND idx = 10");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(std::get<QString>(row.first().values().at(0)), "T11");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row.first().values().at(1)));
}

TEST_F(ReaderStateTest, HighlightsOfTheOpenChapter)
{
    auto reader = open("n", 1);
    runTask(reader->addHighlight(1, 0, 500, "gold"));
    ASSERT_EQ(reader->state()->highlights.size(), 1);
    EXPECT_EQ(reader->state()->highlights.first().snippet, "text of 1"); // offsets clamped for the snippet only
    EXPECT_EQ(reader->state()->highlights.first().endOffset, 500);
    runTask(reader->addHighlight(2, 0, 4, "gold"));
    EXPECT_EQ(reader->state()->highlights.size(), 1);
    EXPECT_EQ(std::get<QString>(select("SELECT snippet FROM highlights WHERE chapter_idx = 2").first().values().at(0)), "");

    // A row of another text revision is never drawn, even after a change refreshes the list.
    exec("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, created_at, snippet, uuid, "
         "client_updated_at, text_rev) VALUES ('n', 1, 0, 2, 'blue', 0, 'te', 'u-2', 0, 'r2')");
    const qint64 id = reader->state()->highlights.first().id;
    runTask(reader->updateHighlight(id, std::nullopt, QStringLiteral("note")));
    ASSERT_EQ(reader->state()->highlights.size(), 1);
    EXPECT_EQ(reader->state()->highlights.first().color, "gold");
    runTask(reader->removeHighlight(id));
    EXPECT_TRUE(reader->state()->highlights.isEmpty());
    EXPECT_EQ(select("SELECT deleted_at FROM highlights WHERE id = " + QString::number(id)).size(), 1);
}

// QML reaches the scope's settings notifier and shares one reader per (family key, index) through a session.
TEST_F(ReaderStateTest, QmlSessionsShareTheReaderAndSeeItsChapter)
{
    registerReaderDataQml();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Velmora.Reader.Data
        Item {
            property ReaderSession a: ReaderSession { familyKey: "n"; initialIndex: 3 }
            property ReaderSession b: ReaderSession { familyKey: "n"; initialIndex: 3 }
            property var prefs: ReaderPrefsNotifier
            property string shown: a.notifier ? a.notifier.content : ""
            property int shownIdx: a.notifier ? a.notifier.chapterIdx : -2
            property bool listShared: a.chapterList !== null && a.chapterList === b.chapterList
            property int builtInFonts: ReaderFonts.builtIn.length
            property bool fontsReachable: CustomFontsNotifier !== null && CustomFontRegistry.revision >= 0
        })", QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *a = root->property("a").value<ReaderSession *>();
    auto *b = root->property("b").value<ReaderSession *>();
    ASSERT_TRUE(a->notifier());
    EXPECT_EQ(a->notifier(), b->notifier());
    EXPECT_EQ(root->property("prefs").value<QObject *>(), &ReaderPrefsNotifier::instance());
    EXPECT_TRUE(root->property("listShared").toBool());
    EXPECT_EQ(root->property("builtInFonts").toInt(), 18);
    EXPECT_TRUE(root->property("fontsReachable").toBool());

    runTask(a->notifier()->settled());
    EXPECT_EQ(root->property("shown").toString(), "text of 3");
    EXPECT_EQ(root->property("shownIdx").toInt(), 3);

    a->setFamilyKey(QString()); // a session without a key holds no reader
    EXPECT_EQ(a->notifier(), nullptr);
    EXPECT_EQ(root->property("shownIdx").toInt(), -2);
}

// The drawer's list: the service's list while a novel has no rows, then the stored rows as they change.
TEST_F(ReaderStateTest, ChapterListFollowsRowsAndProgressFollowsItsRow)
{
    m_api.on("GET", "/novels/web/chapters", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"chapters", QJsonArray{QJsonObject{{"idx", 1}, {"title", "One"}},
                                                                       QJsonObject{{"idx", 2}, {"title", "Two"}}}}});
    });
    auto waitFor = [](QObject *, const char *, const std::function<bool()> &done) {
        for (int i = 0; i < 100 && !done(); ++i)
            QTest::qWait(20);
        return done();
    };
    ReaderChapterList list("web");
    ASSERT_TRUE(waitFor(&list, "changed", [&] { return list.status() == ReaderChapterList::Status::data; }));
    EXPECT_EQ(list.chapters(), (QList<ChapterInfo>{{0, "One", false}, {1, "Two", false}}));

    exec("INSERT INTO chapters (novel_key, idx, title, custom_title, content_path, is_downloaded, cached_at) "
         "VALUES ('web', 1, 'Stored', '  Renamed ', 'x', 1, 0)");
    ASSERT_TRUE(waitFor(&list, "changed", [&] { return list.count() == 1; }));
    EXPECT_EQ(list.chapters(), (QList<ChapterInfo>{{1, "Renamed", true}}));
    exec("INSERT INTO chapters (novel_key, idx, title, custom_title, content_path, is_downloaded, cached_at) "
         "VALUES ('web', 0, 'First', NULL, 'y', 0, 0)");
    ASSERT_TRUE(waitFor(&list, "changed", [&] { return list.count() == 2; }));
    EXPECT_EQ(list.chapters().first(), (ChapterInfo{0, "First", false}));

    // A book's sections, untitled ones named by their position.
    exec("INSERT INTO user_books (book_key, title, author, format, section_count, created_at) VALUES ('b', 'Book', 'A', 'txt', 2, 0)");
    exec("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) VALUES ('b', 1, ' ', 'p1', 0, 0)");
    exec("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) VALUES ('b', 0, 'Intro', 'p0', 1, 0)");
    ReaderChapterList book("book:b");
    ASSERT_TRUE(waitFor(&book, "changed", [&] { return book.status() == ReaderChapterList::Status::data; }));
    EXPECT_EQ(book.chapters(), (QList<ChapterInfo>{{0, "Intro", true}, {1, "Section 2", false}}));

    ReadingProgressWatch progress("n");
    ASSERT_TRUE(waitFor(&progress, "changed", [&] { return progress.ready(); }));
    EXPECT_EQ(progress.savedChapterIdx(), -1);
    exec("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, client_updated_at) "
         "VALUES ('n', 7, 0.5, 0, 0)");
    ASSERT_TRUE(waitFor(&progress, "changed", [&] { return progress.savedChapterIdx() == 7; }));
}
