/*
 * Runs book sync tests against real parts with controlled edges: a temporary data folder and an
 * SQLite database, a loopback library service, and a clock that tests move by hand. The
 * constructor registers the fakes in the scope before it builds the client and the sync object,
 * which reach the database through callbacks. Helpers then put rows and files in a known state,
 * and read results back as text. The destructor takes the parts down in the opposite direction and
 * clears the static state that would otherwise reach the next test.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/network/http_client.h"
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "core/storage/cover_storage.h"
#include "features/auth/data/sync_wire.h"
#include "features/books/seams/book_reader_links.h"
#include "features/books/sync/book_cover_sync.h"
#include "features/books/sync/book_sync.h"
#include "support/fake_api_server.h"
#include "support/fake_book_library.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

// What the place writer tells the scheduler.
struct RecordingScheduler : BookSyncScheduler
{
    // In the order received, so a test can compare the whole list; "section" stands for an urgent
    // place change, "scroll" for one that can wait.
    QStringList calls;
    void progressChanged(bool urgent) override { calls << (urgent ? "section" : "scroll"); }
    void scheduleShelf() override { calls << "shelf"; }
    void shelfChanged() override { calls << "changed"; }
};

// A scope with a fake clock, a data folder with its book and remote-cover stores, a database, the loopback
// library service and the book sync over them.
class BookSyncTest : public ::testing::Test
{
protected:
    BookSyncTest()
    {
        auto fake = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        // The scope takes ownership of the fake; this borrowed pointer stays usable because
        // `scoped` is declared first and so is destroyed last.
        clock = fake.get();
        scoped.scope().set<Clock>(std::move(fake));
        auto recording = std::make_unique<RecordingScheduler>();
        scheduler = recording.get();
        scoped.scope().set<BookSyncScheduler>(std::move(recording));
        QDir(data.path()).mkpath(QStringLiteral("books"));
        // Storage roots are static, not part of the scope, so they are pointed into the temporary
        // folder here and must be cleared again in the destructor.
        BookStorage::setRootForTests(data.filePath(QStringLiteral("books")));
        RemoteBookCoverStorage::setRootForTests(data.filePath(QStringLiteral("remote_covers")));
        database = std::make_unique<AppDatabase>(data.filePath(AppDatabase::fileName()));
        BaseOptions options;
        options.baseUrl = library.base();
        options.receiveTimeout = 5s;
        api = std::make_unique<HttpClient>(options);
        // Both callbacks look the object up at call time, so `sync` must not be used once
        // `database` or `api` has been reset.
        sync = std::make_unique<LiveBookSync>([this]() -> AppDatabase & { return *database; },
                                              [this] { return api.get(); });
    }
    ~BookSyncTest() override
    {
        // The sync object goes before the database it calls into. The close is awaited before the
        // object is dropped, and the folder holding the database file is removed later, with the
        // members.
        sync.reset();
        runTask(database->close());
        database.reset();
        BookStorage::setRootForTests(QString());
        RemoteBookCoverStorage::setRootForTests(QString());
        // Process-wide: a test that met a service without book sync would otherwise stop the
        // pushes of the tests after it.
        LiveBookSync::resetServerFlagForTests();
        BookCoverSync::resetForTests();
    }

    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(database->execute(sql, args)); }
    // The first column of the first row as text ("" for no row, "NULL" for NULL).
    QString value(const QString &sql, const QList<SqlValue> &args = {})
    {
        // An empty text may mean no row or a stored empty text; a query that must tell NULL from
        // these can rely on "NULL" or use quote().
        const QList<SqlRow> found = runTask(database->select(sql, args));
        return found.isEmpty() ? QString() : sqlValueText(found.first().values().first());
    }
    int count(const QString &table) { return value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }

    // Relative to the fake clock, in epoch seconds as the tables store them: secs(-3600) is 09:00
    // while the clock stands at 10:00. After a test advances the clock the same offset gives a
    // later value.
    qint64 secs(int offset = 0) const { return clock->nowUtc().addSecs(offset).toSecsSinceEpoch(); }
    QString wire(int offset = 0) const { return SyncWire::text(clock->nowUtc().addSecs(offset)); }

    // A local book created an hour ago, never sent.
    void addBook(const QString &key, const QString &format = QStringLiteral("epub"), int sections = 0)
    {
        exec(QStringLiteral("INSERT INTO user_books (book_key, title, format, created_at, source, section_count) "
                            "VALUES (?, ?, ?, ?, 'local', ?)"),
             {key, QStringLiteral("Title ") + key, format, secs(-3600), qint64(sections)});
    }
    // The same with its text revision, acknowledged by the server.
    void addSyncedBook(const QString &key)
    {
        addBook(key);
        // With no entry_updated_at the entry's stamp is its creation time, so an equal
        // entry_synced_at leaves nothing pending. The revision is set so that the book does not
        // count as one still to be hashed.
        exec(QStringLiteral("UPDATE user_books SET entry_synced_at = created_at, text_rev = 'r' WHERE book_key = ?"), {key});
    }
    void addRemoval(const QString &key, qint64 at)
    {
        exec(QStringLiteral("INSERT INTO pending_book_removals (book_key, client_updated_at) VALUES (?, ?)"), {key, at});
    }
    void addRemote(const QString &key, const QString &origin = QString(), const QString &url = QString())
    {
        exec(QStringLiteral("INSERT INTO remote_books (book_key, title, origin, source_url, added_at, client_updated_at) "
                            "VALUES (?, 'Remote', ?, ?, 0, 0)"),
             {key, origin, url});
    }
    // A section text file of a stored book.
    void writeSection(const QString &key, int idx, const QByteArray &utf8)
    {
        const QString path = BookStorage::pathFor(key, idx);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A fatal assertion in a helper leaves the helper alone; the calling test carries on and
        // fails at its later checks.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(utf8);
    }
    void apply(const QJsonObject &answer, bool full = false, QSet<QString> held = {})
    {
        // The arguments are captured by value, so the transaction does not depend on references
        // into the caller. `held` names places that must not be overwritten, written as "book:A".
        runTask(database->runInTransaction([answer, full, held](SqlConnection &conn) {
            LiveBookSync::applyAnswer(conn, answer, full, true, held);
        }));
    }
    QJsonObject entry(const QString &key, int stampOffset = 0) const
    {
        // Carries no last-read or cover members on purpose: an absent member and an explicit null
        // have different effects, and tests add the one they need.
        return QJsonObject{{"book_key", key}, {"title", "From server"}, {"format", "epub"},
                           {"client_updated_at", wire(stampOffset)}, {"deleted", false}};
    }
public:
    static QByteArray pngBytes(const QImage &image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // A picture of one colour.
    static QByteArray pngOf(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(120, 40, 200));
        return pngBytes(image);
    }
protected:
    static bool waitUntil(const std::function<bool()> &done) { return ::waitUntil(done); }

    ScopedAppScope scoped;
    FakeClock *clock = nullptr;
    RecordingScheduler *scheduler = nullptr;
    TempDataDir data;
    FakeBookLibrary library;
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<HttpClient> api;
    std::unique_ptr<LiveBookSync> sync;
};
