/*
 * Chooses the API origin in use from a weighted list in remote configuration and replaces it when
 * it fails. preload() has to run first: it restores the unhealthy marks, parses the list, draws an
 * origin and subscribes to configuration changes. After that, syncWithRemoteConfig() takes in new
 * lists and failoverFrom() moves away from a failing origin, both ending in setCurrent(), which
 * announces the change. Marks are kept by normalised address, so addresses are compared in that
 * form throughout.
 */
#include "core/network/api_server_pool.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/json_read.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_defaults.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {
const QString kTag = QStringLiteral("ApiServerPool");
}

size_t qHash(const ApiServer &server, size_t seed)
{
    // Covers the same two fields as operator==, so equal servers hash alike.
    return qHashMulti(seed, server.url, server.weight);
}

// Seeded from the system so that separate runs draw differently; seedRandom() replaces this with a
// fixed sequence.
ApiServerPool::ApiServerPool() : m_random(QRandomGenerator::securelySeeded()) {}

ApiServerPool &ApiServerPool::instance()
{
    return AppScope::instance().get<ApiServerPool>();
}

QString ApiServerPool::normalise(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return trimmed.endsWith(QLatin1Char('/')) ? trimmed : trimmed + QLatin1Char('/');
}

QString ApiServerPool::read(const QString &key) const
{
    try {
        return RemoteConfigManager::instance().getString(key);
    } catch (...) {
        // If the lookup throws, the built-in default stands in; a default that is not a string
        // counts as empty, which parse() treats as no list.
        const QVariant fallback = RemoteConfigDefaults::all().value(key);
        return fallback.typeId() == QMetaType::QString ? fallback.toString() : QString();
    }
}

QString ApiServerPool::fallbackUrl() const
{
    return normalise(read(QStringLiteral("api_base_url")));
}

QString ApiServerPool::currentBaseUrl() const
{
    return m_current.isEmpty() ? fallbackUrl() : m_current;
}

QList<ApiServer> ApiServerPool::parse(const QString &raw, const QString &fallback)
{
    // The answer for every unusable list: the fallback origin alone, or nothing at all when that
    // is empty too.
    QList<ApiServer> base;
    if (!fallback.isEmpty())
        base.append(ApiServer{fallback, 1});
    if (raw.trimmed().isEmpty())
        return base;

    QList<ApiServer> servers;
    try {
        QString error;
        const std::optional<QJsonValue> parsed = JsonRead::parseValue(raw.toUtf8(), &error);
        // Thrown only to reach the handler below, which logs the problem and returns the fallback.
        if (!parsed)
            throw std::runtime_error(("FormatException: " + error).toStdString());
        if (!parsed->isObject() && !parsed->isArray())
            return base; // a lone scalar: well-formed, but no list
        // Two shapes are accepted: a bare array, or an object holding it under "servers". An
        // object without that member yields an undefined value and so the fallback.
        QJsonValue value = *parsed;
        if (value.isObject())
            value = value.toObject().value(QLatin1String("servers"));
        if (!value.isArray())
            return base;
        for (const QJsonValue &entry : value.toArray()) {
            QString address;
            bool hasAddress = false;
            // Used for plain string entries and for objects whose "weight" is absent or not a
            // number.
            int weight = 1;
            if (entry.isString()) {
                address = entry.toString();
                hasAddress = true;
            } else if (entry.isObject()) {
                const QJsonObject object = entry.toObject();
                const QJsonValue url = object.value(QLatin1String("url"));
                if (url.isString()) {
                    address = url.toString();
                    hasAddress = true;
                } else if (!url.isNull() && !url.isUndefined()) {
                    // A wrongly typed address discards the entire list, including entries already
                    // read, whereas a missing or null one only skips its own entry.
                    throw std::runtime_error("type of \"url\" is not a string");
                }
                const QJsonValue w = object.value(QLatin1String("weight"));
                if (w.isDouble()) {
                    // The fraction is dropped, so 2.9 becomes 2 and 0.5 becomes 0. The clamp to a
                    // billion either way comes before the cast because converting a double outside
                    // int's range is undefined.
                    const double truncated = std::trunc(w.toDouble());
                    weight = truncated > 1e9 ? 1000000000 : truncated < -1e9 ? -1000000000 : int(truncated);
                }
            } else {
                continue;
            }
            if (!hasAddress || address.trimmed().isEmpty())
                continue;
            const QString normalised = normalise(address);
            if (!normalised.startsWith(QLatin1String("http")))
                continue;
            // Compared after normalising, so spellings that differ only in the final slash are one
            // server. The first entry wins along with its weight; a later duplicate does not add
            // to it.
            const bool seen = std::any_of(servers.cbegin(), servers.cend(),
                                          [&](const ApiServer &s) { return s.url == normalised; });
            if (seen)
                continue;
            // Negative weights become 0, the same as "draw only if nothing else is left".
            servers.append(ApiServer{normalised, std::max(weight, 0)});
        }
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("malformed api_servers, falling back to api_base_url: ") + QString::fromUtf8(e.what()));
        return base;
    }
    // Entries may all have been skipped; the pool then still gets the fallback.
    return servers.isEmpty() ? base : servers;
}

