#include "core/analytics/analytics_service.h"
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
#include "features/auth/domain/account_state.h"
#include "features/books/seams/book_reader_links.h"
#include "features/reader/data/chapter_service.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/reader/domain/tts_progress_owner.h"
#include "features/reader/presentation/providers/reader_chapter_list.h"
#include "features/byo/domain/client_fetch.h"
#include "features/byo/data/recipe_host_throttle.h"
#include "features/byo/recipes/recipe_repository.h"
#include "features/reader/presentation/providers/byo_page_fetchers.h"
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
#include "support/wait_until.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QUrl>
#include <QFile>
#include <QDir>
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
        // No recipe manifest unless a test puts one there (recipe-first loading asks for it on every load).
        m_scope.scope().prefs().setString(RecipeRepository::kManifestUrlKey, m_cdn.base() + "/manifest.json");
        exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) VALUES ('n', 'N', 'A', 40, 0, 0)");
        for (int i = 0; i < 40; ++i)
            m_cdn.put(QStringLiteral("/chapters/n/%1.txt").arg(i + 1, 5, 10, QLatin1Char('0')), QStringLiteral("text of %1").arg(i).toUtf8());
    }
    ~ReaderStateTest() override
    {
        TtsProgressOwner::clearCallback();
        // As the application does at exit: every job still queued is answered, so the work of readers closed
        // by the test (a build, a prefetch) ends before the scope goes.
        runTask(DatabaseService::instance().closeForExit());
    }

    AppDatabase &db() { return DatabaseService::instance().db(); }
    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(db().execute(sql, args)); }
    QList<SqlRow> select(const QString &sql) { return runTask(db().select(sql)); }
    std::unique_ptr<ReaderNotifier> open(const QString &key, int idx)
    {
        auto reader = std::make_unique<ReaderNotifier>(key, idx);
        runTask(reader->settled());
        return reader;
    }
    // Book "b" with `sectionCount` in its row, in a book store under the data folder; answers the path of its
    // section 0 ("section zero"), which the caller gives a row.
    QString storeBook(int sectionCount)
    {
        BookStorage::setRootForTests(m_data.filePath("books"));
        exec("INSERT INTO user_books (book_key, title, author, format, section_count, created_at) VALUES ('b', 'Book', 'A', 'txt', ?, 0)",
             {qint64(sectionCount)});
        return runTask(BookStorage::write("b", 0, "section zero"));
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

// Opening a reader reports "reader_open" with the novel's site when the novel has a source address, and without
// one for a book or a novel that has none.
TEST_F(ReaderStateTest, ReaderOpenNamesTheNovelsSite)
{
    struct Recording : AnalyticsBackend {
        QList<std::pair<QString, AnalyticsParams>> *events;
        explicit Recording(QList<std::pair<QString, AnalyticsParams>> *to) : events(to) {}
        void logEvent(const QString &name, const AnalyticsParams &params) override { events->append({name, params}); }
        void setUserId(const std::optional<QString> &) override {}
        void setUserProperty(const QString &, const std::optional<QString> &) override {}
    };
    QList<std::pair<QString, AnalyticsParams>> events;
    AnalyticsService::instance().setBackendFactory([&events] { return std::make_unique<Recording>(&events); });
    AnalyticsService::instance().init();
    const auto opened = [&events](const QString &key) -> std::optional<QVariantMap> {
        for (const auto &[name, params] : events) {
            QVariantMap map;
            for (const auto &[k, v] : params)
                map.insert(k, v);
            if (name == QLatin1String("reader_open") && map.value("novel_key") == key)
                return map;
        }
        return std::nullopt;
    };
    exec("UPDATE novels SET source_url = 'https://www.example-novels.com/n/1' WHERE novel_key = 'n'");
    auto reader = open("n", 2);
    settleUntil([&] { return opened("n").has_value(); });
    ASSERT_TRUE(opened("n").has_value());
    EXPECT_EQ(opened("n")->value("source").toString(), "example-novels.com");
    EXPECT_EQ(opened("n")->value("chapter_idx").toInt(), 2);

    exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) VALUES ('plain', 'P', 'A', 1, 0, 0)");
    auto plain = open("plain", 0);
    settleUntil([&] { return opened("plain").has_value(); });
    ASSERT_TRUE(opened("plain").has_value());
    EXPECT_FALSE(opened("plain")->contains("source"));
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
        void commitChapter(int idx, const QString &, int, bool) override { *out << QStringLiteral("commit %1").arg(idx); }
        qint64 take() override
        {
            *out << QStringLiteral("take");
            return 0;
        }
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

    // Opened on chapter 3 with nothing stored, the chapters before it get no mark: lying before the reading place
    // is what makes them read on the novel page (its read count is the reading index plus one).
    auto reader = open("n", 2);
    runTask(reader->goToChapter(3));
    runTask(reader->goToChapter(2));
    runTask(reader->goToChapter(3));
    EXPECT_EQ(heard, (QStringList{"completed n 1 3", "commit 2", "read n 2", "take", "completed n 0 3", "commit 2",
                                  "read n 2"}));
    // A jump forward finishes the chapter left and marks nothing between it and the new one.
    heard.clear();
    runTask(reader->goToChapter(7));
    EXPECT_EQ(heard, (QStringList{"completed n 1 3", "commit 3", "read n 3"}));
    drain();
    heard.clear();
    auto resumed = open("n", 7);

    // Its end in view, the chapter counts once for this reading of it: scrolling back and down again, opening it
    // again where it is (picked from the contents) and then leaving it forwards add no second chapter to the day.
    // Cultivation still hears of the move on: the time spent after the end came into view is this chapter's.
    heard.clear();
    resumed->saveProgress(7, 1.0);
    resumed->saveProgress(7, 0.5);
    resumed->saveProgress(7, 1.0);
    runTask(resumed->goToChapter(7));
    resumed->saveProgress(7, 1.0);
    runTask(resumed->goToChapter(8));
    EXPECT_EQ(heard, (QStringList{"completed n 1 3", "commit 7", "commit 7", "read n 7"})) << heard.join(", ").toStdString();
    // Come back to from another chapter, it is a new reading and counts again at its end.
    heard.clear();
    runTask(resumed->goToChapter(7));
    resumed->saveProgress(7, 1.0);
    EXPECT_EQ(heard, (QStringList{"take", "completed n 0 3", "commit 7"})) << heard.join(", ").toStdString();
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
    settleUntil([&] { return progress()->first == 7; });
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
    settleUntil([&] { return !(progress().has_value()); });
    EXPECT_FALSE(progress().has_value()); // neither 5 s nor 5 %

    m_clock->advance(std::chrono::seconds(5)); // dwell: activated, sends the pending position
    drain();
    settleUntil([&] { return progress().has_value(); });
    ASSERT_TRUE(progress().has_value());
    EXPECT_DOUBLE_EQ(progress()->second, 0.01);

    reader->saveProgress(2, 0.5);
    drain();
    settleUntil([&] { return qFuzzyCompare(progress()->second, 0.01); });
    EXPECT_DOUBLE_EQ(progress()->second, 0.01); // within 30 s of the last write
    m_clock->advance(std::chrono::seconds(30));
    drain();
    settleUntil([&] { return qFuzzyCompare(progress()->second, 0.5); });
    EXPECT_DOUBLE_EQ(progress()->second, 0.5);

    reader->saveProgress(2, 0.52);
    m_clock->advance(std::chrono::seconds(31));
    drain();
    settleUntil([&] { return qFuzzyCompare(progress()->second, 0.5); });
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

// A chapter opened through a route (the contents, a link) is not stored by opening it: left within the dwell
// without scrolling, the place stored before stays (and with it the chapter the next launch reopens); kept
// open through the dwell, the chapter is stored at its top although it was never scrolled.
TEST_F(ReaderStateTest, AChapterOpenedByRouteIsStoredOnlyOnceItsDwellEnds)
{
    exec("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES ('n', 0, 0.4, 0)");
    auto reader = open("n", 3);
    m_clock->advance(std::chrono::seconds(4));
    drain();
    reader.reset();
    drain();
    EXPECT_EQ(progress(), std::make_pair(qint64(0), 0.4));

    reader = open("n", 3);
    m_clock->advance(std::chrono::seconds(5));
    drain();
    settleUntil([&] { return progress() && progress()->first == 3; });
    EXPECT_EQ(progress(), std::make_pair(qint64(3), 0.0));
}

TEST_F(ReaderStateTest, AFailedPositionWriteStaysPendingUntilItLands)
{
    auto reader = open("n", 2);
    drain();
    exec("DELETE FROM reading_progress");
    exec("PRAGMA query_only = 1"); // every write now fails as on a read-only database
    reader->saveProgress(2, 0.4);
    drain();
    settleUntil([&] { return !(progress().has_value()); });
    EXPECT_FALSE(progress().has_value());
    runTask(reader->flushProgress()); // fails again: still not counted as written
    EXPECT_FALSE(progress().has_value());

    exec("PRAGMA query_only = 0");
    runTask(reader->flushProgress());
    ASSERT_TRUE(progress().has_value());
    EXPECT_DOUBLE_EQ(progress()->second, 0.4);

    // A failure just before the reader closes is written at shut-down.
    exec("PRAGMA query_only = 1");
    reader->saveProgress(2, 0.7);
    runTask(reader->flushProgress());
    exec("PRAGMA query_only = 0");
    reader.reset();
    drain();
    settleUntil([&] { return qFuzzyCompare(progress()->second, 0.7); });
    EXPECT_DOUBLE_EQ(progress()->second, 0.7);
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
    settleUntil([&] { return qFuzzyCompare(std::get<double>(stored().first().values().at(0)), 0.3); });
    EXPECT_DOUBLE_EQ(std::get<double>(stored().first().values().at(0)), 0.3);

    // Closed inside a window: the hand-over writes what was pending, and the window's wait ends with the reader.
    {
        ReaderNotifier closing("book:b", 0);
        runTask(closing.settled());
        closing.saveProgress(0, 0.5);
        closing.saveProgress(0, 0.6);
    }
    drain();
    settleUntil([&] { return qFuzzyCompare(std::get<double>(stored().first().values().at(0)), 0.6); });
    EXPECT_DOUBLE_EQ(std::get<double>(stored().first().values().at(0)), 0.6);
}

// An imported book's newer place on another device is asked of the book sync, only for a signed-in account and
// only while speech does not own the book's place.
TEST_F(ReaderStateTest, ABooksRemotePlaceComesFromTheBookSync)
{
    exec("INSERT INTO user_books (book_key, title, author, format, section_count, created_at) VALUES ('b', 'Book', 'A', 'txt', 2, 0)");
    struct Places : BookSync {
        QStringList asked;
        QCoro::Task<std::optional<RemoteReadingPosition>> pullProgressIfNewer(QString key) override
        {
            asked << key;
            co_return RemoteReadingPosition{3, 0.25, {}};
        }
    };
    auto places = std::make_unique<Places>();
    Places *seen = places.get();
    m_scope.scope().set<BookSync>(std::move(places));
    ReaderNotifier reader("book:b", 0);
    runTask(reader.settled());
    EXPECT_FALSE(runTask(reader.checkRemoteProgress()).has_value());
    AppAuthState account;
    account.loaded = true;
    account.isGuest = false;
    AccountStateSource::instance().setState(account);
    const std::optional<RemoteReadingPosition> position = runTask(reader.checkRemoteProgress());
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(position->index, 3);
    EXPECT_EQ(seen->asked, QStringList{"b"});
    TtsProgressOwner::setCallback([] { return QStringLiteral("book:b"); });
    EXPECT_FALSE(runTask(reader.checkRemoteProgress()).has_value());
    EXPECT_EQ(seen->asked.size(), 1);
}

// A reader closed while its first chapter build waits on the database: the answers still arrive, and the build
// ends there without touching the reader (the sanitizer build sees any touch; here no later step of it logs).
TEST_F(ReaderStateTest, AReaderClosedWhileItsBuildWaitsIsLeftAlone)
{
    const QString section = storeBook(1);
    exec("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) "
         "VALUES ('b', 0, 'Zero', ?, 1, 0)", {section});
    struct Case {
        const char *family;
        const char *laterStep;
    };
    for (const Case c : {Case{"book:b", "book auto-resume"}, Case{"n", "open chapter idx=3"}}) {
        LogCapture log;
        auto reader = std::make_unique<ReaderNotifier>(c.family, 3);
        reader.reset();
        select("SELECT 1"); // queued behind the build's reads: their answers have been delivered
        drain(200);
        settleUntil([&] { return !(log.contains(c.laterStep)); });
        EXPECT_FALSE(log.contains(c.laterStep)) << c.family;
        EXPECT_EQ(open(c.family, 0)->status(), ReaderNotifier::Status::data) << c.family;
    }
    BookStorage::setRootForTests(QString());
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
    const QString section = storeBook(2);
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
    // The speech cover of a book with a custom cover stored in the book store: the file's absolute address.
    QDir().mkpath(m_data.filePath("books/b"));
    QFile customCover(m_data.filePath("books/b/own.jpg"));
    ASSERT_TRUE(customCover.open(QIODevice::WriteOnly));
    customCover.write("jpeg");
    customCover.close();
    exec("UPDATE user_books SET custom_cover_path = 'b/own.jpg' WHERE book_key = 'b'");
    ReaderNotifier covered("book:b", 0);
    runTask(covered.settled());
    ASSERT_EQ(covered.status(), ReaderNotifier::Status::data);
    EXPECT_EQ(covered.state()->coverUri, QUrl::fromLocalFile(BookStorage::resolve(QStringLiteral("b/own.jpg"))).toString());
    EXPECT_TRUE(covered.state()->coverUri->startsWith(QStringLiteral("file:///"))) << covered.state()->coverUri->toStdString();
    ReaderNotifier outside("book:b", 1);
    runTask(outside.settled());
    EXPECT_EQ(outside.status(), ReaderNotifier::Status::error);
    BookStorage::setRootForTests(QString());
}

// The count a reader shows is the stored one, also when it is stored after the reader opened (a novel whose
// row is written while its first chapter is already read, a refresh that finds more) and for a book's sections.
TEST_F(ReaderStateTest, TheChapterCountFollowsTheStore)
{
    const QString path = runTask(ChapterStorage::write("late", 0, "first of late"));
    exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES ('late', 0, 'One', ?, 1, 0)",
         {path});
    auto novel = open("late", 0);
    ASSERT_EQ(novel->status(), ReaderNotifier::Status::data) << novel->errorMessage().toStdString();
    EXPECT_EQ(novel->chapterCount(), 0);
    exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) VALUES ('late', 'L', 'A', 5, 0, 0)");
    EXPECT_TRUE(waitUntil([&] { return novel->chapterCount() == 5; })) << novel->chapterCount();
    exec("UPDATE novels SET chapter_count = 7 WHERE novel_key = 'late'");
    EXPECT_TRUE(waitUntil([&] { return novel->chapterCount() == 7; })) << novel->chapterCount();
    EXPECT_EQ(novel->state()->content, "first of late");

    const QString section = storeBook(1);
    exec("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) "
         "VALUES ('b', 0, 'Zero', ?, 1, 0)", {section});
    ReaderNotifier book("book:b", 0);
    runTask(book.settled());
    ASSERT_EQ(book.status(), ReaderNotifier::Status::data) << book.errorMessage().toStdString();
    EXPECT_EQ(book.chapterCount(), 1);
    exec("UPDATE user_books SET section_count = 3 WHERE book_key = 'b'");
    EXPECT_TRUE(waitUntil([&] { return book.chapterCount() == 3; })) << book.chapterCount();
    BookStorage::setRootForTests(QString());
}

