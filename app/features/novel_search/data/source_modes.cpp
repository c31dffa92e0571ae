#include "features/novel_search/data/source_modes.h"

#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/state/owner_guard.h"

#include <QJsonArray>
#include <QJsonObject>
#include <exception>

HttpClient &ClientSearchApi::api()
{
    return m_api ? *m_api : DioClient::instance().dio();
}

QList<QStringList> ClientSearchApi::batches(const QStringList &hosts)
{
    QList<QStringList> out;
    for (qsizetype at = 0; at < hosts.size(); at += kBatchSize)
        out << hosts.mid(at, kBatchSize);
    return out;
}

QCoro::Task<SearchPlanResponse> ClientSearchApi::getPlans(QStringList hosts, QString query, std::shared_ptr<CancelToken> cancel)
{
    RequestOptions options;
    options.query.insert(QStringLiteral("sources"), hosts.mid(0, kBatchSize).join(QLatin1Char(',')));
    if (!query.isEmpty())
        options.query.insert(QStringLiteral("q"), query);
    options.cancelToken = std::move(cancel);
    const QString path = QStringLiteral("/novels/search/plan");
    auto request = api().get(path, options);
    const HttpResponse response = co_await request;
    co_return SearchPlanResponse::fromJson(response.data.toObject());
}

QCoro::Task<QList<ParsedSourceResult>> ClientSearchApi::parse(QString query, QList<SearchParseItem> items,
                                                              std::shared_ptr<CancelToken> cancel)
{
    QJsonArray packed;
    for (const SearchParseItem &item : items)
        packed.append(item.toJson());
    const QJsonObject body{{QStringLiteral("q"), query}, {QStringLiteral("items"), packed}};
    RequestOptions options;
    options.cancelToken = std::move(cancel);
    const QString path = QStringLiteral("/novels/search/parse");
    auto request = api().post(path, body, options);
    const HttpResponse response = co_await request;
    QList<ParsedSourceResult> out;
    for (const QJsonValue &entry : response.data.toObject().value(QStringLiteral("results")).toArray())
        if (entry.isObject())
            out << ParsedSourceResult::fromJson(entry.toObject());
    co_return out;
}

QCoro::Task<> runPooled(int count, int limit, std::function<QCoro::Task<>(int)> work)
{
    struct Shared {
        int next = 0;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    auto worker = [](std::shared_ptr<Shared> s, int total, std::function<QCoro::Task<>(int)> fn) -> QCoro::Task<> {
        try {
            while (s->next < total) {
                const int index = s->next++;
                auto task = fn(index);
                co_await task;
            }
        } catch (...) {
            if (!s->error)
                s->error = std::current_exception();
        }
    };
    std::vector<QCoro::Task<>> workers;
    const int n = std::min(limit, count);
    for (int i = 0; i < n; ++i)
        workers.push_back(worker(shared, count, work));
    for (auto &task : workers)
        co_await task;
    if (shared->error)
        std::rethrow_exception(shared->error);
}

SourceModesNotifier::SourceModesNotifier(ClientSearchApi &api, PreferenceStore &prefs, Clock &clock,
                                         std::function<bool()> clientSearchEnabled, QObject *parent)
    : QObject(parent), m_api(api), m_store(prefs, clock), m_enabled(std::move(clientSearchEnabled))
{
    // The saved plans are a small preference document: read before the first search.
    const QHash<QString, PlanEntry> loaded = m_store.hydrate();
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
        m_state.insert(it.key(), it.value());
}

std::optional<PlanEntry> SourceModesNotifier::planFor(const QString &host) const
{
    const auto it = m_state.constFind(host);
    return it == m_state.constEnd() ? std::nullopt : std::optional<PlanEntry>(*it);
}

void SourceModesNotifier::invalidate(const QString &host)
{
    m_store.invalidate(host);
    if (m_state.remove(host) > 0)
        emit changed();
}

QCoro::Task<> SourceModesNotifier::ensureFor(QStringList hosts)
{
    if (m_enabled && !m_enabled())
        co_return;
    const QStringList pruned = m_store.pruneExpired();
    bool removed = false;
    for (const QString &host : pruned)
        removed = m_state.remove(host) > 0 || removed;
    if (removed)
        emit changed();

    QStringList missing;
    for (const QString &host : hosts) {
        if (host.isEmpty() || missing.contains(host) || m_requesting.contains(host) || m_store.get(host))
            continue;
        missing << host;
    }
    if (missing.isEmpty())
        co_return;
    for (const QString &host : missing)
        m_requesting.insert(host);
    const QList<QStringList> batches = ClientSearchApi::batches(missing);
    logLine("SourceModes", QStringLiteral("warming %1 host(s) in %2 batch(es)").arg(missing.size()).arg(batches.size()));
    const OwnerGuard owner(this);
    std::function<QCoro::Task<>(int)> work = [this, batches](int index) { return fetchBatch(batches.at(index)); };
    auto pool = runPooled(int(batches.size()), 2, work);
    try {
        co_await pool;
    } catch (...) {
    }
    if (!owner)
        co_return;
    for (const QString &host : missing)
        m_requesting.remove(host);
}

QCoro::Task<> SourceModesNotifier::fetchBatch(QStringList batch)
{
    const OwnerGuard owner(this);
    try {
        auto request = m_api.getPlans(batch);
        const SearchPlanResponse response = co_await request;
        if (!owner || response.plans.isEmpty())
            co_return;
        // Only the hosts this batch asked for: a plan for any other host would send the client somewhere
        // the user never chose to search.
        QList<PlanEntry> asked;
        for (const PlanEntry &plan : response.plans)
            if (!plan.host.isEmpty() && batch.contains(plan.host))
                asked << plan;
        if (asked.isEmpty())
            co_return;
        m_store.putAll(asked, response.ttl);
        for (const PlanEntry &plan : std::as_const(asked))
            m_state.insert(plan.host, plan);
        emit changed();
    } catch (const std::exception &error) {
        logLine("SourceModes", QStringLiteral("plan fetch failed for [") + batch.join(QStringLiteral(", "))
                                   + QStringLiteral("]: ") + QString::fromUtf8(error.what()));
    }
}