// Draws one address with a chance proportional to its weight. The list must not be empty, which
// both callers check.
QString ApiServerPool::weightedPick(const QList<ApiServer> &list)
{
    if (list.size() == 1)
        return list.first().url;
    QList<ApiServer> candidates;
    for (const ApiServer &server : list) {
        if (server.weight > 0)
            candidates.append(server);
    }
    // With nothing but zero weights the whole list takes part, and the minimum of 1 used below
    // gives each an equal chance.
    if (candidates.isEmpty())
        candidates = list;
    // 64 bits, since three weights of a billion already exceed an int.
    qint64 total = 0;
    for (const ApiServer &server : candidates)
        total += std::max(server.weight, 1);
    // Weights 3 and 1 give a total of 4 and r from 0 to 3. For r = 2 the first subtraction gives
    // -1 and picks the first server; for r = 3 it gives 0, then -1 at the second. So the first is
    // drawn three times in four.
    qint64 r = qint64(m_random.bounded(quint64(total)));
    for (const ApiServer &server : candidates) {
        r -= std::max(server.weight, 1);
        if (r < 0)
            return server.url;
    }
    return candidates.last().url;
}

QString ApiServerPool::pick()
{
    if (m_servers.isEmpty())
        return fallbackUrl();
    QList<ApiServer> healthy;
    for (const ApiServer &server : std::as_const(m_servers)) {
        if (isHealthy(server.url))
            healthy.append(server);
    }
    // When every origin is marked, the marks are ignored: at start-up an origin that failed lately
    // is better than none. failoverFrom() differs here and gives up instead.
    return weightedPick(healthy.isEmpty() ? m_servers : healthy);
}

qint64 ApiServerPool::nowMs() const
{
    return AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
}

bool ApiServerPool::isHealthy(const QString &url)
{
    const auto it = m_unhealthyUntil.find(url);
    if (it == m_unhealthyUntil.end())
        return true;
    // The mark still holds at its exact end time and lapses a millisecond later. Lapsed marks are
    // erased on lookup, which is why this method is not const; the stored copy is not rewritten
    // until the next markUnhealthy().
    if (nowMs() > *it) {
        m_unhealthyUntil.erase(it);
        return true;
    }
    return false;
}

void ApiServerPool::markUnhealthy(const QString &url)
{
    // Marking again restarts the period from now instead of adding to it.
    m_unhealthyUntil.insert(url, nowMs() + kUnhealthyMs);
    persistUnhealthy();
}

void ApiServerPool::persistUnhealthy()
{
    // Before preload() there is no store, and the marks live in memory only.
    if (!m_preferences)
        return;
    QJsonObject marks;
    // JSON numbers are doubles, which hold millisecond times exactly up to 2^53, far beyond
    // present dates.
    for (auto it = m_unhealthyUntil.cbegin(); it != m_unhealthyUntil.cend(); ++it)
        marks.insert(it.key(), QJsonValue(double(it.value())));
    try {
        m_preferences->setString(kUnhealthyKey, QString::fromUtf8(QJsonDocument(marks).toJson(QJsonDocument::Compact)));
    } catch (...) {
        // Only the persistence across runs suffers.
    }
}