// A section the device does not hold yet is asked of the book repository (a server book's sections may still
// be coming down) and opens as fetched; a stored one never asks.
TEST_F(ReaderStateTest, ASectionNotStoredYetIsFetchedThroughTheBookRepository)
{
    struct FetchingSections : BookSectionPrefetch {
        QList<int> asked;
        QCoro::Task<std::optional<Section>> sectionText(QString bookKey, int idx) override
        {
            asked << idx;
            if (bookKey != QLatin1String("s") || idx != 1)
                co_return std::nullopt;
            co_return Section{QStringLiteral("fetched one"), QStringLiteral("One"), false};
        }
    };
    auto sections = std::make_unique<FetchingSections>();
    FetchingSections *seam = sections.get();
    m_scope.scope().set<BookSectionPrefetch>(std::move(sections));
    BookStorage::setRootForTests(m_data.filePath("books"));
    exec("INSERT INTO user_books (book_key, title, author, format, section_count, created_at) VALUES ('s', 'Book', 'A', 'txt', 3, 0)");
    const QString zero = runTask(BookStorage::write("s", 0, "stored zero"));
    exec("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) "
         "VALUES ('s', 0, 'Zero', ?, 1, 0), ('s', 1, '', '', 0, 0)", {zero});

    ReaderNotifier stored("book:s", 0);
    runTask(stored.settled());
    ASSERT_EQ(stored.status(), ReaderNotifier::Status::data) << stored.errorMessage().toStdString();
    EXPECT_TRUE(stored.state()->fromCache);
    EXPECT_TRUE(seam->asked.isEmpty());

    ReaderNotifier fetched("book:s", 1);
    runTask(fetched.settled());
    ASSERT_EQ(fetched.status(), ReaderNotifier::Status::data) << fetched.errorMessage().toStdString();
    EXPECT_EQ(fetched.state()->content, "fetched one");
    EXPECT_EQ(fetched.state()->chapterTitle, "One");
    EXPECT_FALSE(fetched.state()->fromCache);

    // Nothing to be had anywhere: the load fails with the missing-file error.
    ReaderNotifier missing("book:s", 2);
    runTask(missing.settled());
    EXPECT_EQ(missing.status(), ReaderNotifier::Status::error);
    EXPECT_TRUE(missing.errorMessage().contains("Local book section file is missing")) << missing.errorMessage().toStdString();
    EXPECT_EQ(missing.errorChapterIdx(), 2);

    // Opened at its stored place, the failure names the section it tried, not the route's "resume".
    exec("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at) VALUES ('s', 2, 0.5, 0)");
    ReaderNotifier resumed("book:s", -1);
    runTask(resumed.settled());
    EXPECT_EQ(resumed.status(), ReaderNotifier::Status::error);
    EXPECT_EQ(resumed.errorChapterIdx(), 2);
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

TEST_F(ReaderStateTest, AFailedChapterBuildIsLoggedWithWhereItWasThrown)
{
    m_cdn.route("GET", "/chapters/n/00008.txt", [](const FakeHttpRequest &) { return FakeHttpReply::text("", 404); });
    m_api.on("GET", "/chapters/n/8", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"error", "down"}}, 500); });
    LogCapture log;
    auto reader = open("n", 7);
    EXPECT_EQ(reader->status(), ReaderNotifier::Status::error);
    const QStringList lines = log.lines();
    const auto found = std::find_if(lines.cbegin(), lines.cend(),
                                    [](const QString &l) { return l.contains(QStringLiteral("[ReaderNotifier] _buildState() error after ")); });
    ASSERT_NE(found, lines.cend());
    // The failure, a line break, then the stack recorded where it was thrown.
    EXPECT_FALSE(found->section(QLatin1Char('\n'), 1).trimmed().isEmpty()) << found->toStdString();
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
    settleUntil([&] {
        maxConcurrent = std::max(maxConcurrent, int(reader->prefetchesInFlight().size()));
        return !select("SELECT 1 FROM chapters WHERE novel_key = 'n' AND idx = 11 AND is_downloaded = 1").isEmpty();
    });
    EXPECT_EQ(order, (QStringList{"11", "12"}));
    EXPECT_EQ(maxConcurrent, 1);
    const QList<SqlRow> row = select("SELECT title, variant FROM chapters WHERE novel_key = 'n' AND idx = 10");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(std::get<QString>(row.first().values().at(0)), "T11");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row.first().values().at(1)));
}

