#pragma once

#include "features/novel_search/domain/search_plan.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class Clock;
class PreferenceStore;

// Runs a save once a burst of changes has been quiet for its delay, on the injectable clock.
class SaveDebouncer : public QObject
{
public:
    SaveDebouncer(Clock &clock, std::chrono::milliseconds delay, std::function<void()> save);
    void schedule();
    void cancel() { ++m_generation; m_pending = false; }
    bool pending() const { return m_pending; }

private:
    Clock &m_clock;
    std::chrono::milliseconds m_delay;
    std::function<void()> m_save;
    quint64 m_generation = 0;
    bool m_pending = false;
};

// The service's plans per host, each until its expiry, saved under "client_search_plans_v1".
class SourceModeStore
{
public:
    static inline const QString kPrefKey = QStringLiteral("client_search_plans_v1");
    SourceModeStore(PreferenceStore &prefs, Clock &clock);

    std::optional<PlanEntry> get(const QString &host);
    QHash<QString, PlanEntry> fresh() const;
    void putAll(const QList<PlanEntry> &plans, std::chrono::seconds ttl);
    void invalidate(const QString &host);
    QStringList pruneExpired();
    QHash<QString, PlanEntry> hydrate();
    void flush();
    bool savePending() const { return m_save.pending(); }

private:
    struct Cached {
        PlanEntry plan;
        qint64 expiresAtMs = 0;
    };
    bool expired(const Cached &cached) const;
    PreferenceStore &m_prefs;
    Clock &m_clock;
    QHash<QString, Cached> m_plans;
    SaveDebouncer m_save;
};

// The results of a host for a query, for the application's lifetime, at most 60 entries, oldest out first.
class SearchResultCache
{
public:
    static constexpr int kMaxEntries = 60;
    std::optional<QList<NovelSearchResult>> get(const QString &host, const QString &query);
    void put(const QString &host, const QString &query, const QList<NovelSearchResult> &results);
    int size() const { return int(m_order.size()); }

private:
    static QString key(const QString &host, const QString &query);
    QHash<QString, QList<NovelSearchResult>> m_entries;
    QStringList m_order; // oldest first
};

// Query-independent pages of a host, reused for one hour.
class CataloguePayloadCache
{
public:
    static constexpr std::chrono::seconds kTtl{3600};
    explicit CataloguePayloadCache(Clock &clock) : m_clock(clock) {}
    std::optional<FetchedPayload> get(const QString &host);
    void put(const FetchedPayload &payload);

private:
    struct Entry {
        FetchedPayload payload;
        qint64 storedAtMs = 0;
    };
    Clock &m_clock;
    QHash<QString, Entry> m_entries;
};

// Hosts whose client fetching failed twice (or once permanently) go to the server for six hours.
class ClientFetchBlocklist
{
public:
    static inline const QString kPrefKey = QStringLiteral("client_search_blocklist_v1");
    static constexpr std::chrono::hours kBlockFor{6};
    struct Block {
        qint64 untilMs = 0;
        QString reason;
    };
    ClientFetchBlocklist(PreferenceStore &prefs, Clock &clock);

    void recordFailure(const QString &host, bool permanent, const QString &reason);
    // The host's block when one is in force; an expired one is removed (and a save scheduled).
    std::optional<Block> activeBlock(const QString &host);
    // A successful parse: strikes forgotten, block removed.
    void clear(const QString &host);
    int strikes(const QString &host) const { return m_strikes.value(host); }
    void hydrate();
    void flush();

private:
    PreferenceStore &m_prefs;
    Clock &m_clock;
    QHash<QString, Block> m_blocks;
    QHash<QString, int> m_strikes;
    SaveDebouncer m_save;
};

// A smoothed fetch time per host, so the fastest hosts are fetched first.
class SourceLatencyStore
{
public:
    static inline const QString kPrefKey = QStringLiteral("source_search_latency_v1");
    SourceLatencyStore(PreferenceStore &prefs, Clock &clock);

    void record(const QString &host, qint64 ms);
    std::optional<double> latencyFor(const QString &host) const;
    QStringList fastestFirst(const QStringList &hosts) const;
    void hydrate();
    void flush();

private:
    PreferenceStore &m_prefs;
    QHash<QString, double> m_latency;
    SaveDebouncer m_save;
};
