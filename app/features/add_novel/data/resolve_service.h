#pragma once

#include "features/add_novel/domain/novel_preview.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

class CancelToken;

class AppScope;
class HttpClient;

// One chapter of a novel's chapter list; idx counts from 1 as the service does.
struct ChapterHeading {
    int idx = 0;
    QString title;
    bool operator==(const ChapterHeading &) const = default;
};

struct ChapterListResult {
    QList<ChapterHeading> chapters;
    // The service's total, which may differ from the number of entries.
    int count = 0;
};

// The service calls that turn an address or a novel key into a NovelPreview, and fetch chapter titles.
// Failures are logged and passed on unchanged (a client-fetch answer keeps its NeedsClientHtmlException).
class ResolveService
{
public:
    static ResolveService &instance();
    static std::unique_ptr<ResolveService> create(AppScope &);
    // `api` null: the shared client of DioClient.
    explicit ResolveService(HttpClient *api = nullptr);

    // `url` already trimmed by the caller.
    QCoro::Task<NovelPreview> resolve(QString url);
    QCoro::Task<NovelPreview> resolveByKey(QString novelKey);
    // `cancel`: ends the request when cancelled.
    QCoro::Task<ChapterListResult> fetchChapters(QString novelKey, bool refresh = false,
                                                 std::shared_ptr<CancelToken> cancel = nullptr);

    // "/novels/<key>" with the key percent-encoded, so a key can never change the path.
    static QString novelPath(const QString &novelKey);
    // Reads a chapters answer; throws JsonTypeError for an entry that is not an object or lacks a numeric idx.
    static ChapterListResult readChapterList(const QJsonValue &answer);

private:
    HttpClient &api();
    HttpClient *m_api = nullptr;
};
