#include "core/network/app_review_service.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/json_read.h"
#include "core/network/service_endpoints.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"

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
    m_http = std::make_unique<HttpClient>(std::move(options));
}

AppReviewService::~AppReviewService() = default;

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
        m_started = true;
        resolve();
    }
    if (!m_done)
        co_await nextSignal(this, &AppReviewService::resolved);
    co_return m_inReview;
}

bool AppReviewService::storedStatus() const
{
    return AppScope::instance().prefs().getBool(kStatusKey).value_or(false);
}

QCoro::Task<> AppReviewService::resolve()
{
    bool flag = false;
    try {
        PreferenceStore &prefs = AppScope::instance().prefs();
        const qint64 stamp = prefs.getInt(kTimestampKey).value_or(0);
        const qint64 now = AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
        if (now - stamp > kCacheMs)
            flag = co_await fetchAndCache(now);
        else
            flag = storedStatus();
    } catch (...) {
        flag = false;
    }
    m_inReview = flag;
    m_done = true;
    emit resolved(flag);
}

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
    std::optional<bool> fetched;
    try {
        const QString url = manifestUrl();
        RequestOptions options;
        options.responseType = ResponseType::Plain;
        const HttpResponse response = co_await m_http->get(url, std::move(options));
        logLine(kReviewTag, QStringLiteral("Manifest URL: ") + url);
        logLine(kReviewTag, QStringLiteral("Response: ") + bodyForLog(response.text()));
        const bool flag = parse(response.data);
        logLine(kReviewTag, QStringLiteral("In review: ") + (flag ? QStringLiteral("true") : QStringLiteral("false")));
        PreferenceStore &prefs = AppScope::instance().prefs();
        prefs.setBool(kStatusKey, flag);
        prefs.setInt(kTimestampKey, now);
        fetched = flag;
    } catch (...) {
    }
    co_return fetched ? *fetched : storedStatus();
}