TEST_F(ReaderStateTest, ReloadingTheShownChapterShowsItAgainFetched)
{
    // Opened at chapter 1 and moved on to chapter 4: the reload of chapter 4 shows chapter 4 again, its text
    // fetched anew, not the chapter the reader was opened at.
    auto reader = open("n", 0);
    runTask(reader->goToChapter(3));
    ASSERT_EQ(reader->state()->content, "text of 3");
    m_cdn.put(QStringLiteral("/chapters/n/00004.txt"), QByteArray("fixed text of 3"));
    runTask(reader->reloadChapterFromServer(3));
    runTask(reader->settled());
    ASSERT_TRUE(reader->state());
    EXPECT_EQ(reader->state()->chapterIdx, 3);
    EXPECT_EQ(reader->state()->content, "fixed text of 3");

    // Another chapter is fetched again at once and the shown one stays as it is.
    m_cdn.put(QStringLiteral("/chapters/n/00002.txt"), QByteArray("fixed text of 1"));
    runTask(reader->reloadChapterFromServer(1));
    EXPECT_EQ(reader->state()->chapterIdx, 3);
    EXPECT_EQ(runTask(ChapterStorage::read(QStringLiteral("n/1.txt"))), std::optional<QString>("fixed text of 1"));
}

TEST_F(ReaderStateTest, ARetryLoadsAgainTheChapterThatFailed)
{
    // Chapters 6 and 8 are out of reach until `reachable` is set.
    auto reachable = std::make_shared<bool>(false);
    for (int n : {6, 8}) {
        const QString path = QStringLiteral("/chapters/n/%1.txt").arg(n, 5, 10, QLatin1Char('0'));
        m_cdn.route("GET", path, [reachable, n](const FakeHttpRequest &) {
            return *reachable ? FakeHttpReply::text(QStringLiteral("text of %1").arg(n - 1).toUtf8(), 200) : FakeHttpReply::text("", 404);
        });
        m_api.on("GET", QStringLiteral("/chapters/n/%1").arg(n),
                 [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"error", "down"}}, 500); });
    }

    // Opened at chapter 1 and moved on to chapter 6, which fails: the retry loads chapter 6, not chapter 1.
    auto reader = open("n", 0);
    runTask(reader->goToChapter(5, 0.25));
    ASSERT_EQ(reader->status(), ReaderNotifier::Status::error);
    EXPECT_EQ(reader->errorChapterIdx(), 5);
    *reachable = true;
    reader->retryFailedLoad();
    runTask(reader->settled());
    ASSERT_EQ(reader->status(), ReaderNotifier::Status::data) << reader->errorMessage().toStdString();
    EXPECT_EQ(reader->state()->chapterIdx, 5);
    EXPECT_EQ(reader->state()->content, "text of 5");
    EXPECT_DOUBLE_EQ(reader->state()->savedScrollPercent, 0.25);

    // A reader whose opening chapter failed is opened again on it.
    *reachable = false;
    auto opening = open("n", 7);
    ASSERT_EQ(opening->status(), ReaderNotifier::Status::error);
    *reachable = true;
    opening->retryFailedLoad();
    runTask(opening->settled());
    ASSERT_EQ(opening->status(), ReaderNotifier::Status::data) << opening->errorMessage().toStdString();
    EXPECT_EQ(opening->state()->chapterIdx, 7);

    // Reloading the shown chapter 8 of a reader opened at chapter 1 fails: the retry reloads chapter 8.
    auto reloaded = open("n", 0);
    runTask(reloaded->goToChapter(7));
    ASSERT_EQ(reloaded->status(), ReaderNotifier::Status::data);
    *reachable = false;
    runTask(reloaded->reloadChapterFromServer(7));
    runTask(reloaded->settled());
    ASSERT_EQ(reloaded->status(), ReaderNotifier::Status::error);
    *reachable = true;
    reloaded->retryFailedLoad();
    runTask(reloaded->settled());
    ASSERT_EQ(reloaded->status(), ReaderNotifier::Status::data) << reloaded->errorMessage().toStdString();
    EXPECT_EQ(reloaded->state()->chapterIdx, 7);
}

