#pragma once

#include "features/add_novel/domain/novel_preview.h"
#include "features/novel_search/domain/search_types.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringDecoder>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class CancelToken;
class HttpClient;

// A novel source of the service's catalogue; its host is its identifier everywhere.
struct SourceModel {
    QString host;
    QString baseUrl;
    QString language = QStringLiteral("en");
    QString status = QStringLiteral("ok");
    std::optional<QString> displayName;
    std::optional<QString> faviconUrl;
    std::optional<QString> primaryColor;
    std::optional<QString> secondaryColor;
    std::optional<int> novelCountEst;
    std::optional<QStringList> tags;
    bool isTop = false;
    bool isVisible = true;

    // Throws JsonTypeError for a missing host or base address or a value of the wrong type.
    static SourceModel fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // "SourceModel(host: ..., baseUrl: ..., ...)" with every field, an absent one as null: the form log lines use.
    QString toString() const;
    QString name() const { return displayName && !displayName->isEmpty() ? *displayName : host; }
    bool operator==(const SourceModel &other) const = default;
};

// Over the same twelve fields as equality, so equal sources share a hash.
size_t qHash(const SourceModel &source, size_t seed = 0) noexcept;

struct BrowsePage {
    bool hasMore = false;
    QList<NovelPreview> novels;
};

// A line of the streamed search that is not one JSON object, or longer than the reader accepts.
class StreamLineError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Splits a byte stream into lines (ended by "\n", "\r\n" or "\r") as the bytes arrive: each non-empty line,
// decoded as strict UTF-8, must be one JSON object. A line longer than the limit ends the stream with an error (a
// stream is no reason to hold an unbounded line in memory).
class NdjsonLineReader
{
public:
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;
    explicit NdjsonLineReader(std::function<void(const QJsonObject &)> onObject) : m_onObject(std::move(onObject)) {}
    // Throws StreamLineError.
    void feed(const QByteArray &bytes);
    // The last line when the stream ends without a line break.
    void finish();

private:
    void line(const QByteArray &bytes);
    std::function<void(const QJsonObject &)> m_onObject;
    QByteArray m_pending;
    bool m_afterCarriageReturn = false;
};

// The service's source catalogue and search, on the shared API client.
class DiscoverRepository
{
public:
    // `api` empty: the shared client of the maker's API.
    explicit DiscoverRepository(HttpClient *api = nullptr) : m_api(api) {}
    virtual ~DiscoverRepository() = default;

    // GET "/sources": every element must read as a source, or the call fails; without `includeHidden` only the
    // visible ones.
    virtual QCoro::Task<QList<SourceModel>> getSources(bool includeHidden = false);
    // GET "/sources/<host>/browse?page=N" (the host is one percent-encoded path segment).
    virtual QCoro::Task<BrowsePage> browse(QString host, int page);
    // GET "/sources/<host>/search?q=...".
    virtual QCoro::Task<QList<NovelSearchResult>> searchSource(QString host, QString query);
    // GET "/novels/search/stream": calls `onObject` for every JSON object of the answer as its line arrives;
    // completes when the answer ends, throws when the request or a line fails.
    virtual QCoro::Task<> streamSearch(QString query, QStringList sources, std::shared_ptr<CancelToken> cancel,
                                       std::function<void(const QJsonObject &)> onObject);

    static QString sourcePath(const QString &host, const QString &tail);

private:
    HttpClient &api();
    HttpClient *m_api;
};