void ApiServerPool::loadUnhealthy(PreferenceStore &preferences)
{
    // Marks from memory are dropped first, so after a repeated preload() only the stored ones
    // count.
    m_unhealthyUntil.clear();
    const std::optional<QString> stored = preferences.getString(kUnhealthyKey);
    if (!stored || stored->isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isObject())
        return;
    const qint64 now = nowMs();
    const QJsonObject marks = document.object();
    for (auto it = marks.begin(); it != marks.end(); ++it) {
        if (!it.value().isDouble())
            continue;
        const double until = std::trunc(it.value().toDouble());
        // Beyond the range of times: the load ends here, keeping what was read.
        if (std::fabs(until) > 8.64e15)
            return;
        // Marks that ran out while the program was not running are left behind.
        if (qint64(until) > now)
            m_unhealthyUntil.insert(it.key(), qint64(until));
    }
}

void ApiServerPool::setCurrent(const QString &url)
{
    // Drawing the origin already in use sends no signal. On a real change the member is set before
    // the signal, so a slot that asks for the current origin gets the new one.
    if (m_current == url)
        return;
    m_current = url;
    emit currentChanged(url);
}

void ApiServerPool::preload(PreferenceStore &preferences)
{
    // The order matters: the marks and the server list must both be in place before pick(), which
    // reads them.
    m_preferences = &preferences;
    loadUnhealthy(preferences);
    m_servers = parse(read(QStringLiteral("api_servers")), fallbackUrl());
    setCurrent(pick());
    logLine(kTag, QStringLiteral("%1 server(s), picked %2").arg(m_servers.size()).arg(m_current));
    // preload() may run again; a second connection would run the sync twice for each revision.
    if (!m_subscribed) {
        m_subscribed = true;
        connect(&RemoteConfigManager::instance(), &RemoteConfigManager::revisionChanged, this,
                &ApiServerPool::syncWithRemoteConfig);
    }
}

void ApiServerPool::syncWithRemoteConfig()
{
    if (!m_preferences)
        return;
    const QList<ApiServer> fresh = parse(read(QStringLiteral("api_servers")), fallbackUrl());
    // Compares order and weights as well as addresses, so a revision that leaves the list alone
    // ends here without a new draw.
    if (fresh == m_servers)
        return;
    m_servers = fresh;
    // The current origin survives a new list while it is still there with a positive weight.
    // Setting its weight to 0 therefore moves clients off it without removing it.
    const bool keep = std::any_of(fresh.cbegin(), fresh.cend(),
                                  [&](const ApiServer &s) { return s.url == m_current && s.weight > 0; });
    if (keep)
        return;
    const QString picked = pick();
    logLine(kTag, QStringLiteral("pool changed — re-picked ") + picked);
    setCurrent(picked);
}

std::optional<QString> ApiServerPool::failoverFrom(const QString &url)
{
    // Brought to the form of m_current first, or a missing final slash would make the comparison
    // fail.
    const QString failed = normalise(url);
    // If the pool has already moved on, a late failure of the earlier origin must not trigger
    // another move. In this case and with a single origin, nothing is marked.
    if (m_servers.size() <= 1 || failed != m_current)
        return std::nullopt;
    markUnhealthy(failed);
    QList<ApiServer> candidates;
    for (const ApiServer &server : std::as_const(m_servers)) {
        if (server.url != failed && isHealthy(server.url))
            candidates.append(server);
    }
    // The mark stays and m_current is left as it is, so later requests keep going to the failed
    // origin until something else changes it.
    if (candidates.isEmpty()) {
        logLine(kTag, QStringLiteral("no healthy origin left — giving up on ") + failed);
        return std::nullopt;
    }
    const QString next = weightedPick(candidates);
    logLine(kTag, QStringLiteral("failover %1 → %2").arg(failed, next));
    setCurrent(next);
    return next;
}