TEST_F(ReaderStateTest, HighlightsOfTheOpenChapter)
{
    auto reader = open("n", 1);
    runTask(reader->addHighlight(1, 0, 500, "gold"));
    ASSERT_EQ(reader->state()->highlights.size(), 1);
    EXPECT_EQ(reader->state()->highlights.first().snippet, "text of 1"); // offsets clamped for the snippet only
    EXPECT_EQ(reader->state()->highlights.first().endOffset, 500);
    // A selection in a chapter the continuous column shows below the open one quotes that chapter's stored
    // text; one whose text is not stored keeps an empty snippet.
    open("n", 2); // stores chapter 2
    runTask(reader->addHighlight(2, 5, 9, "gold"));
    EXPECT_EQ(reader->state()->highlights.size(), 1);
    EXPECT_EQ(std::get<QString>(select("SELECT snippet FROM highlights WHERE chapter_idx = 2").first().values().at(0)), "of 2");
    runTask(reader->addHighlight(30, 0, 4, "gold"));
    EXPECT_EQ(std::get<QString>(select("SELECT snippet FROM highlights WHERE chapter_idx = 30").first().values().at(0)), "");
    // The snippet keeps 240 units at most and never ends in half of a character of two units.
    const QString longText = QString(239, QLatin1Char('a')) + QStringLiteral("\U0001F600 and more");
    m_cdn.put(QStringLiteral("/chapters/n/00006.txt"), longText.toUtf8());
    open("n", 5); // stores chapter 5
    runTask(reader->addHighlight(5, 0, 300, "gold"));
    EXPECT_EQ(std::get<QString>(select("SELECT snippet FROM highlights WHERE chapter_idx = 5").first().values().at(0)),
              QString(239, QLatin1Char('a')));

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
        settleUntil([&] { return done(); });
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

    // A book lists every section the book repository names, not only those with a row: a server book's
    // sections arrive one by one. Only the stored ones are marked; one that cannot be listed has none, no error.
    struct Sections : BookSectionPrefetch {
        QCoro::Task<QList<SectionEntry>> sections(QString bookKey) override
        {
            if (bookKey != QLatin1String("b"))
                throw std::runtime_error("no such book");
            co_return QList<SectionEntry>{{0, "Intro"}, {1, "Section 2"}, {2, "Later"}};
        }
    };
    m_scope.scope().set<BookSectionPrefetch>(std::make_unique<Sections>());
    exec("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) VALUES ('b', 1, ' ', 'p1', 0, 0)");
    exec("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) VALUES ('b', 0, 'Intro', 'p0', 1, 0)");
    ReaderChapterList book("book:b");
    ASSERT_TRUE(waitFor(&book, "changed", [&] { return book.status() == ReaderChapterList::Status::data; }));
    EXPECT_EQ(book.chapters(), (QList<ChapterInfo>{{0, "Intro", true}, {1, "Section 2", false}, {2, "Later", false}}));
    ReaderChapterList missing("book:gone");
    ASSERT_TRUE(waitFor(&missing, "changed", [&] { return missing.status() == ReaderChapterList::Status::data; }));
    EXPECT_TRUE(missing.chapters().isEmpty());

    ReadingProgressWatch progress("n");
    ASSERT_TRUE(waitFor(&progress, "changed", [&] { return progress.ready(); }));
    EXPECT_EQ(progress.savedChapterIdx(), -1);
    exec("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, client_updated_at) "
         "VALUES ('n', 7, 0.5, 0, 0)");
    ASSERT_TRUE(waitFor(&progress, "changed", [&] { return progress.savedChapterIdx() == 7; }));
}

namespace {

// A page fetcher whose every operation answers from a script: an entry per operation name, used in order
// (the last one repeats). Each entry returns the page or throws.
class ScriptedFetcher : public HtmlFetcher
{
public:
    using Step = std::function<QString(const QString &url)>;
    QHash<QString, QList<Step>> script;
    QStringList calls;
    QStringList phases; // the reader's phase at each call
    bool warm = false;
    bool signIn = false;

    bool hasWarmCookiesFor(const QString &) const override { return warm; }
    QCoro::Task<QString> fetchHidden(QString url, bool renderable) override
    {
        co_return answer(renderable ? "renderable" : "hidden", url);
    }
    QCoro::Task<QString> fetchVisible(QString url) override { co_return answer("visible", url); }
    QCoro::Task<QString> fetchListApiHidden(QString page, QString api, QString method, QMap<QString, QString> headers,
                                            QJsonObject body) override
    {
        co_return answer("listApi", listCall(page, api, method, headers, body));
    }
    QCoro::Task<QString> fetchVisibleListApi(QString page, QString api, QString method, QMap<QString, QString> headers,
                                             QJsonObject body) override
    {
        co_return answer("visibleListApi", listCall(page, api, method, headers, body));
    }
    QCoro::Task<QString> fetchNovelUpdatesChapterListHidden(QString url) override { co_return answer("nu", url); }
    QCoro::Task<QString> fetchVisibleNovelUpdatesChapterList(QString url) override { co_return answer("visibleNu", url); }
    QCoro::Task<FetchedPage> fetchExtnuChapterHidden(QString url) override { co_return page(answer("extnu", url)); }
    QCoro::Task<FetchedPage> fetchVisibleExtnuChapter(QString url) override { co_return page(answer("visibleExtnu", url)); }
    QCoro::Task<QString> fetchWtrLabRenderedHtml(QString url, bool allowVisible) override
    {
        co_return answer(allowVisible ? "wtr" : "wtrHidden", url);
    }
    QCoro::Task<bool> promptAndOpenWtrLabLogin() override
    {
        calls << QStringLiteral("prompt");
        co_return signIn;
    }

private:
    static QString listCall(const QString &page, const QString &api, const QString &method, const QMap<QString, QString> &headers,
                            const QJsonObject &body)
    {
        return QStringLiteral("%1 %2 %3 h%4 b%5").arg(page, api, method).arg(headers.size()).arg(body.size());
    }
    // "finalUrl|html" for the link-following fetches.
    static FetchedPage page(const QString &answer) { return FetchedPage{answer.section(u'|', 0, 0), answer.section(u'|', 1)}; }
    QString answer(const char *name, const QString &url)
    {
        const QString op = QString::fromLatin1(name);
        calls << op + QLatin1Char(' ') + url;
        phases << ReaderFetchSignals::instance().byoPhase();
        QList<Step> &steps = script[op];
        if (steps.isEmpty())
            throw std::runtime_error(("unscripted " + op).toStdString());
        const Step step = steps.size() > 1 ? steps.takeFirst() : steps.first();
        return step(url);
    }
};

ScriptedFetcher::Step page(const QString &html)
{
    return [html](const QString &) { return html; };
}
ScriptedFetcher::Step challenge(const QString &kind)
{
    return [kind](const QString &url) -> QString { throw CloudflareChallengeException(url, kind); };
}
ScriptedFetcher::Step timeout()
{
    return [](const QString &) -> QString { throw HtmlFetchTimeoutException(QStringLiteral("timeout after 45s")); };
}
ScriptedFetcher::Step gate(WtrLabGate gate)
{
    return [gate](const QString &) -> QString { throw WtrLabNotRenderedException(gate); };
}

} // namespace

