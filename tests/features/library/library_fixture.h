/*
 * Gives each test its own data directory, database, clock and library service, and tears them down
 * in an order that respects who refers to whom. The constructor registers the clock in the
 * application scope, opens the database, points chapter and cover storage into the temporary
 * directory and builds the service on top. The row builders write straight to the tables through
 * database jobs and wait for each one, so a test can set up a shelf line by line and then query
 * the service.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/app_database_tables.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/database/tables/generated/library_categories_table.h"
#include "core/database/tables/generated/novel_categories_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/generated/reading_progress_table.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/cover_storage.h"
#include "features/library/data/library_service.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

// A temporary database, a fake clock and a library service without an API client, plus small row builders.
class LibraryFixture : public ::testing::Test
{
protected:
    LibraryFixture()
    {
        // The scope takes ownership of the clock, so the plain pointer has to be taken before the
        // move.
        auto clock = std::make_unique<FakeClock>();
        m_clock = clock.get();
        m_scope.scope().set<Clock>(std::move(clock));
        m_db = std::make_unique<AppDatabase>(m_data.filePath(AppDatabase::fileName()));
        QDir(m_data.path()).mkpath(QStringLiteral("chapters"));
        QDir(m_data.path()).mkpath(QStringLiteral("covers"));
        // The storage roots are static settings, so every fixture sets them again to its own
        // directory.
        ChapterStorage::setRootForTests(m_data.filePath(QStringLiteral("chapters")));
        NovelCoverStorage::setRootForTests(m_data.filePath(QStringLiteral("covers")));
        // The lambda reads m_api at each call, so a client assigned later in a test is picked up.
        // Until then it returns null.
        m_service = std::make_unique<LibraryService>(*m_db, [this] { return m_api; });
        // The application's pending removals work on this fixture's service.
        m_scope.scope().set<PendingNovelRemovals>(
            std::make_unique<PendingNovelRemovals>(*m_service, [] { return std::optional<bool>(); }));
    }
    ~LibraryFixture() override
    {
        // Closed while the service is still there: the work it left waiting is answered first.
        closeDatabase(*m_db);
        // The service holds a reference to the database and therefore goes first.
        m_service.reset();
        m_db.reset();
    }

    AppDatabase &db() { return *m_db; }
    LibraryService &service() { return *m_service; }

    // Times are small offsets from one fixed moment, so at(30) is later than at(10) and no test
    // depends on the real date.
    static QDateTime at(int secs) { return QDateTime::fromSecsSinceEpoch(1700000000 + secs, Qt::UTC); }

    // The read time comes before the added time here, while the companion takes them the other way
    // round.
    NovelsCompanion novel(const QString &key, const QString &title, int readAt = 0, int addedAt = 0)
    {
        NovelsCompanion c = NovelsCompanion::insert(key, title, QStringLiteral("Author"), at(addedAt), at(readAt));
        return c;
    }
    void insert(const NovelsCompanion &c)
    {
        // The statement is built in the capture, before the job starts, so the job does not touch
        // the companion. Waiting here makes the row visible to the next line of the test.
        runTask(db().run([st = db().novels().insert(c)](SqlConnection &conn) { conn.execute(st); }));
    }
    void addNovel(const QString &key, const QString &title, int readAt = 0, int addedAt = 0, const QString &url = {})
    {
        NovelsCompanion c = novel(key, title, readAt, addedAt);
        c.sourceUrl = url;
        insert(c);
    }
    // An upsert on novel_key: a second call for the same novel moves its progress instead of
    // failing on the existing row.
    void setProgress(const QString &key, int chapter, double scroll = 0.0)
    {
        ReadingProgressCompanion c = ReadingProgressCompanion::insert(key, at(0));
        c.chapterIdx = chapter;
        c.scrollPercent = scroll;
        runTask(db().run([st = db().readingProgress().upsert(c, {QStringLiteral("novel_key")})](SqlConnection &conn) {
            conn.execute(st);
        }));
    }
    void addChapter(const QString &key, int idx, bool downloaded, const QString &title = QStringLiteral("Chapter"),
                    const QString &path = {}, std::optional<QString> variant = std::nullopt)
    {
        ChaptersCompanion c = ChaptersCompanion::insert(key, idx, title, at(0));
        c.isDownloaded = downloaded;
        // A downloaded chapter without a path gets a made-up one, such as x/3.txt for index 3; no
        // file is written. In the other cases the path is stored as given, so a chapter that is
        // not downloaded has an empty one by default.
        c.contentPath = downloaded && path.isEmpty() ? QStringLiteral("x/%1.txt").arg(idx) : path;
        if (variant)
            c.variant = *variant;
        runTask(db().run([st = db().chapters().insert(c)](SqlConnection &conn) { conn.execute(st); }));
    }
    // The uuid doubles as the name, so tests can refer to a category by one short word.
    void addCategory(const QString &uuid, bool hidden, int position = 0)
    {
        LibraryCategoriesCompanion c =
            LibraryCategoriesCompanion::insert(uuid, uuid, QStringLiteral("#fff"), position, at(0));
        c.isHidden = hidden;
        runTask(db().run([st = db().libraryCategories().insert(c)](SqlConnection &conn) { conn.execute(st); }));
    }
    void addMember(const QString &key, const QString &uuid)
    {
        const auto c = NovelCategoriesCompanion::insert(key, uuid, at(0));
        runTask(db().run([st = db().novelCategories().insert(c)](SqlConnection &conn) { conn.execute(st); }));
    }
    SqlValue value(const QString &sql, const QList<SqlValue> &args = {})
    {
        return runTask(db().run([sql, args](SqlConnection &c) { return c.selectValue(sql, args); }));
    }
    // Throws if the query yields anything but an integer, for example NULL, so it suits COUNT
    // queries and not nullable columns.
    qint64 count(const QString &sql, const QList<SqlValue> &args = {}) { return std::get<qint64>(value(sql, args)); }

    // Takes the leading novel of each row only; copies folded into a series row do not appear.
    static QStringList keysOf(const QList<NovelWithProgress> &rows)
    {
        QStringList keys;
        for (const auto &row : rows)
            keys << row.novel.novelKey;
        return keys;
    }

    // Declared first and so destroyed last: the directory outlives the database file and
    // everything else kept in it.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    // Borrowed from m_scope, which owns the clock.
    FakeClock *m_clock = nullptr;
    std::unique_ptr<AppDatabase> m_db;
    HttpClient *m_api = nullptr;
    std::unique_ptr<LibraryService> m_service;
};
