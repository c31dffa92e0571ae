#pragma once

#include "shared/utils/content_variant.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class HttpClient;

// One entry of a novel's chapter listing (one-based idx).
struct ChapterListingEntry {
    int idx = 0;
    QString title;
    QString url;
    QString cdnUrl;
    bool operator==(const ChapterListingEntry &) const = default;
};

struct ChapterListingResponse {
    QString novelKey;
    int chapterCount = 0;
    QList<ChapterListingEntry> chapters;
};

// The chapter listing of a novel from the service ("/novels/<key>/chapter-listing"), kept in memory for an
// hour per novel and variant; discovery on the client may seed it.
class ChapterListingService
{
public:
    static constexpr qint64 kTtlMs = 3600 * 1000;

    static ChapterListingService &instance();
    static std::unique_ptr<ChapterListingService> create(AppScope &);
    // `api` null: the shared client of DioClient.
    explicit ChapterListingService(HttpClient *api = nullptr);

    // Failures (a needs_client_html answer included) propagate.
    QCoro::Task<ChapterListingResponse> fetch(QString novelKey, ContentVariant variant = ContentVariant::web);
    void invalidate(const QString &novelKey);
    void seed(const QString &novelKey, const ChapterListingResponse &response, ContentVariant variant = ContentVariant::web);
    // The cached entries and the new ones by idx (new ones win), sorted, as the listing; nothing for no entries.
    void mergeSeed(const QString &novelKey, const QList<ChapterListingEntry> &entries,
                   ContentVariant variant = ContentVariant::web);

private:
    struct Cached {
        ChapterListingResponse response;
        qint64 at = 0;
    };
    static QString cacheKey(const QString &novelKey, ContentVariant variant);
    HttpClient &api();

    HttpClient *m_api = nullptr;
    QHash<QString, Cached> m_cache;
};

// A novel whose chapter count grew in an update check (counts before and after).
struct AutoDownloadGrowth {
    QString novelKey;
    int previousCount = 0;
    int currentCount = 0;
};

// Automatic downloads: reading ahead of the reader, deleting behind it, and new chapters. The downloads area
// installs the working manager with installFactory(); without one nothing is ever taken over, so the reader
// prefetches the next chapters itself.
class AutoDownloadManager
{
public:
    using Factory = std::function<std::unique_ptr<AutoDownloadManager>(AppScope &)>;
    virtual ~AutoDownloadManager() = default;
    static AutoDownloadManager &instance();
    static std::unique_ptr<AutoDownloadManager> create(AppScope &);
    static void installFactory(Factory factory);
    // Zero-based chapter index; true when the manager has taken over reading ahead.
    virtual QCoro::Task<bool> onReaderChapter(QString novelKey, int idx);
    virtual QCoro::Task<> onNewChapters(QList<AutoDownloadGrowth> growths);
    virtual QCoro::Task<> onAppResume();

private:
    static Factory &factory();
};
