#pragma once

#include "features/book_intake/data/import_jobs.h"

class RealtimeClient;

// Import job rows from the hosted back end's realtime channels: inserts and updates of `import_jobs` whose
// id is the followed job's.
class RealtimeImportJobs : public ImportJobRealtime
{
public:
    // Without a client, the process-wide one of the hosted back end while it is available.
    explicit RealtimeImportJobs(RealtimeClient *client = nullptr) : m_client(client) {}
    bool isAvailable() const override;
    std::unique_ptr<Subscription> subscribe(const QString &jobId, std::function<void(QList<QJsonObject>)> onRows,
                                            std::function<void(QString)> onError) override;

private:
    RealtimeClient *m_client;
};