// The plain page fetch: a site check first retries renderable, a second one (or a cold time-out) goes to the
// visible dialog; a warm time-out and other failures propagate.
TEST(ByoPageFetchers, PlainPageEscalations)
{
    ScopedAppScope scope;
    struct Case {
        const char *name;
        QList<ScriptedFetcher::Step> hidden, renderable;
        bool warm;
        QStringList calls;
        const char *line; // expected log fragment, or ""
        bool fails;
    };
    const QList<Case> cases{
        {"twice CF", {challenge("interactive")}, {challenge("block")}, false, {"hidden u", "renderable u", "visible u"},
         "BYO renderable fetch still CF (kind=block) — escalating to visible dialog for u", false},
        {"CF then page", {challenge("autoStuck")}, {page("R")}, false, {"hidden u", "renderable u"},
         "BYO hidden fetch hit CF (kind=autoStuck) — retrying renderable for u", false},
        {"cold timeout", {timeout()}, {}, false, {"hidden u", "visible u"},
         "BYO hidden fetch timed out with cold cookies — escalating to visible dialog for u", false},
        {"warm timeout", {timeout()}, {}, true, {"hidden u"}, "", true},
        {"renderable timeout", {challenge("block")}, {timeout()}, false, {"hidden u", "renderable u"}, "", true},
    };
    for (const Case &c : cases) {
        ScriptedFetcher fetcher;
        fetcher.warm = c.warm;
        fetcher.script["hidden"] = c.hidden;
        fetcher.script["renderable"] = c.renderable;
        fetcher.script["visible"] = {page("V")};
        LogCapture log;
        auto fetch = ByoPageFetchers::fetchHtml(fetcher, "u");
        bool failed = false;
        try {
            runTask(fetch);
        } catch (const std::exception &) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails) << c.name;
        EXPECT_EQ(fetcher.calls, c.calls) << c.name;
        if (*c.line)
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.line))) << c.name << "\n" << log.lines().join('\n').toStdString();
    }
    ReaderFetchSignals::instance().setPhase(std::nullopt);
}

// List API and NovelUpdates list: a failed in-page capture also goes to the visible dialog; a challenge in the
// selector wait falls back to the plain fetch and counts as found.
TEST(ByoPageFetchers, CapturesEscalateOnTheirOwnFailures)
{
    ScopedAppScope scope;
    ScriptedFetcher fetcher;
    fetcher.script["listApi"] = {[](const QString &) -> QString { throw ListApiException("http_403"); }};
    fetcher.script["visibleListApi"] = {[](const QString &call) { return call; }};
    NeedsClientHtmlException hint;
    hint.discoverUrl = "https://s/list";
    hint.listApiUrl = "https://s/api";
    LogCapture log;
    EXPECT_EQ(runTask(ByoPageFetchers::fetchListApi(fetcher, hint)), "https://s/list https://s/api POST h0 b0");
    EXPECT_TRUE(log.contains("BYO list_api hidden capture failed (code=http_403) — escalating to visible dialog for https://s/list"));
    EXPECT_EQ(ReaderFetchSignals::instance().byoPhase(), "cf_challenge");

    fetcher.script["nu"] = {[](const QString &) -> QString { throw NovelUpdatesChapterListException("no_post_id"); }};
    fetcher.script["visibleNu"] = {page("LIST")};
    EXPECT_EQ(runTask(ByoPageFetchers::fetchNovelUpdatesChapterList(fetcher, "https://www.novelupdates.com/series/x/")), "LIST");
    EXPECT_TRUE(log.contains("BYO NU hidden capture failed (code=no_post_id)"));

    // An extnu link has no capture failure of its own: a list exception propagates.
    fetcher.script["extnu"] = {[](const QString &) -> QString { throw ListApiException("odd"); }};
    EXPECT_THROW(runTask(ByoPageFetchers::fetchExtnuChapter(fetcher, "https://www.novelupdates.com/extnu/1/")), ListApiException);

    struct WaitFetcher : ScriptedFetcher {
        QCoro::Task<WaitedPage> fetchHiddenWaitFor(QString, QString url) override
        {
            throw CloudflareChallengeException(url, "interactive");
            co_return WaitedPage{};
        }
    } wait;
    wait.script["hidden"] = {page("P")};
    const WaitedPage waited = runTask(ByoPageFetchers::fetchHtmlWaitFor(wait, "u", ".body"));
    EXPECT_TRUE(waited.found);
    EXPECT_EQ(waited.html, "P");
    EXPECT_TRUE(log.contains("wait_for renderable CF (kind=interactive) — falling to visible"));
    ReaderFetchSignals::instance().setPhase(std::nullopt);
}

// The reader's branch: a NovelUpdates novel follows the chapter link and sends the page it reached; discovery
// uses the list API (POST, no headers, no body by default) before the chapter page.
TEST_F(ReaderStateTest, ClientBranchRoutesByNovelAndDiscovers)
{
    auto fetcher = std::make_unique<ScriptedFetcher>();
    ScriptedFetcher *fake = fetcher.get();
    m_scope.scope().set<HtmlFetcher>(std::move(fetcher));
    exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) VALUES "
         "('novelupdates:x', 'X', 'A', 5, 0, 0)");
    m_api.on("GET", "/chapters/novelupdates:x/3", [](const FakeHttpRequest &) {
        return FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"},
                                                          {"source_url", "https://www.novelupdates.com/series/x/"},
                                                          {"hint_url", "https://www.novelupdates.com/extnu/9/"},
                                                          {"recipe", QJsonObject{{"host", "site.example"}, {"version", 2}}}});
    });
    QJsonObject sent;
    m_api.on("POST", "/chapters/novelupdates%3Ax/3/parse-body", [&](const FakeHttpRequest &r) {
        sent = r.json().toObject();
        return FakeHttpReply::json(QJsonObject{{"content", "extnu body"}, {"chapter_url", "https://tl.example/c9"}});
    });
    fake->script["extnu"] = {[](const QString &) { return QStringLiteral("https://tl.example/c9|<html>c9</html>"); }};
    auto reader = open("novelupdates:x", 2);
    ASSERT_EQ(reader->status(), ReaderNotifier::Status::data) << reader->errorMessage().toStdString();
    EXPECT_EQ(reader->state()->content, "extnu body");
    EXPECT_EQ(fake->calls.first(), "extnu https://www.novelupdates.com/extnu/9/");
    EXPECT_EQ(sent.value("chapter_url").toString(), "https://tl.example/c9");
    EXPECT_EQ(sent.value("source_url").toString(), "https://tl.example/c9");
    EXPECT_EQ(reader->state()->chapterTitle, "Chapter 3");

    // Discovery through the list API, then the chapter page (cold cookies: the phase says so).
    m_cdn.route("GET", "/chapters/n/00031.txt", [](const FakeHttpRequest &) { return FakeHttpReply::text("", 404); });
    m_api.on("GET", "/chapters/n/31", [](const FakeHttpRequest &) {
        return FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://s/n"},
                                                          {"hint_url", "https://s/c31"}, {"discover_url", "https://s/list"},
                                                          {"discover_page_num", 1}, {"list_api", QJsonObject{{"url", "https://s/api"}}}});
    });
    m_api.on("POST", "/novels/n/parse-chapter-list", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"chapters", QJsonArray{}}, {"is_complete", true}});
    });
    m_api.on("POST", "/chapters/n/31/parse-body", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"content", "body 31"}, {"chapter_url", "https://s/c31"}});
    });
    fake->calls.clear();
    fake->phases.clear();
    fake->script["listApi"] = {[](const QString &call) { return call; }};
    fake->script["hidden"] = {page("<html>31</html>")};
    auto plain = open("n", 30);
    ASSERT_EQ(plain->status(), ReaderNotifier::Status::data) << plain->errorMessage().toStdString();
    EXPECT_EQ(fake->calls, (QStringList{"listApi https://s/list https://s/api POST h0 b0", "hidden https://s/c31"}));
    EXPECT_EQ(fake->phases, (QStringList{"discovering", "cf_challenge"}));
    EXPECT_FALSE(ReaderFetchSignals::instance().phase().has_value());
}

