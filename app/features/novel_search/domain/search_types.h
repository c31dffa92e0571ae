#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// One hit of a novel search: a title and the novel's address on its site (may be empty).
struct NovelSearchResult {
    QString title;
    QString url;

    // "title" and "url" are texts (empty when missing); a present "info" must be a text and is not kept. A
    // value of another type throws JsonTypeError.
    static NovelSearchResult fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The host of the address without a leading "www."; the address itself when it does not parse; empty for
    // an address without a host.
    QString host() const;
    bool operator==(const NovelSearchResult &other) const = default;
};

// The events of one search run, in the order a run can emit them.
struct SearchDispatched {
    QStringList sources;
};
struct SourceHits {
    QString source;
    QList<NovelSearchResult> hits;
};
struct SourceFailed {
    QString source;
    QString error;
};
struct SearchFinished {};
struct SearchFailed {
    QString message;
    // The request itself failed: the message is the request's own line, for the log; the screen says what to do.
    bool requestFailed = false;
};
using ClientSearchEvent = std::variant<SearchDispatched, SourceHits, SourceFailed, SearchFinished, SearchFailed>;

// One record per client-handled host.
struct SourceTiming {
    QString host;
    QString mode = QStringLiteral("unknown");
    bool ok = false;
    qint64 planMs = 0;
    qint64 fetchMs = 0;
    qint64 uploadMs = 0;
    qint64 bytes = 0;
    bool fromCache = false;
    std::optional<QString> error;
};

// One record per finished run.
struct QueryTiming {
    int hosts = 0;
    int clientHosts = 0;
    int serverHosts = 0;
    std::optional<qint64> firstHitMs;
    qint64 totalMs = 0;
    int hits = 0;
    int failed = 0;
    qint64 bytes = 0;
};

// The state of the one cross-source search the user runs. Immutable: every change is a copy.
struct SearchState {
    QString query;
    bool started = false;
    QSet<QString> pendingSources;
    QSet<QString> completedSources;
    QStringList allSources;
    QList<NovelSearchResult> hits;
    QHash<QString, QString> errors;
    bool isComplete = false;
    std::optional<QString> fatalError;
    // The whole search failed for want of an answer (offline, a timeout): `fatalError` is for the log only.
    bool fatalRequestFailed = false;

    static SearchState forQuery(const QString &query)
    {
        SearchState state;
        state.query = query;
        return state;
    }

    bool isLoading() const { return !query.isEmpty() && !isComplete && !fatalError; }
    bool showInitialSkeleton() const { return isLoading() && hits.isEmpty() && errors.isEmpty(); }
};

// The hosts a search uses: the first list, then the second, without empty texts or repeats, at most 20.
inline constexpr int kMaxSearchSources = 20;
QStringList pickSearchSources(const QStringList &first, const QStringList &second);

Q_DECLARE_METATYPE(NovelSearchResult)
