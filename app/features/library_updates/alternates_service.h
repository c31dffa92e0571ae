#pragma once

#include "features/novel/page/data/novel_quick_links.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <memory>
#include <optional>

class AppScope;
class HttpClient;

// The other sources of a novel's work (GET /novels/<key>/alternates), kept ten minutes for the whole process.
// 401, 404 and 422 count as an empty answer and are kept too; other failures are passed on and nothing is kept.
class AlternatesService
{
public:
    static AlternatesService &instance();
    static std::unique_ptr<AlternatesService> create(AppScope &);
    // Null: the shared API client.
    explicit AlternatesService(HttpClient *api = nullptr);

    // Empty without a request for keys the service does not sync.
    QCoro::Task<NovelAlternates> fetch(QString novelKey);
    // The stale rows' counts asked again through the batched check; the answer also replaces the cached one.
    // Never fails: a failed check leaves `current` as it is.
    QCoro::Task<NovelAlternates> refreshStale(QString novelKey, NovelAlternates current);
    void clearCache() { m_cache.clear(); }

    static constexpr int kLimit = 20;
    static constexpr qint64 kKeepSecs = 600;

private:
    struct Entry {
        NovelAlternates value;
        QDateTime fetchedAt;
    };
    QCoro::Task<std::optional<QJsonArray>> checkBatch(QList<NovelAlternate> rows);
    HttpClient &api();

    HttpClient *m_api;
    QHash<QString, Entry> m_cache;
};

// Makes another source of the work a library novel of its own and seeds its place at the reader's chapter;
// nothing of the current novel changes.
class AlternateSwitchService
{
public:
    static AlternateSwitchService &instance();
    static std::unique_ptr<AlternateSwitchService> create(AppScope &);

    // The alternate's key. A novel not in the library is resolved and added (and its chapter list fetched in
    // the background); a failed resolve or add is passed on.
    QCoro::Task<QString> switchTo(NovelAlternate alternate, std::optional<int> currentChapterIdx, QString currentNovelKey,
                                  bool signedIn);
    // The chapter the novel's place points at: an existing place is kept; else one is written at `idx` kept
    // within the chapters (as given when the count is below 1), at the chapter's start.
    static QCoro::Task<int> seedProgress(QString novelKey, int idx, int chapterCount);

private:
    static QCoro::Task<> fetchChapters(QString novelKey);
};
