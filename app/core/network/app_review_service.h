#pragma once

#include "core/network/http_client.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

// Whether the running version is under review in an app store, from the per-version manifest on the maker's
// CDN, cached in the preference store for 30 minutes. Looked up once per process; false until then.
class AppReviewService : public QObject
{
    Q_OBJECT
public:
    static inline const QString kVersion = QStringLiteral("1.2.15");
    static inline const QString kTimestampKey = QStringLiteral("ondrel_review_ts_1.2.15");
    static inline const QString kStatusKey = QStringLiteral("ondrel_review_status_1.2.15");
    static constexpr qint64 kCacheMs = 1799999;

    AppReviewService();
    ~AppReviewService() override;
    static AppReviewService &instance();

    // Starts the lookup on the first call; every call completes with its result.
    QCoro::Task<bool> init();
    bool inReview() const { return m_inReview; }
    QString manifestUrl() const;
    // The service's own client: 8 s time-outs, no base address, no interceptors.
    HttpClient &http() { return *m_http; }

    // True only for a text body whose JSON object has "inreview" equal to true; throws for invalid JSON.
    static bool parse(const QJsonValue &body);

signals:
    void resolved(bool inReview);

private:
    QCoro::Task<> resolve();
    QCoro::Task<bool> fetchAndCache(qint64 now);
    bool storedStatus() const;

    std::unique_ptr<HttpClient> m_http;
    // Cancelled when the service goes: the lookup's request ends, and the lookup touches nothing more of it.
    std::shared_ptr<CancelToken> m_stop = std::make_shared<CancelToken>();
    bool m_inReview = false;
    bool m_started = false;
    bool m_done = false;
};
