#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

#include "features/novel/chapters/domain/chapter_list_rules.h"

class AppDatabase;
class AppScope;
class SqlConnection;
class HttpClient;
class ChaptersLoadingNovels;

// Fills in a novel's missing chapter rows from the service's chapter list (GET /novels/<key>/chapters) while
// its page is shown. Complete rows (at least one, and no fewer than the novel's chapter_count) make no request;
// a novel whose chapters the add-novel flow is writing at this moment is skipped. The answer is written in one
// transaction: chapter_count only ever rises here, and an existing row gets only a new title and cached_at, so
// a stored body, its download flag and the user's own title survive.
class ChapterSyncService : public QObject
{
    Q_OBJECT
public:
    static ChapterSyncService &instance();
    static std::unique_ptr<ChapterSyncService> create(AppScope &);
    // Null: the shared API client, the application's database and the add-novel flow's loading set.
    explicit ChapterSyncService(HttpClient *api = nullptr, AppDatabase *db = nullptr,
                                ChaptersLoadingNovels *loading = nullptr, QObject *parent = nullptr);
    ~ChapterSyncService() override;

    // One sync. A failed request (no answer, an error status, "needs_client_html", an unreadable answer) is
    // logged as "[chapterSync] fetch failed: <status>" and ends it normally; a database failure is thrown.
    QCoro::Task<> sync(QString novelKey);
    // After the library sweep: the chapter lists of the novels that grew, three at a time, whatever the rows
    // already hold. Each novel's failure is logged under "[ChapterSyncService]" and ends only that novel; the
    // total never goes down, no row is deleted and no body is touched.
    QCoro::Task<> syncNovels(QStringList novelKeys);
    // Starts a sync unless one for the key is running; a failure is logged.
    Q_INVOKABLE void start(const QString &novelKey);
    // Runs the sync again for a list that changed under it (the update check seeded rows): at once, or as soon as
    // the running one has ended.
    void restart(const QString &novelKey);
    bool isRunning(const QString &novelKey) const { return m_running.contains(novelKey); }

signals:
    void finished(const QString &novelKey);

private:
    QCoro::Task<> syncOne(QString novelKey, qint64 storedCount);
    HttpClient &api();
    AppDatabase &db();
    ChaptersLoadingNovels &loading();

    HttpClient *m_api;
    AppDatabase *m_db;
    ChaptersLoadingNovels *m_loading;
    QSet<QString> m_running;
    QSet<QString> m_rerun;
};

// The sync's write, inside the caller's transaction: chapter_count raised to `count` when it is below it, then
// one upsert per entry (number n at index n - 1): a new row with an empty body path, or only a new title and
// cached_at (seconds since the epoch) for an existing one.
void writeChapterList(SqlConnection &conn, const QString &novelKey, qint64 count,
                      const QList<ChapterListEntry> &chapters, qint64 cachedAtSecs);