// wtr-lab: for a non-web variant the sign-in wall asks once and fetches once more; a locked chapter falls back to
// the default variant; the web variant is never prompted.
TEST_F(ReaderStateTest, WtrLabGatesPromptOnceAndLockedChaptersFallBack)
{
    auto fetcher = std::make_unique<ScriptedFetcher>();
    ScriptedFetcher *fake = fetcher.get();
    m_scope.scope().set<HtmlFetcher>(std::move(fetcher));
    exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at, content_variant) VALUES "
         "('w', 'W', 'A', 5, 0, 0, 'ai')");
    for (int n : {1, 2, 3}) {
        m_api.on("GET", QStringLiteral("/chapters/w/%1").arg(n), [n](const FakeHttpRequest &r) {
            if (r.query.queryItemValue("variant").isEmpty())
                return FakeHttpReply::json(QJsonObject{{"cached", false}, {"title", "Web"}, {"content", QStringLiteral("web text %1").arg(n)}});
            return FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://wtr-lab.com/en/novel/1"},
                                                              {"hint_url", QStringLiteral("https://wtr-lab.com/en/novel/1/chapter-%1").arg(n)}});
        });
        m_api.on("POST", QStringLiteral("/chapters/w/%1/parse-body").arg(n), [n](const FakeHttpRequest &) {
            return FakeHttpReply::json(QJsonObject{{"content", QStringLiteral("ai text %1").arg(n)}, {"variant", "ai"}});
        });
    }
    // Signed in after the prompt: one more fetch.
    fake->signIn = true;
    fake->script["wtr"] = {gate(WtrLabGate::notLoggedIn), page("<html>rendered</html>")};
    LogCapture log;
    auto reader = open("w", 0);
    ASSERT_EQ(reader->status(), ReaderNotifier::Status::data) << reader->errorMessage().toStdString();
    EXPECT_EQ(reader->state()->content, "ai text 1");
    EXPECT_EQ(fake->calls.size(), 3);
    EXPECT_EQ(fake->calls.at(1), "prompt");
    EXPECT_TRUE(log.contains("idx=0 needs a wtr-lab account — prompting sign-in"));

    // Declined: the sign-in failure ends the load, after one prompt.
    fake->calls.clear();
    fake->signIn = false;
    fake->script["wtr"] = {gate(WtrLabGate::notLoggedIn)};
    runTask(reader->goToChapter(1));
    EXPECT_EQ(reader->status(), ReaderNotifier::Status::error);
    EXPECT_EQ(fake->calls.filter("prompt").size(), 1);

    // Locked: read in the default variant, remembered on the row, notice raised.
    fake->calls.clear();
    fake->script["wtr"] = {gate(WtrLabGate::chapterLocked)};
    runTask(reader->goToChapter(2));
    ASSERT_EQ(reader->status(), ReaderNotifier::Status::data) << reader->errorMessage().toStdString();
    EXPECT_EQ(reader->state()->content, "web text 3") << log.lines().join(QLatin1Char(10)).toStdString();
    EXPECT_EQ(fake->calls.filter("prompt").size(), 0);
    const QList<SqlRow> row = select("SELECT variant_fallback_from FROM chapters WHERE novel_key = 'w' AND idx = 2");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(std::get<QString>(row.first().values().at(0)), "ai");
    EXPECT_EQ(ReaderFetchSignals::instance().variantFallbackNotice(), 2);
    ReaderFetchSignals::instance().setVariantFallbackNotice(QVariant());
}

// Prefetch from source pages: a NovelUpdates novel follows the link hidden; a wtr-lab chapter is fetched hidden
// only and a gated one is skipped; a client-fetched novel goes straight to the hidden page.
TEST_F(ReaderStateTest, PrefetchFetchesSourcePagesHiddenOnly)
{
    auto fetcher = std::make_unique<ScriptedFetcher>();
    ScriptedFetcher *fake = fetcher.get();
    m_scope.scope().set<HtmlFetcher>(std::move(fetcher));
    exec("UPDATE novels SET source_url = 'https://s/n', is_byo_html = 1 WHERE novel_key = 'n'");
    m_api.on("GET", "/novels/n/chapter-listing", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"chapters", QJsonArray{
            QJsonObject{{"idx", 3}, {"title", ""}, {"url", "https://wtr-lab.com/en/novel/1/chapter-3"}},
            QJsonObject{{"idx", 4}, {"title", "Four"}, {"url", "https://s/c4"}}}}});
    });
    for (int n : {3, 4})
        m_cdn.route("GET", QStringLiteral("/chapters/n/%1.txt").arg(n, 5, 10, QLatin1Char('0')), [](const FakeHttpRequest &) {
            return FakeHttpReply::text("", 404);
        });
    m_api.on("POST", "/chapters/n/4/parse-body", [](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"content", "four from source"}, {"chapter_url", "https://s/c4"}});
    });
    fake->script["wtrHidden"] = {gate(WtrLabGate::turnstile)};
    fake->script["hidden"] = {page("<html>four</html>")};
    LogCapture log;
    auto reader = open("n", 1);
    settleUntil([&] { return log.contains("mirror prefetch dbIdx=3 ✓"); });
    EXPECT_TRUE(log.contains("mirror prefetch dbIdx=2 wtr-lab rendered hidden fail (likely gated)"));
    EXPECT_TRUE(log.contains("mirror prefetch dbIdx=3 ✓ webview"));
    EXPECT_EQ(fake->calls, (QStringList{"wtrHidden https://wtr-lab.com/en/novel/1/chapter-3", "hidden https://s/c4"}));
    const QList<SqlRow> row = select("SELECT title FROM chapters WHERE novel_key = 'n' AND idx = 3");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(std::get<QString>(row.first().values().at(0)), "Four");
}

// The service's recipe hint: a page the recipe cuts is stored with the recipe's tag and never posted; a recipe
// that fails is reported with the page and is not offered for that chapter again.
TEST_F(ReaderStateTest, ServerRecipeHintCutsThePageOrReportsItsFailure)
{
    auto fetcher = std::make_unique<ScriptedFetcher>();
    ScriptedFetcher *fake = fetcher.get();
    m_scope.scope().set<HtmlFetcher>(std::move(fetcher));
    const QByteArray doc = QJsonDocument(QJsonObject{{"host", "site.example"}, {"version", 2}, {"container", "#main"}}).toJson(QJsonDocument::Compact);
    m_cdn.put("/r/site.json", doc, "application/json");
    const QJsonObject manifest{{"schemaMax", 1}, {"defaultsFingerprint", builtInRecipeDefaultsFingerprint()}, {"minChars", 40},
                               {"hosts", QJsonObject{{"site.example", QJsonObject{{"version", 2}, {"fetch", "webview"},
                                                                                  {"url", m_cdn.base() + "/r/site.json"},
                                                                                  {"sha256", QString::fromLatin1(QCryptographicHash::hash(doc, QCryptographicHash::Sha256).toHex())}}}}}};
    m_cdn.put("/manifest.json", QJsonDocument(manifest).toJson(), "application/json");
    m_scope.scope().prefs().setString(RecipeRepository::kManifestUrlKey, m_cdn.base() + "/manifest.json");
    QJsonObject posted;
    for (int n : {34, 35}) {
        m_cdn.route("GET", QStringLiteral("/chapters/n/%1.txt").arg(n, 5, 10, QLatin1Char('0')), [](const FakeHttpRequest &) {
            return FakeHttpReply::text("", 404);
        });
        m_api.on("GET", QStringLiteral("/chapters/n/%1").arg(n), [n](const FakeHttpRequest &) {
            return FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://site.example/n"},
                                                              {"hint_url", QStringLiteral("https://site.example/c%1").arg(n)},
                                                              {"recipe", QJsonObject{{"host", "site.example"}, {"version", 2}, {"fetch", "webview"}}}});
        });
        m_api.on("POST", QStringLiteral("/chapters/n/%1/parse-body").arg(n), [&](const FakeHttpRequest &r) {
            posted = r.json().toObject();
            return FakeHttpReply::json(QJsonObject{{"content", "parsed by the service"}});
        });
    }
    fake->script["hidden"] = {page("<html><body><div id=main>A chapter long enough for the recipe to keep it as the body.</div></body></html>"),
                              page("<html><body><div id=main>tiny</div></body></html>")};
    auto reader = open("n", 33);
    ASSERT_EQ(reader->status(), ReaderNotifier::Status::data) << reader->errorMessage().toStdString();
    EXPECT_EQ(reader->state()->content, "A chapter long enough for the recipe to keep it as the body.");
    EXPECT_TRUE(posted.isEmpty());
    const QList<SqlRow> row = select("SELECT content_source FROM chapters WHERE novel_key = 'n' AND idx = 33");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(std::get<QString>(row.first().values().at(0)), "recipe:site.example:2");

    runTask(reader->goToChapter(34));
    ASSERT_EQ(reader->status(), ReaderNotifier::Status::data) << reader->errorMessage().toStdString();
    EXPECT_EQ(reader->state()->content, "parsed by the service");
    EXPECT_EQ(posted.value("recipe_failure").toObject(), (QJsonObject{{"version", 2}, {"reason", "too_short"}}));
    EXPECT_TRUE(RecipeChapterResolver::instance().fellBack("n", 34));
}

