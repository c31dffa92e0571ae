#include "features/novel_search/data/search_memories.h"

#include "core/config/ordered_json.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/owner_guard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

QCoro::Task<> waitThenSave(QPointer<SaveDebouncer> owner, Clock *clock, std::chrono::milliseconds delay,
                           quint64 generation, const quint64 *current, std::function<void()> save)
{
    auto wait = clock->delay(delay, owner.data());
    co_await wait;
    if (!owner || *current != generation)
        co_return;
    save();
}

std::optional<QJsonObject> readObject(PreferenceStore &prefs, const QString &key)
{
    const std::optional<QString> text = prefs.getString(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

void writeObject(PreferenceStore &prefs, const QString &key, const QJsonObject &object)
{
    prefs.setString(key, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace

SaveDebouncer::SaveDebouncer(Clock &clock, std::chrono::milliseconds delay, std::function<void()> save)
    : m_clock(clock), m_delay(delay), m_save(std::move(save))
{
}

void SaveDebouncer::schedule()
{
    const quint64 generation = ++m_generation;
    m_pending = true;
    std::function<void()> fire = [this] {
        m_pending = false;
        m_save();
    };
    QCoro::Task<> task = waitThenSave(QPointer<SaveDebouncer>(this), &m_clock, m_delay, generation, &m_generation, fire);
    Q_UNUSED(task);
}

// --- plans -------------------------------------------------------------------------------------------------

SourceModeStore::SourceModeStore(PreferenceStore &prefs, Clock &clock)
    : m_prefs(prefs), m_clock(clock), m_save(clock, std::chrono::milliseconds(500), [this] { flush(); })
{
}

bool SourceModeStore::expired(const Cached &cached) const
{
    return m_clock.nowUtc().toMSecsSinceEpoch() >= cached.expiresAtMs;
}

std::optional<PlanEntry> SourceModeStore::get(const QString &host)
{
    const auto it = m_plans.constFind(host);
    if (it == m_plans.constEnd())
        return std::nullopt;
    if (expired(*it)) {
        m_plans.remove(host);
        m_save.schedule();
        return std::nullopt;
    }
    return it->plan;
}

QHash<QString, PlanEntry> SourceModeStore::fresh() const
{
    QHash<QString, PlanEntry> out;
    for (auto it = m_plans.begin(); it != m_plans.end(); ++it)
        if (!expired(*it))
            out.insert(it.key(), it->plan);
    return out;
}

void SourceModeStore::putAll(const QList<PlanEntry> &plans, std::chrono::seconds ttl)
{
    if (plans.isEmpty())
        return;
    const qint64 expiry = m_clock.nowUtc().toMSecsSinceEpoch() + qint64(ttl.count()) * 1000;
    for (const PlanEntry &plan : plans)
        if (!plan.host.isEmpty())
            m_plans.insert(plan.host, Cached{plan, expiry});
    m_save.schedule();
}

void SourceModeStore::invalidate(const QString &host)
{
    if (m_plans.remove(host) > 0)
        m_save.schedule();
}

QStringList SourceModeStore::pruneExpired()
{
    QStringList removed;
    for (auto it = m_plans.begin(); it != m_plans.end();) {
        if (expired(*it)) {
            removed << it.key();
            it = m_plans.erase(it);
        } else {
            ++it;
        }
    }
    if (!removed.isEmpty())
        m_save.schedule();
    return removed;
}

QHash<QString, PlanEntry> SourceModeStore::hydrate()
{
    try {
        const std::optional<QJsonObject> saved = readObject(m_prefs, kPrefKey);
        if (!saved)
            return {};
        int stored = 0, dropped = 0;
        for (auto it = saved->begin(); it != saved->end(); ++it) {
            if (!it.value().isObject())
                continue;
            const QJsonObject entry = it.value().toObject();
            const QJsonValue plan = entry.value(QStringLiteral("plan"));
            const QJsonValue exp = entry.value(QStringLiteral("exp"));
            if (!plan.isObject() || !exp.isDouble())
                continue;
            const PlanEntry parsed = PlanEntry::fromJson(plan.toObject());
            if (parsed.host.isEmpty())
                continue;
            const Cached cached{parsed, qint64(exp.toDouble())};
            if (expired(cached)) {
                ++dropped;
                continue;
            }
            m_plans.insert(it.key(), cached);
            ++stored;
        }
        logLine("SourceModeStore", QStringLiteral("hydrated %1 plan(s), dropped %2 expired").arg(stored).arg(dropped));
        if (dropped > 0)
            m_save.schedule();
        return fresh();
    } catch (const std::exception &error) {
        logLine("SourceModeStore", QStringLiteral("hydrate failed: ") + QString::fromUtf8(error.what()));
        return {};
    }
}

void SourceModeStore::flush()
{
    m_save.cancel();
    try {
        if (m_plans.isEmpty()) {
            m_prefs.remove(kPrefKey);
            return;
        }
        QJsonObject out;
        for (auto it = m_plans.begin(); it != m_plans.end(); ++it)
            out.insert(it.key(), QJsonObject{{QStringLiteral("exp"), double(it->expiresAtMs)},
                                             {QStringLiteral("plan"), it->plan.toJson()}});
        // Each host's {"exp", "plan"} with the plan's keys in their written order.
        static const QStringList order = QStringList{QStringLiteral("exp"), QStringLiteral("plan")}
                                         + PlanEntry::jsonKeyOrder();
        m_prefs.setString(kPrefKey, QString::fromUtf8(OrderedJson::write(out, order)));
    } catch (const std::exception &error) {
        logLine("SourceModeStore", QStringLiteral("persist failed: ") + QString::fromUtf8(error.what()));
    }
}

// --- result cache ------------------------------------------------------------------------------------------

QString SearchResultCache::key(const QString &host, const QString &query)
{
    return host + QChar(0) + query.trimmed().toLower();
}

std::optional<QList<NovelSearchResult>> SearchResultCache::get(const QString &host, const QString &query)
{
    const QString k = key(host, query);
    const auto it = m_entries.constFind(k);
    if (it == m_entries.constEnd())
        return std::nullopt;
    m_order.removeOne(k);
    m_order << k;
    return *it;
}

void SearchResultCache::put(const QString &host, const QString &query, const QList<NovelSearchResult> &results)
{
    const QString k = key(host, query);
    if (!m_entries.contains(k))
        m_order << k;
    m_entries.insert(k, results);
    while (m_order.size() > kMaxEntries)
        m_entries.remove(m_order.takeFirst());
}

// --- catalogue cache ---------------------------------------------------------------------------------------

std::optional<FetchedPayload> CataloguePayloadCache::get(const QString &host)
{
    const auto it = m_entries.constFind(host);
    if (it == m_entries.constEnd())
        return std::nullopt;
    if (m_clock.monotonicMs() - it->storedAtMs >= qint64(kTtl.count()) * 1000) {
        m_entries.remove(host);
        return std::nullopt;
    }
    return it->payload;
}

void CataloguePayloadCache::put(const FetchedPayload &payload)
{
    m_entries.insert(payload.host, Entry{payload, m_clock.monotonicMs()});
}

// --- blocklist ---------------------------------------------------------------------------------------------

ClientFetchBlocklist::ClientFetchBlocklist(PreferenceStore &prefs, Clock &clock)
    : m_prefs(prefs), m_clock(clock), m_save(clock, std::chrono::milliseconds(1000), [this] { flush(); })
{
}

void ClientFetchBlocklist::recordFailure(const QString &host, bool permanent, const QString &reason)
{
    if (host.isEmpty())
        return;
    const int count = ++m_strikes[host];
    if (!permanent && count < 2)
        return;
    const qint64 until = m_clock.nowUtc().toMSecsSinceEpoch() + qint64(std::chrono::milliseconds(kBlockFor).count());
    m_blocks.insert(host, Block{until, reason});
    m_strikes.remove(host);
    logLine("ClientFetchBlocklist", host + QStringLiteral(" → server for %1h (").arg(kBlockFor.count()) + reason + QLatin1Char(')'));
    m_save.schedule();
}

std::optional<ClientFetchBlocklist::Block> ClientFetchBlocklist::activeBlock(const QString &host)
{
    const auto it = m_blocks.constFind(host);
    if (it == m_blocks.constEnd())
        return std::nullopt;
    if (it->untilMs > m_clock.nowUtc().toMSecsSinceEpoch())
        return *it;
    m_blocks.remove(host);
    m_save.schedule();
    return std::nullopt;
}

void ClientFetchBlocklist::clear(const QString &host)
{
    m_strikes.remove(host);
    if (m_blocks.remove(host) > 0)
        m_save.schedule();
}

void ClientFetchBlocklist::hydrate()
{
    try {
        const std::optional<QJsonObject> saved = readObject(m_prefs, kPrefKey);
        if (!saved)
            return;
        const qint64 now = m_clock.nowUtc().toMSecsSinceEpoch();
        int loaded = 0;
        for (auto it = saved->begin(); it != saved->end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            const QJsonValue until = entry.value(QStringLiteral("until"));
            if (!it.value().isObject() || !until.isDouble() || qint64(until.toDouble()) <= now)
                continue;
            m_blocks.insert(it.key(), Block{qint64(until.toDouble()), entry.value(QStringLiteral("reason")).toString()});
            ++loaded;
        }
        if (loaded > 0)
            logLine("ClientFetchBlocklist", QStringLiteral("%1 host(s) blocked").arg(loaded));
    } catch (const std::exception &error) {
        logLine("ClientFetchBlocklist", QStringLiteral("hydrate failed: ") + QString::fromUtf8(error.what()));
    }
}

void ClientFetchBlocklist::flush()
{
    m_save.cancel();
    try {
        if (m_blocks.isEmpty()) {
            m_prefs.remove(kPrefKey);
            return;
        }
        QJsonObject out;
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
            out.insert(it.key(), QJsonObject{{QStringLiteral("until"), double(it->untilMs)},
                                             {QStringLiteral("reason"), it->reason}});
        static const QStringList order{QStringLiteral("until"), QStringLiteral("reason")};
        m_prefs.setString(kPrefKey, QString::fromUtf8(OrderedJson::write(out, order)));
    } catch (const std::exception &error) {
        logLine("ClientFetchBlocklist", QStringLiteral("persist failed: ") + QString::fromUtf8(error.what()));
    }
}

// --- latency -----------------------------------------------------------------------------------------------

SourceLatencyStore::SourceLatencyStore(PreferenceStore &prefs, Clock &clock)
    : m_prefs(prefs), m_save(clock, std::chrono::milliseconds(2000), [this] { flush(); })
{
}

void SourceLatencyStore::record(const QString &host, qint64 ms)
{
    if (ms <= 0)
        return;
    const auto it = m_latency.find(host);
    if (it == m_latency.end())
        m_latency.insert(host, double(ms));
    else
        *it = 0.7 * *it + 0.3 * double(ms);
    m_save.schedule();
}

std::optional<double> SourceLatencyStore::latencyFor(const QString &host) const
{
    const auto it = m_latency.constFind(host);
    return it == m_latency.constEnd() ? std::nullopt : std::optional<double>(*it);
}

QStringList SourceLatencyStore::fastestFirst(const QStringList &hosts) const
{
    QStringList out = hosts;
    double sum = 0;
    int known = 0;
    for (const QString &host : hosts)
        if (const auto value = latencyFor(host)) {
            sum += *value;
            ++known;
        }
    if (known == 0)
        return out;
    const double mean = sum / known;
    std::stable_sort(out.begin(), out.end(), [&](const QString &a, const QString &b) {
        return latencyFor(a).value_or(mean) < latencyFor(b).value_or(mean);
    });
    return out;
}

void SourceLatencyStore::hydrate()
{
    try {
        const std::optional<QJsonObject> saved = readObject(m_prefs, kPrefKey);
        if (!saved)
            return;
        for (auto it = saved->begin(); it != saved->end(); ++it)
            if (it.value().isDouble() && it.value().toDouble() > 0)
                m_latency.insert(it.key(), it.value().toDouble());
    } catch (const std::exception &error) {
        logLine("SourceLatency", QStringLiteral("hydrate failed: ") + QString::fromUtf8(error.what()));
    }
}

void SourceLatencyStore::flush()
{
    m_save.cancel();
    try {
        QJsonObject out;
        for (auto it = m_latency.begin(); it != m_latency.end(); ++it)
            out.insert(it.key(), double(std::llround(*it)));
        writeObject(m_prefs, kPrefKey, out);
    } catch (const std::exception &error) {
        logLine("SourceLatency", QStringLiteral("persist failed: ") + QString::fromUtf8(error.what()));
    }
}
