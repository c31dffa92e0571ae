/*
 * Creates the shared API client, attaches its interceptors and keeps its base address in step with
 * the server pool. init() has to run before dio() or setBaseUrl(), which throw without a client;
 * pool changes after it arrive in onPoolChanged(). isApiAddress() is the test handed to the token
 * interceptor, so whatever it accepts may receive the account token.
 */
#include "core/network/dio_client.h"

#include "core/logging/log.h"
#include "core/network/api_address.h"
#include "core/network/api_server_pool.h"
#include "core/network/auth_interceptor.h"
#include "core/network/failover_interceptor.h"
#include "core/network/needs_client_html.h"
#include "core/state/app_scope.h"

#include <stdexcept>

namespace {
const QString kDioTag = QStringLiteral("DioClient");
}

DioClient::DioClient() = default;
DioClient::~DioClient() = default;

DioClient &DioClient::instance()
{
    return AppScope::instance().get<DioClient>();
}

void DioClient::init()
{
    const QString base = AppConfig::apiBaseUrl();
    logLine(kDioTag, QStringLiteral("base URL = ") + addressForLog(base));
    // Checked before anything is built or connected, so a second call leaves the existing client
    // and its single pool connection untouched.
    if (m_dio)
        throw std::logic_error("Field 'dio' has already been initialized.");

    BaseOptions options;
    options.baseUrl = base;
    options.connectTimeout = std::chrono::seconds(60);
    options.sendTimeout = std::chrono::seconds(60);
    options.receiveTimeout = std::chrono::seconds(60);
    // Its answers are small: three minutes in all at most, besides the floor. Files downloaded through it
    // (voices, sounds) keep the floor only.
    options.limits = TransferLimits::smallRequest(std::chrono::minutes(3));
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    m_dio = std::make_unique<HttpClient>(std::move(options));

    static const auto sharedNeedsClientHtml = std::make_shared<NeedsClientHtmlInterceptor>();
    // The client asks its interceptors in the order they are added, so an error reaches the token
    // interceptor before the failover one.
    m_dio->addInterceptor(sharedNeedsClientHtml);
    m_dio->addInterceptor(std::make_shared<AuthInterceptor>(*m_dio, [this](const QUrl &url) { return isApiAddress(url); }));
    m_dio->addInterceptor(std::make_shared<FailoverInterceptor>(*m_dio, ApiServerPool::instance()));

    connect(&ApiServerPool::instance(), &ApiServerPool::currentChanged, this, &DioClient::onPoolChanged);
}

HttpClient &DioClient::dio()
{
    if (!m_dio)
        throw std::logic_error("Field 'dio' has not been initialized.");
    return *m_dio;
}

void DioClient::setBaseUrl(const QString &url)
{
    dio().setBaseUrl(url);
}

void DioClient::onPoolChanged()
{
    // The address comes from AppConfig, as in init(), and one the client already has is not set
    // again.
    const QString url = AppConfig::apiBaseUrl();
    if (m_dio && url != m_dio->baseUrl()) {
        logLine(kDioTag, QStringLiteral("base URL → ") + addressForLog(url));
        m_dio->setBaseUrl(url);
    }
}

QString DioClient::originOfAddress(const QString &address) const
{
    const auto cached = m_origins.constFind(address);
    if (cached != m_origins.constEnd())
        return *cached;
    // The cache is emptied when a new address meets 65 entries. Entries cannot go stale, since an
    // origin follows from the address text alone.
    if (m_origins.size() > 64)
        m_origins.clear();
    return *m_origins.insert(address, originOf(QUrl(address)));
}

bool DioClient::isApiAddress(const QUrl &url) const
{
    const QString origin = originOf(url);
    // Without this, an address with no origin would equal a configured address that has none
    // either, and would pass as the API.
    if (origin.isEmpty())
        return false;
    const ApiServerPool &pool = ApiServerPool::instance();
    // setBaseUrl() can point the client at an address outside the pool, so its current base is
    // tested by itself.
    if (m_dio && originOfAddress(m_dio->baseUrl()) == origin)
        return true;
    for (const ApiServer &server : pool.servers()) {
        if (originOfAddress(server.url) == origin)
            return true;
    }
    // The pool's current address is tested too, as it may be a fallback that is not among its
    // servers.
    if (originOfAddress(pool.currentBaseUrl()) == origin)
        return true;
    const auto pinned = ApiBaseUrlOverride::value();
    return pinned && originOfAddress(*pinned) == origin;
}
