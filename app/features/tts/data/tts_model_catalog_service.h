#pragma once

#include "features/tts/data/models/tts_catalog.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <exception>
#include <memory>
#include <optional>

class Clock;
class HttpClient;
class PreferenceStore;

// No catalogue from the network nor from the cache; `cause` says why the network failed.
class CatalogUnavailable : public std::runtime_error
{
public:
    explicit CatalogUnavailable(const QString &cause)
        : std::runtime_error(("CatalogUnavailable: " + cause).toStdString()), cause(cause)
    {
    }
    QString cause;
};

// The offline voice catalogue from the maker's CDN: the last good copy is kept in the preference store and
// served for 24 hours without the network, can be revalidated with a HEAD request, and is the fallback of
// any age when the network fails.
class TtsModelCatalogService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kFreshMs = 86'400'000;
    static inline const QString kBodyKey = QStringLiteral("tts_catalog_body_v1");
    static inline const QString kFetchedAtKey = QStringLiteral("tts_catalog_fetched_at_v1");
    static inline const QString kEtagKey = QStringLiteral("tts_catalog_etag_v1");
    static inline const QString kLastModifiedKey = QStringLiteral("tts_catalog_last_modified_v1");

    // `cdnBase` is an origin such as "https://cdn.example" (the path /tts/catalog-v4.json is added).
    TtsModelCatalogService(HttpClient &client, PreferenceStore &store, Clock &clock, QString cdnBase, QObject *parent = nullptr);

    QString catalogUrl() const { return m_cdnBase + QStringLiteral("/tts/catalog-v4.json"); }
    // Throws CatalogUnavailable only when neither the network nor the cache gives a catalogue.
    QCoro::Task<TtsCatalog> getCatalog(bool forceRefresh = false, bool checkHead = false);
    void dispose() { m_disposed = true; }

    // "W/" dropped, then one pair of surrounding double quotes.
    static QString normaliseEtag(const QString &etag);

signals:
    // Every catalogue fetched from the network (not the cached or revalidated ones).
    void catalogFetched(const TtsCatalog &catalog);

private:
    struct FetchResult {
        TtsCatalog catalog;
        std::optional<QString> etag;
        std::optional<QString> lastModified;
    };
    std::optional<TtsCatalog> readCacheAny();
    std::optional<TtsCatalog> readCacheIfFresh();
    QCoro::Task<std::optional<TtsCatalog>> tryHeadThenServeCache();
    QCoro::Task<FetchResult> fetchRemote();
    void writeCache(const FetchResult &result);

    HttpClient &m_client;
    PreferenceStore &m_store;
    Clock &m_clock;
    QString m_cdnBase;
    bool m_disposed = false;
};
