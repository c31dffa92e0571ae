/*
 * Gives the sync tests a database in the fixture's data directory and a ServerLibrarySync that
 * works on it and on the fake API. Tests write local rows with SQL, run a pull or a push, then
 * read the result back as text with value(). Times come from the fake clock, so a database stamp
 * and a wire stamp made with the same offset stand for the same second.
 */
#pragma once

#include "account_fixture.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "features/auth/data/server_library_sync.h"
#include "support/run_task.h"

#include <QJsonArray>

// The account fixture with a database of its own and the library sync over it and the fake API.
class SyncTest : public AccountTest
{
protected:
    SyncTest()
    {
        database = std::make_unique<AppDatabase>(dataDir.filePath(AppDatabase::fileName()));
        // Waits for a first query, so the database is open before the sync and the tests use it.
        runTask(database->select(QStringLiteral("SELECT 1")));
        // Both are reached through functions that capture this, so they are looked up when called
        // and the sync must not outlive the fixture.
        sync = std::make_unique<ServerLibrarySync>([this]() -> HttpClient & { return dio(); },
                                                   [this]() -> AppDatabase & { return *database; });
    }
    ~SyncTest() override
    {
        // The sync goes first, since its accessor dereferences database.
        sync.reset();
        database.reset();
    }

    void exec(const QString &sql, const QList<SqlValue> &args = {}) { runTask(database->execute(sql, args)); }
    QList<SqlRow> rows(const QString &sql, const QList<SqlValue> &args = {}) { return runTask(database->select(sql, args)); }
    // The first column of the first row as text ("" for no row, "NULL" for NULL): compact expectations.
    QString value(const QString &sql, const QList<SqlValue> &args = {})
    {
        const QList<SqlRow> found = rows(sql, args);
        if (found.isEmpty())
            return {};
        return sqlValueText(found.first().values().first());
    }
    // customStatus is stored beside the plain status; the default NULL leaves it unset.
    void addNovel(const QString &key, int chapters = 10, const QString &status = QStringLiteral("ongoing"),
                  const SqlValue &customStatus = sqlNull())
    {
        exec(QStringLiteral("INSERT INTO novels (novel_key, title, author, chapter_count, status, custom_status, added_at, "
                            "last_read_at) VALUES (?, ?, 'Author', ?, ?, ?, 0, 0)"),
             {key, QStringLiteral("Title of ") + key, sqlInt(chapters), status, customStatus});
    }
    // Overwrites the novel's place if it already has one. NULL for synced marks a write that is
    // not yet sent.
    void setPlace(const QString &key, int chapter, double scroll, const SqlValue &client, const SqlValue &synced)
    {
        exec(QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, client_updated_at, "
                            "synced_at) VALUES (?, ?, ?, 0, ?, ?) ON CONFLICT(novel_key) DO UPDATE SET chapter_idx = excluded.chapter_idx, "
                            "scroll_percent = excluded.scroll_percent, client_updated_at = excluded.client_updated_at, "
                            "synced_at = excluded.synced_at"),
             {key, sqlInt(chapter), sqlReal(scroll), client, synced});
    }
    // A stamp `offset` seconds from the fake clock's now, as the database holds it and as the wire carries it.
    SqlValue secs(int offset) const { return sqlInt(nowSecs() + offset); }
    QString wire(int offset) const
    {
        return clock->nowUtc().addSecs(offset).toString(Qt::ISODateWithMs);
    }
    // Serves `answer` to every GET /library/sync.
    void serve(const QJsonObject &answer)
    {
        // The answer is captured by value because the handler runs after this call has returned.
        api.replace("GET", "/library/sync", [answer](const FakeHttpRequest &) { return FakeHttpReply::json(answer); });
    }
    // Requests that were answered with a dropped connection are included.
    QList<QJsonObject> posted(const QString &path = QStringLiteral("/library/sync"))
    {
        QList<QJsonObject> out;
        for (const FakeHttpRequest &request : api.requests(0)) {
            if (request.method == "POST" && request.path == path)
                out << request.json().toObject();
        }
        return out;
    }

    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<ServerLibrarySync> sync;
};
