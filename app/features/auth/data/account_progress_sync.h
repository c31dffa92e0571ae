#pragma once

#include "features/auth/data/progress_flusher.h"

#include <functional>

class AppDatabase;
class HttpClient;

// One web novel's reading position exchanged with the service at /library/<key>/progress. A position the
// service confirms (it echoes the sent change time) is marked synced; one it answers with another position
// replaces the local row; a newer server position is applied only when no later local write landed meanwhile.
class AccountProgressSync : public ProgressSyncService
{
public:
    AccountProgressSync(std::function<HttpClient &()> http, std::function<AppDatabase &()> db);

    QCoro::Task<bool> postProgress(int chapterIdx, QDateTime clientTime, QString novelKey, double fraction) override;
    QCoro::Task<std::optional<RemoteReadingPosition>> pullIfNewer(QString novelKey) override;

private:
    QCoro::Task<> markSynced(QString novelKey, std::optional<QDateTime> serverTime);
    QCoro::Task<> overwriteLocal(int chapterIdx, QDateTime clientTime, QString novelKey,
                                 std::optional<QDateTime> serverTime, double fraction);

    std::function<HttpClient &()> m_http;
    std::function<AppDatabase &()> m_db;
};
