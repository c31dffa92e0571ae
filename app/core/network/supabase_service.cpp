#include "core/network/supabase_service.h"

#include "core/config/secure_store.h"
#include "core/logging/log.h"
#include "core/network/service_endpoints.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

#include <QJsonDocument>
#include <stdexcept>

QJsonObject SupabaseSession::toJson() const
{
    return QJsonObject{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("user_id"), userId},
                       {QStringLiteral("expires_at"), double(expiresAt)}};
}

std::optional<SupabaseSession> SupabaseSession::fromJson(const QJsonObject &object)
{
    SupabaseSession session;
    session.accessToken = object.value(QLatin1String("access_token")).toString();
    if (session.accessToken.isEmpty())
        return std::nullopt;
    session.refreshToken = object.value(QLatin1String("refresh_token")).toString();
    session.userId = object.value(QLatin1String("user_id")).toString();
    if (session.userId.isEmpty())
        session.userId = object.value(QLatin1String("user")).toObject().value(QLatin1String("id")).toString();
    session.expiresAt = qint64(object.value(QLatin1String("expires_at")).toDouble());
    return session;
}

SupabaseSettings SupabaseSettings::fromPreferences()
{
    SupabaseSettings settings;
    settings.url = ServiceEndpoints::supabaseUrl();
    settings.anonKey = ServiceEndpoints::supabaseAnonKey();
    return settings;
}

SupabaseAuth::SupabaseAuth(const SupabaseSettings &settings, HttpClient &http) : m_settings(settings), m_http(http) {}

QCoro::Task<> SupabaseAuth::loadPersistedSession()
{
    std::optional<QString> stored;
    try {
        stored = co_await AppScope::instance().secureStore().read(kSessionKey);
    } catch (...) {
        // An unreadable store counts as no session.
    }
    if (stored)
        m_session = SupabaseSession::fromJson(QJsonDocument::fromJson(stored->toUtf8()).object());
    scheduleAutoRefresh();
    emit authStateChanged(QStringLiteral("INITIAL_SESSION"));
}

QCoro::Task<> SupabaseAuth::persist()
{
    SecureStore &store = AppScope::instance().secureStore();
    if (m_session)
        co_await store.write(kSessionKey, QString::fromUtf8(QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact)));
    else
        co_await store.remove(kSessionKey);
}

QCoro::Task<std::optional<SupabaseSession>> SupabaseAuth::refreshSession()
{
    return m_refresh.run([this] { return renewSession(); });
}

QCoro::Task<std::optional<SupabaseSession>> SupabaseAuth::renewSession()
{
    if (!m_session || m_session->refreshToken.isEmpty())
        throw std::runtime_error("no session to refresh");
    RequestOptions options;
    options.query.insert(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    QJsonObject body;
    body.insert(QLatin1String("refresh_token"), m_session->refreshToken);
    auto request = m_http.post(QString::fromLatin1("auth/v1/token"), body, std::move(options));
    const HttpResponse response = co_await request;
    std::optional<SupabaseSession> session = SupabaseSession::fromJson(response.data.toObject());
    if (!session)
        throw std::runtime_error("the refreshed session has no access token");
    if (session->expiresAt == 0) {
        const double expiresIn = response.data.toObject().value(QLatin1String("expires_in")).toDouble();
        if (expiresIn > 0)
            session->expiresAt = AppScope::instance().clock().nowUtc().toSecsSinceEpoch() + qint64(expiresIn);
    }
    m_session = session;
    co_await persist();
    scheduleAutoRefresh();
    emit authStateChanged(QStringLiteral("TOKEN_REFRESHED"));
    co_return session;
}

QCoro::Task<> SupabaseAuth::setSession(SupabaseSession session)
{
    m_session = std::move(session);
    co_await persist();
    scheduleAutoRefresh();
    emit authStateChanged(QStringLiteral("SIGNED_IN"));
}

QCoro::Task<> SupabaseAuth::clearSession()
{
    m_session.reset();
    ++m_generation; // drops a pending automatic refresh
    co_await persist();
    emit authStateChanged(QStringLiteral("SIGNED_OUT"));
}

void SupabaseAuth::scheduleAutoRefresh()
{
    const quint64 generation = ++m_generation;
    if (!m_settings.autoRefreshToken || !m_session || m_session->refreshToken.isEmpty() || m_session->expiresAt <= 0)
        return;
    const qint64 now = AppScope::instance().clock().nowUtc().toSecsSinceEpoch();
    refreshLater(generation, std::chrono::seconds(std::max<qint64>(0, m_session->expiresAt - 60 - now)));
}

QCoro::Task<> SupabaseAuth::refreshLater(quint64 generation, std::chrono::seconds wait)
{
    const OwnerGuard self(this);
    co_await AppScope::instance().clock().delay(wait, this);
    // A newer session, a sign-out or the end of the client make this wait pointless.
    if (!self || self->m_generation != generation)
        co_return;
    bool failed = false;
    try {
        co_await self->refreshSession();
    } catch (...) {
        failed = true;
    }
    if (failed && self)
        logLine(QString::fromLatin1("Supabase"), QString::fromLatin1("automatic token refresh failed; the next request renews it"));
}

SupabaseClient::SupabaseClient(SupabaseSettings settings) : m_settings(std::move(settings))
{
    BaseOptions options;
    options.baseUrl = m_settings.url + QLatin1Char('/');
    options.connectTimeout = std::chrono::seconds(30);
    options.sendTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(30);
    options.headers.set(QStringLiteral("apikey"), m_settings.anonKey);
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    m_http = std::make_unique<HttpClient>(std::move(options));
    m_auth = std::make_unique<SupabaseAuth>(m_settings, *m_http);
}

namespace {
SupabaseService::State &state()
{
    return AppScope::instance().get<SupabaseService::State>();
}
} // namespace

QCoro::Task<> SupabaseService::init()
{
    if (state().initialised)
        co_return;
    SupabaseSettings settings = SupabaseSettings::fromPreferences();
    if (settings.anonKey.isEmpty())
        throw std::runtime_error("the hosted backend has no public key");
    auto client = std::make_unique<SupabaseClient>(std::move(settings));
    co_await client->auth().loadPersistedSession();
    State &s = state();
    if (s.initialised)
        co_return; // a concurrent start finished first; keep its client
    s.client = std::move(client);
    s.initialised = true;
}

bool SupabaseService::isAvailable()
{
    const State *s = AppScope::instance().find<State>();
    return s && s->initialised;
}

SupabaseClient &SupabaseService::client()
{
    State &s = state();
    if (!s.client)
        throw std::logic_error("the hosted backend is not initialised");
    return *s.client;
}
