#pragma once

#include "core/network/http_client.h"
#include "core/network/shared_run.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <stdexcept>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

// A user of the hosted backend's auth service.
struct SupabaseUser {
    QString id;
    QString email;
    QString createdAt; // ISO 8601 as the service wrote it
    QJsonObject appMetadata;
    // None when the answer carried no list at all.
    std::optional<QJsonArray> identities;

    // None unless the object carries a non-empty id.
    static std::optional<SupabaseUser> fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const SupabaseUser &) const = default;
};

// A session of the hosted backend's auth service.
struct SupabaseSession {
    QString accessToken;
    QString refreshToken;
    QString userId;
    qint64 expiresAt = 0; // seconds since the epoch, 0 when unknown
    // The session's user as the service described it (id only for sessions stored before it was kept).
    QString email;
    QString userCreatedAt;
    QJsonObject appMetadata;

    SupabaseUser user() const;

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

// A failure of the hosted auth service: its message and, for failures the service's API reported, its error
// code. Connection failures carry the client's message and no code.
class SupabaseAuthError : public std::runtime_error
{
public:
    explicit SupabaseAuthError(const QString &message, std::optional<QString> code = std::nullopt,
                               int status = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(std::move(code)), m_status(status)
    {
    }
    const QString &message() const { return m_message; }
    const std::optional<QString> &code() const { return m_code; }
    int status() const { return m_status; }

private:
    QString m_message;
    std::optional<QString> m_code;
    int m_status = 0;
};

// What a sign-in or sign-up answered: a session, a user, either or both.
struct SupabaseAuthResponse {
    std::optional<SupabaseSession> session;
    std::optional<SupabaseUser> user;
};

// The auth part of the hosted backend's client: the current session, persisted in the secure store (it holds
// tokens, so never in the clear), and its renewal through the backend's token endpoint.
class SupabaseAuth : public QObject
{
    Q_OBJECT
public:
    static inline const QString kSessionKey = QStringLiteral("supabase_session");
    static inline const QString kCodeVerifierKey = QStringLiteral("supabase_code_verifier");

    SupabaseAuth(const SupabaseSettings &settings, HttpClient &http);

    std::optional<SupabaseSession> currentSession() const { return m_session; }
    QCoro::Task<> loadPersistedSession();
    // Renews the session with its refresh token and persists it. Throws when there is no session, the
    // backend refuses, or the answer carries no access token. Calls made while a renewal is under way (two
    // refused requests, or one and the renewal timer) wait for that renewal: the token is spent once.
    QCoro::Task<std::optional<SupabaseSession>> refreshSession();
    QCoro::Task<> setSession(SupabaseSession session);
    QCoro::Task<> clearSession();

    // The account operations, each one request in the wire form of the renewal. Failures throw
    // SupabaseAuthError. A session in the answer becomes the current one ("SIGNED_IN").
    QCoro::Task<SupabaseAuthResponse> signInWithPassword(QString email, QString password);
    QCoro::Task<SupabaseAuthResponse> signUp(QString email, QString password);
    // Sends a one-time sign-in link (and code) that returns to `redirectTo`; the account is made when absent.
    QCoro::Task<> signInWithOtp(QString email, QString redirectTo, bool createUser = true);
    // Sends the password-recovery link that returns to `redirectTo`.
    QCoro::Task<> resetPasswordForEmail(QString email, QString redirectTo);
    QCoro::Task<SupabaseAuthResponse> verifyOtp(QString email, QString token, QString type);
    // Sets the password of the current session's user; answers that user (none when the answer had none).
    QCoro::Task<std::optional<SupabaseUser>> updatePassword(QString password);
    // Ends the current session on this installation ("SIGNED_OUT"). A session the service no longer knows
    // counts as ended; other failures throw and keep it.
    QCoro::Task<> signOutLocal();
    // Completes a link the service sent back (PKCE "code" in the query, or a session in the fragment) and
    // answers the new session. A recovery link reports "PASSWORD_RECOVERY" instead of "SIGNED_IN".
    QCoro::Task<SupabaseSession> sessionFromLink(QUrl link);

signals:
    // "INITIAL_SESSION", "SIGNED_IN", "TOKEN_REFRESHED", "SIGNED_OUT", "PASSWORD_RECOVERY".
    void authStateChanged(const QString &event);

private:
    QCoro::Task<HttpResponse> call(QString method, QString path, QJsonObject body, QVariantMap query,
                                   bool withSession);
    QCoro::Task<SupabaseAuthResponse> takeAuthAnswer(HttpResponse response, QString event);
    // A PKCE verifier kept in the secure store for the link that comes back; its challenge goes with the request.
    QCoro::Task<QString> newCodeChallenge();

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