namespace {

struct PublishedRecipe {
    QString host; // manifest key and the recipe's own host
    int version = 1;
    QString fetch = QStringLiteral("http");
};

// Puts a manifest built on our defaults (minimum 40 characters) and each host's recipe ("#main") on the CDN.
void publishRecipes(FakeCdnServer &cdn, const QList<PublishedRecipe> &recipes, QJsonObject overrides = {})
{
    QJsonObject hosts;
    for (const PublishedRecipe &r : recipes) {
        const QByteArray doc = QJsonDocument(QJsonObject{{"host", r.host}, {"version", r.version}, {"container", "#main"}})
                                   .toJson(QJsonDocument::Compact);
        const QString path = QStringLiteral("/r/%1.json").arg(r.host);
        cdn.put(path, doc, "application/json");
        hosts.insert(r.host, QJsonObject{{"version", r.version}, {"fetch", r.fetch}, {"url", cdn.base() + path},
                                         {"sha256", QString::fromLatin1(QCryptographicHash::hash(doc, QCryptographicHash::Sha256).toHex())}});
    }
    QJsonObject manifest{{"schemaMax", 1}, {"defaultsFingerprint", builtInRecipeDefaultsFingerprint()}, {"minChars", 40}, {"hosts", hosts}};
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        manifest.insert(it.key(), it.value());
    cdn.put("/manifest.json", QJsonDocument(manifest).toJson(), "application/json");
}

QByteArray chapterPage(const QString &text)
{
    return QStringLiteral("<html><body><div id=main>%1</div></body></html>").arg(text).toUtf8();
}

const QString kLongText = QStringLiteral("A chapter long enough for the recipe to keep it as the body.");

} // namespace

// The local hint: the bare host is asked first, then the host as written; case does not matter; a manifest not
// built on our defaults, of schema 0 or naming no host gives none.
TEST_F(ReaderStateTest, RecipeHintComesFromAUsableManifest)
{
    const QString loopback = QUrl(m_cdn.base()).host();
    struct Case {
        const char *name;
        QJsonObject overrides;
        QList<PublishedRecipe> recipes;
        QString url;
        std::optional<QString> host;
    };
    const QList<Case> cases{
        {"bare host", {}, {{"site.example"}}, "https://WWW.Site.Example/c1", "site.example"},
        {"full host", {}, {{"www.full.example"}}, "https://www.full.example/c1", "full.example"},
        {"loopback", {}, {{loopback}}, m_cdn.base() + "/p", loopback},
        {"unknown host", {}, {{"site.example"}}, "https://other.example/c1", std::nullopt},
        {"not a url", {}, {{"site.example"}}, "not a url", std::nullopt},
        {"defaults differ", {{"defaultsFingerprint", "abc"}}, {{"site.example"}}, "https://site.example/c1", std::nullopt},
        {"schema 0", {{"schemaMax", 0}}, {{"site.example"}}, "https://site.example/c1", std::nullopt},
        {"no hosts", {}, {}, "https://site.example/c1", std::nullopt},
    };
    EXPECT_FALSE(ReaderNotifier::recipeHintFor("https://site.example/c1").has_value()) << "no manifest yet";
    for (const Case &c : cases) {
        publishRecipes(m_cdn, c.recipes, c.overrides);
        runTask(RecipeRepository::instance().refreshManifest(true));
        const std::optional<RecipeHint> hint = ReaderNotifier::recipeHintFor(c.url);
        EXPECT_EQ(hint ? std::optional<QString>(hint->host) : std::nullopt, c.host) << c.name;
    }
}

// Recipe-first: a chapter page whose host has a recipe is cut on the client and stored with the recipe's tag;
// every miss falls through to the CDN without failing the load.
TEST_F(ReaderStateTest, RecipeFirstStoresTheBodyOrFallsThrough)
{
    const QString loopback = QUrl(m_cdn.base()).host();
    publishRecipes(m_cdn, {{loopback}, {"web.example", 1, "webview"}});
    m_cdn.put("/page/5", chapterPage(kLongText), "text/html");
    m_cdn.put("/page/6", chapterPage("tiny"), "text/html");
    const QList<QPair<int, QString>> rows{{5, m_cdn.base() + "/page/5"}, {6, m_cdn.base() + "/page/6"},
                                          {7, "https://other.example/c7"}, {8, "https://WWW.Web.Example/c8"}};
    for (const auto &[idx, url] : rows)
        exec("INSERT INTO chapters (novel_key, idx, title, cached_at, source_chapter_url) VALUES ('n', ?, 'T', 0, ?)", {qint64(idx), url});
    LogCapture log;
    auto reader = open("n", 5);
    ASSERT_EQ(reader->status(), ReaderNotifier::Status::data) << reader->errorMessage().toStdString();
    EXPECT_EQ(reader->state()->content, kLongText);
    EXPECT_TRUE(log.contains(QStringLiteral("recipe-first idx=5 ✓ recipe:%1:1 %2 chars in ").arg(loopback).arg(kLongText.size())));
    const QList<SqlRow> stored = select("SELECT content_source, source_chapter_url FROM chapters WHERE novel_key = 'n' AND idx = 5");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(std::get<QString>(stored.first().values().at(0)), QStringLiteral("recipe:%1:1").arg(loopback));

    const QList<QPair<int, QString>> misses{
        {6, "recipe-first idx=6 too_short — falling through to CDN/API"},
        {7, "recipe-first idx=7 host not in manifest"},
        {8, "recipe-first idx=8 failed: no background WebView fetch on Windows"},
        {9, "recipe-first idx=9 no chapter url"},
    };
    for (const auto &[idx, line] : misses) {
        runTask(reader->goToChapter(idx));
        ASSERT_EQ(reader->status(), ReaderNotifier::Status::data) << idx;
        EXPECT_EQ(reader->state()->content, QStringLiteral("text of %1").arg(idx));
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    }
    EXPECT_TRUE(log.contains("recipe-first idx=9 listing failed: "));
    // A miss during recipe-first leaves the recipe available to the client branch.
    EXPECT_FALSE(RecipeChapterResolver::instance().fellBack("n", 6));

    // Another variant: only wtr-lab pages go through recipe-first.
    exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at, content_variant) VALUES "
         "('v', 'V', 'A', 5, 0, 0, 'ai')");
    m_cdn.put("/chapters/v/v-ai/00001.txt", "ai text of 0");
    exec("INSERT INTO chapters (novel_key, idx, title, cached_at, source_chapter_url) VALUES ('v', 0, 'T', 0, ?)",
         {m_cdn.base() + "/page/5"});
    log.clear();
    auto translated = open("v", 0);
    ASSERT_EQ(translated->status(), ReaderNotifier::Status::data) << translated->errorMessage().toStdString();
    EXPECT_EQ(translated->state()->content, "ai text of 0");
    EXPECT_TRUE(log.lines().filter("recipe-first idx=0").isEmpty()) << log.lines().join('\n').toStdString();
}

