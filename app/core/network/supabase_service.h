#pragma once

#include "core/network/http_client.h"
#include "core/network/shared_run.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

// A session of the hosted backend's auth service.
struct SupabaseSession {
    QString accessToken;
    QString refreshToken;
    QString userId;
    qint64 expiresAt = 0; // seconds since the epoch, 0 when unknown

    QJsonObject toJson() const;
    // None unless the object carries a non-empty access token.
    static std::optional<SupabaseSession> fromJson(const QJsonObject &object);
    bool operator==(const SupabaseSession &) const = default;
};

enum class AuthFlowType { Implicit, Pkce };

// Start-up settings of the hosted backend's client.
struct SupabaseSettings {
    QString url;
    QString anonKey;
    bool autoRefreshToken = true;
    AuthFlowType flowType = AuthFlowType::Pkce;
    // Sign-in links are handed over by the deep-link handler instead.
    bool detectSessionInUri = false;

    // The project address and public key from their preference settings.
    static SupabaseSettings fromPreferences();
};

// The auth part of the hosted backend's client: the current session, persisted in the secure store (it holds
// tokens, so never in the clear), and its renewal through the backend's token endpoint.
class SupabaseAuth : public QObject
{
    Q_OBJECT
public:
    static inline const QString kSessionKey = QStringLiteral("supabase_session");

    SupabaseAuth(const SupabaseSettings &settings, HttpClient &http);

    std::optional<SupabaseSession> currentSession() const { return m_session; }
    QCoro::Task<> loadPersistedSession();
    // Renews the session with its refresh token and persists it. Throws when there is no session, the
    // backend refuses, or the answer carries no access token. Calls made while a renewal is under way (two
    // refused requests, or one and the renewal timer) wait for that renewal: the token is spent once.
    QCoro::Task<std::optional<SupabaseSession>> refreshSession();
    QCoro::Task<> setSession(SupabaseSession session);
    QCoro::Task<> clearSession();

signals:
    // "INITIAL_SESSION", "SIGNED_IN", "TOKEN_REFRESHED", "SIGNED_OUT".
    void authStateChanged(const QString &event);

private:
    QCoro::Task<std::optional<SupabaseSession>> renewSession();
    QCoro::Task<> persist();
    // With automatic refresh on, renews the session a minute before it expires.
    void scheduleAutoRefresh();
    QCoro::Task<> refreshLater(quint64 generation, std::chrono::seconds wait);

    SupabaseSettings m_settings;
    HttpClient &m_http;
    std::optional<SupabaseSession> m_session;
    quint64 m_generation = 0;
    SharedRun<std::optional<SupabaseSession>> m_refresh;
};

class SupabaseClient
{
public:
    explicit SupabaseClient(SupabaseSettings settings);
    const SupabaseSettings &settings() const { return m_settings; }
    SupabaseAuth &auth() { return *m_auth; }
    // Requests to the backend's REST and auth endpoints carry its public key; never the API's token.
    HttpClient &http() { return *m_http; }

private:
    SupabaseSettings m_settings;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<SupabaseAuth> m_auth;
};

// Starts the hosted backend's client once at start-up and tells everybody whether it is available.
class SupabaseService
{
public:
    // Does nothing once initialised. Throws (and the flag stays false) when the client cannot start.
    static QCoro::Task<> init();
    static bool isAvailable();
    // Only to be used while isAvailable().
    static SupabaseClient &client();

    struct State {
        std::unique_ptr<SupabaseClient> client;
        bool initialised = false;
    };
};
