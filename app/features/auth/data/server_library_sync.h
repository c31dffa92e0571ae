#pragma once

#include "features/auth/domain/library_sync.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <functional>
#include <optional>

class AppDatabase;
class HttpClient;

// The account's library exchange with the sync service (GET and POST /library/sync). A pull applies the
// answer's sections in one transaction, then its covers; a push sends pending removals and positions, then
// annotations, customisations (translated metadata and covers last) and the book shelf, in windows of 400 rows
// and applies every answer the same way. A request that fails stops the push where it
// is: what went before stays accepted, everything after stays pending for the next push.
class ServerLibrarySync : public LibrarySyncService
{
public:
    // The largest pull answer taken (a setting; large libraries with many highlights stay well below it).
    static constexpr const char *kMaxPullBytesKey = "library_sync_max_pull_bytes";
    static constexpr qint64 kDefaultMaxPullBytes = 256LL * 1024 * 1024;
    // The most rows one request carries.
    static constexpr int kWindowRows = 400;

    ServerLibrarySync(std::function<HttpClient &()> http, std::function<AppDatabase &()> db,
                      std::function<bool()> bookSyncEnabled = {});

    QCoro::Task<> pullFull() override;
    QCoro::Task<> pushBatch() override;
    // Started, not awaited; a failure is logged.
    void pushAnnotations() override;
    QCoro::Task<> sendAnnotations();
    QCoro::Task<> resetSyncState() override;
    // Categories, memberships, overrides, the shelf order and translated metadata, then the covers. One push
    // runs at a time in the whole application: a call while one runs waits for that one.
    QCoro::Task<> pushCustomizations() override;

    // Applies one answer of the service (a pull's, or a push window's).
    QCoro::Task<> applySyncResponse(QJsonObject response, bool full = false);

    // One window of two lists sent together: rows of the first list come before any row of the second.
    struct Window {
        int firstStart = 0;
        int firstCount = 0;
        int secondStart = 0;
        int secondCount = 0;
    };
    static QList<Window> windows(int firstTotal, int secondTotal, int rowsPerWindow = kWindowRows);

private:
    QCoro::Task<int> localNovelCount();
    // The answer's body, or none when the request failed (logged with `failureLine`'s status and message).
    QCoro::Task<std::optional<QJsonValue>> postWindow(QJsonObject body, QString failureLine);
    QCoro::Task<> applyAnswer(QJsonValue answer);
    QCoro::Task<bool> sendCustomizations();
    QCoro::Task<> pushBooks();

    std::function<HttpClient &()> m_http;
    std::function<AppDatabase &()> m_db;
    std::function<bool()> m_bookSyncEnabled;
};
