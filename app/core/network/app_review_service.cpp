/*
 * Finds out once per service object whether this version is flagged as in review, and shares the
 * result with everyone who asks. The first init() starts resolve(), which takes the stored status
 * while it is recent and otherwise has fetchAndCache() load, parse and store the manifest. The
 * outcome is put into the members before resolved is emitted, which wakes the callers waiting in
 * init(). Both lookup coroutines hold their own reference to the cancel token, so after a wait
 * they can tell whether the service still exists.
 */
#include "core/network/app_review_service.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/json_read.h"
#include "core/network/service_endpoints.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace {
const QString kReviewTag = QStringLiteral("AppReviewService");
}

AppReviewService::AppReviewService()
{
    BaseOptions options;
    options.connectTimeout = std::chrono::seconds(8);
    options.receiveTimeout = std::chrono::seconds(8);
    options.limits = TransferLimits::smallRequest(std::chrono::seconds(30));
    m_http = std::make_unique<HttpClient>(std::move(options));
}

AppReviewService::~AppReviewService()
{
    m_stop->cancel(QStringLiteral("the review lookup's service is gone"));
}

AppReviewService &AppReviewService::instance()
{
    return AppScope::instance().get<AppReviewService>();
}

QString AppReviewService::manifestUrl() const
{
    return ServiceEndpoints::reviewManifestOrigin() + QStringLiteral("/manifest/velmora/Android/") + kVersion;
}

QCoro::Task<bool> AppReviewService::init()
{
    if (!m_started) {
        // Set before resolve() starts, so a caller arriving during the lookup only waits for it.
        // With a recent stored status resolve() ends without suspending, and m_done is already
        // true at the check below.
        m_started = true;
        resolve();
    }
    if (!m_done) {
        // The lookup always ends within its request's two 8 s time-outs; a service that goes meanwhile ends the
        // wait too (false), so no caller is left waiting.
        const OwnerGuard self(this);
        auto done = signalWithin(this, &AppReviewService::resolved, std::chrono::seconds(20));
        co_await done;
        if (!self)
            co_return false;
    }
    co_return bool(m_inReview);
}

bool AppReviewService::storedStatus() const
{
    return AppScope::instance().prefs().getBool(kStatusKey).value_or(false);
}

QCoro::Task<> AppReviewService::resolve()
{
    const std::shared_ptr<CancelToken> stop = m_stop;
    bool flag = false;
    try {
        PreferenceStore &prefs = AppScope::instance().prefs();
        const qint64 stamp = prefs.getInt(kTimestampKey).value_or(0);
        const qint64 now = AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
        // A status aged 1799999 ms is still used, one aged 1800000 ms is fetched again. Without a
        // stored stamp the age counts from 0, which leads to a fetch.
        if (now - stamp > kCacheMs)
            flag = co_await fetchAndCache(now);
        else
            flag = storedStatus();
    } catch (...) {
        flag = false;
    }
    // After cancellation the members may be gone, so nothing below may run.
    if (stop->isCancelled())
        co_return;
    // Both members must be set before the signal: a waiter may resume inside the emit and read
    // m_inReview at once.
    m_inReview = flag;
    m_done = true;
    emit resolved(flag);
}

// The comparison is strict about type: {"inreview":true} gives true, while {"inreview":"true"},
// {"inreview":1} and an object without the key give false.
bool AppReviewService::parse(const QJsonValue &body)
{
    if (!body.isString())
        throw std::runtime_error("the manifest body is not text");
    QString error;
    const std::optional<QJsonValue> value = JsonRead::parseValue(body.toString().toUtf8(), &error);
    if (!value)
        throw std::runtime_error(error.toStdString());
    // A lone scalar is valid JSON but no manifest.
    return value->isObject() && value->toObject().value(QLatin1String("inreview")) == QJsonValue(true);
}

QCoro::Task<bool> AppReviewService::fetchAndCache(qint64 now)
{
    const std::shared_ptr<CancelToken> stop = m_stop;
    std::optional<bool> fetched;
    try {
        const QString url = manifestUrl();
        RequestOptions options;
        options.responseType = ResponseType::Plain;
        options.cancelToken = stop;
        auto get = m_http->get(url, std::move(options));
        const HttpResponse response = co_await get;
        logLine(kReviewTag, QStringLiteral("Manifest URL: ") + url);
        logLine(kReviewTag, QStringLiteral("Response: ") + bodyForLog(response.text()));
        // Parsing comes before the writes: a malformed manifest throws here and leaves the stored
        // status and its stamp as they were, so the next lookup fetches again.
        const bool flag = parse(response.data);
        logLine(kReviewTag, QStringLiteral("In review: ") + (flag ? QStringLiteral("true") : QStringLiteral("false")));
        PreferenceStore &prefs = AppScope::instance().prefs();
        prefs.setBool(kStatusKey, flag);
        // The stamp is the time the lookup began, not the time the answer came.
        prefs.setInt(kTimestampKey, now);
        fetched = flag;
    } catch (...) {
    }
    // storedStatus() below belongs to the service, so a cancelled lookup leaves before calling it;
    // resolve() then discards this false.
    if (stop->isCancelled())
        co_return false;
    // A failed fetch falls back to the last stored status however old it is, or to false when
    // there is none.
    co_return fetched ? *fetched : storedStatus();
}