// A wtr-lab translation the service sends without a hint uses our manifest's recipe; its failure is not reported
// with the page, but the chapter still goes to the service afterwards.
TEST_F(ReaderStateTest, LocalRecipeHintForWtrLabTranslations)
{
    auto fetcher = std::make_unique<ScriptedFetcher>();
    ScriptedFetcher *fake = fetcher.get();
    m_scope.scope().set<HtmlFetcher>(std::move(fetcher));
    publishRecipes(m_cdn, {{"wtr-lab.com", 3, "webview"}});
    exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at, content_variant) VALUES "
         "('w', 'W', 'A', 5, 0, 0, 'ai')");
    QList<QJsonObject> posted;
    for (int n : {1, 2}) {
        m_api.on("GET", QStringLiteral("/chapters/w/%1").arg(n), [n](const FakeHttpRequest &) {
            return FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://wtr-lab.com/en/novel/1"},
                                                              {"hint_url", QStringLiteral("https://wtr-lab.com/en/novel/1/chapter-%1").arg(n)}});
        });
        m_api.on("POST", QStringLiteral("/chapters/w/%1/parse-body").arg(n), [&](const FakeHttpRequest &r) {
            posted << r.json().toObject();
            return FakeHttpReply::json(QJsonObject{{"content", "parsed by the service"}, {"variant", "ai"}});
        });
    }
    fake->script["wtr"] = {page(QString::fromUtf8(chapterPage(kLongText))), page(QString::fromUtf8(chapterPage("tiny")))};
    auto reader = open("w", 0);
    ASSERT_EQ(reader->status(), ReaderNotifier::Status::data) << reader->errorMessage().toStdString();
    EXPECT_EQ(reader->state()->content, kLongText);
    EXPECT_TRUE(posted.isEmpty());
    const QList<SqlRow> row = select("SELECT content_source, variant FROM chapters WHERE novel_key = 'w' AND idx = 0");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(std::get<QString>(row.first().values().at(0)), "recipe:wtr-lab.com:3");
    EXPECT_EQ(std::get<QString>(row.first().values().at(1)), "ai");

    runTask(reader->goToChapter(1));
    ASSERT_EQ(reader->status(), ReaderNotifier::Status::data) << reader->errorMessage().toStdString();
    EXPECT_EQ(reader->state()->content, "parsed by the service");
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FALSE(posted.first().contains("recipe_failure"));
    EXPECT_TRUE(RecipeChapterResolver::instance().fellBack("w", 1));
}

// Prefetch with recipe-first: a host with a recipe ends the chapter's prefetch whatever the recipe gave, so a
// page the recipe cannot cut is neither reported nor taken from the CDN.
TEST_F(ReaderStateTest, PrefetchThroughTheHostsRecipe)
{
    m_scope.scope().set<RecipeHostThrottle>(std::make_unique<RecipeHostThrottle>([] { return qint64(0); }));
    const QString loopback = QUrl(m_cdn.base()).host();
    publishRecipes(m_cdn, {{loopback}});
    runTask(RecipeRepository::instance().refreshManifest(true));
    m_cdn.put("/page/p2", chapterPage(kLongText), "text/html");
    m_cdn.put("/page/p3", chapterPage("tiny"), "text/html");
    m_api.on("GET", "/novels/n/chapter-listing", [this](const FakeHttpRequest &) {
        return FakeHttpReply::json(QJsonObject{{"chapters", QJsonArray{
            QJsonObject{{"idx", 2}, {"title", ""}, {"url", m_cdn.base() + "/page/p2"}},
            QJsonObject{{"idx", 3}, {"title", "Three"}, {"url", m_cdn.base() + "/page/p3"}}}}});
    });
    LogCapture log;
    auto reader = open("n", 0);
    for (int i = 0; i < 200 && !log.contains("recipe prefetch dbIdx=2 "); ++i) {
        QTest::qWait(20);
        m_clock->advance(std::chrono::milliseconds(100)); // the host's spacing between recipe fetches
    }
    EXPECT_TRUE(log.contains(QStringLiteral("recipe prefetch dbIdx=1 ✓ recipe:%1:1 %2B in ").arg(loopback).arg(kLongText.size())));
    EXPECT_TRUE(log.contains("recipe prefetch dbIdx=2 too_short — skipped (not reported)")) << log.lines().join(QLatin1Char(10)).toStdString();
    const QList<SqlRow> one = select("SELECT title, content_source FROM chapters WHERE novel_key = 'n' AND idx = 1");
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(std::get<QString>(one.first().values().at(0)), "Chapter 2");
    EXPECT_EQ(std::get<QString>(one.first().values().at(1)), QStringLiteral("recipe:%1:1").arg(loopback));
    drain(100);
    EXPECT_TRUE(select("SELECT 1 FROM chapters WHERE novel_key = 'n' AND idx = 2").isEmpty());
    EXPECT_FALSE(RecipeChapterResolver::instance().fellBack("n", 2));
}

// A device-local novel never reaches the service: neither its prefetch past the chapters it came with nor a
// listing asked for it directly sends its key anywhere.
TEST_F(ReaderStateTest, ALocalNovelsKeyIsNeverSentToTheService)
{
    LogCapture log;
    auto reader = open("local:mine", 0);
    runTask(reader->prefetchFrom(0));
    settleUntil([&] { return log.contains("mirror prefetch dbIdx=2 "); });
    EXPECT_TRUE(log.contains("mirror prefetch dbIdx=1 local novel — nothing to fetch"));
    EXPECT_THROW(runTask(ChapterListingService::instance().fetch("local:mine")), std::runtime_error);
    for (const FakeHttpRequest &request : m_api.requests(0))
        EXPECT_FALSE(request.path.contains("local")) << request.path.toStdString();
}

// A listing that needs the client: two prefetches waiting at once share one discovery, whose complete list seeds
// the listing cache; the prefetch then goes on from the cache. A discovery without chapters stops the prefetch.
TEST_F(ReaderStateTest, PrefetchDiscoversTheListingOnceAndSeedsTheCache)
{
    auto fetcher = std::make_unique<ScriptedFetcher>();
    ScriptedFetcher *fake = fetcher.get();
    m_scope.scope().set<HtmlFetcher>(std::move(fetcher));
    m_api.on("GET", "/novels/n/chapter-listing", [](const FakeHttpRequest &) {
        return FakeApiServer::needsClientHtml(QJsonObject{{"code", "needs_client_html"}, {"source_url", "https://s/n"},
                                                          {"hint_url", "https://s/n"}, {"discover_url", "https://s/list"},
                                                          {"discover_page_num", 1}});
    });
    int parses = 0;
    QJsonArray chapters;
    for (int n : {2, 3, 4})
        chapters.append(QJsonObject{{"idx", n}, {"title", QStringLiteral("T%1").arg(n)}, {"url", QStringLiteral("https://s/%1").arg(n)}});
    m_api.on("POST", "/novels/n/parse-chapter-list", [&](const FakeHttpRequest &) {
        ++parses;
        FakeHttpReply reply = FakeHttpReply::json(QJsonObject{{"chapters", chapters}, {"is_complete", true}, {"chapter_count", 40}});
        reply.delayMs = 150;
        return reply;
    });
    fake->script["hidden"] = {page("<html>list</html>")};
    LogCapture log;
    auto reader = open("n", 0);
    runTask(reader->prefetchFrom(1));
    settleUntil([&] { return !(select("SELECT 1 FROM chapters WHERE novel_key = 'n' AND idx = 3 AND is_downloaded = 1").isEmpty()); });
    drain(100);
    settleUntil([&] { return parses == 1; });
    EXPECT_EQ(parses, 1);
    EXPECT_EQ(fake->calls, (QStringList{"hidden https://s/list"}));
    EXPECT_TRUE(log.contains("BYO listing discover ▶ url=https://s/list page=1"));
    EXPECT_TRUE(log.contains("BYO listing discover ◀ seeded=3 ok=true"));
    EXPECT_EQ(select("SELECT idx FROM chapters WHERE novel_key = 'n' AND idx >= 1 AND is_downloaded = 1").size(), 3);
    const ChapterListingResponse cached = runTask(ChapterListingService::instance().fetch("n"));
    EXPECT_EQ(cached.chapterCount, 40);
    EXPECT_EQ(cached.chapters.size(), 3);

    // No chapters on the list page: nothing is seeded and the prefetch stops.
    ChapterListingService::instance().invalidate("n");
    chapters = QJsonArray{};
    log.clear();
    runTask(reader->prefetchFrom(10));
    settleUntil([&] { return log.contains("mirror prefetch dbIdx=12 "); });
    EXPECT_TRUE(log.contains("BYO listing discover ◀ seeded=0 ok=false"));
    EXPECT_TRUE(log.contains("mirror prefetch dbIdx=11 BYO discover did not yield chapters"));
    EXPECT_TRUE(select("SELECT 1 FROM chapters WHERE novel_key = 'n' AND idx = 11").isEmpty());
}
