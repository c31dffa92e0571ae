#pragma once

#include "features/novel_search/data/search_memories.h"
#include "features/novel_search/domain/search_plan.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>

class CancelToken;
class HttpClient;

// The service's search endpoints on the application's API client: the plan and the parse of fetched pages.
class ClientSearchApi
{
public:
    static constexpr int kBatchSize = 8;
    // `api` empty: the shared client of the maker's API.
    explicit ClientSearchApi(HttpClient *api = nullptr) : m_api(api) {}
    virtual ~ClientSearchApi() = default;

    // GET "/novels/search/plan" for the first 8 hosts, with the query when it is not empty.
    virtual QCoro::Task<SearchPlanResponse> getPlans(QStringList hosts, QString query = QString(),
                                                     std::shared_ptr<CancelToken> cancel = nullptr);
    // POST "/novels/search/parse" with the packed pages; the answer's results in order.
    virtual QCoro::Task<QList<ParsedSourceResult>> parse(QString query, QList<SearchParseItem> items,
                                                         std::shared_ptr<CancelToken> cancel = nullptr);
    static QList<QStringList> batches(const QStringList &hosts);

private:
    HttpClient &api();
    HttpClient *m_api;
};

// What a search run asks of the plans.
class PlanSource
{
public:
    virtual ~PlanSource() = default;
    virtual std::optional<PlanEntry> planFor(const QString &host) const = 0;
    virtual QCoro::Task<> ensureFor(QStringList hosts) = 0;
    // The service no longer knows how to search the host: its plan is dropped.
    virtual void invalidate(const QString &host) = 0;
};

// The observable map host → plan, loaded from the saved plans and warmed in batches of 8, two requests at a
// time. A host whose plan is being requested is not asked for again by an overlapping call.
class SourceModesNotifier : public QObject, public PlanSource
{
    Q_OBJECT
public:
    SourceModesNotifier(ClientSearchApi &api, PreferenceStore &prefs, Clock &clock,
                        std::function<bool()> clientSearchEnabled, QObject *parent = nullptr);

    const QHash<QString, PlanEntry> &state() const { return m_state; }
    std::optional<PlanEntry> planFor(const QString &host) const override;
    QCoro::Task<> ensureFor(QStringList hosts) override;
    void invalidate(const QString &host) override;
    SourceModeStore &store() { return m_store; }

signals:
    void changed();

private:
    QCoro::Task<> fetchBatch(QStringList batch);

    ClientSearchApi &m_api;
    SourceModeStore m_store;
    std::function<bool()> m_enabled;
    QHash<QString, PlanEntry> m_state;
    QSet<QString> m_requesting;
};

// Runs `work` over the items with at most `limit` at a time; the first error is rethrown once all are done.
QCoro::Task<> runPooled(int count, int limit, std::function<QCoro::Task<>(int)> work);
