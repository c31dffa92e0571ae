#pragma once

#include "core/network/http_types.h"
#include "features/library/presentation/providers/library_notifier.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class AppDatabase;
class HttpClient;

// The library's batched sweep through the service (POST /novels/check-updates): raises the totals and badges
// of the novels that grew, takes over changed cover addresses, stamps what the service answered for, and
// records a notice per grown novel. An unforced sweep runs at most every 30 minutes; its stamp is written
// before anything else, so a sweep that finds nothing still counts.
// POST /novels/check-updates for these novels (key, stored chapter total), each written {"novel_key",
// "known_chapter_count"} in the order the service documents (the toolkit's objects would sort the members).
// The sweep and the alternates' refresh both ask through it.
RequestOptions checkUpdatesRequest(const QList<std::pair<QString, qint64>> &novels);

class LiveNewChapterService : public NewChapterService
{
public:
    // Null: the shared API client and the application's database.
    explicit LiveNewChapterService(HttpClient *api = nullptr, AppDatabase *db = nullptr);
    static void install();

    // Which novels the sweep sends, as a condition over the novels table: not read through client-side
    // fetching, not finished (the custom status when set, else the status), not created on this device.
    static QString sweepFilter();

    QCoro::Task<QList<NovelGrowth>> checkAll(bool force) override;

    static constexpr qint64 kThrottleMs = 30 * 60 * 1000;
    static constexpr int kBatchSize = 200;

private:
    QCoro::Task<std::optional<QJsonArray>> fetchBatch(QList<std::pair<QString, qint64>> novels, int batch, int batches);
    HttpClient &api();
    AppDatabase &db();

    HttpClient *m_api;
    AppDatabase *m_db;
};
