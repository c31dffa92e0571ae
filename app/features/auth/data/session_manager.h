#pragma once

#include "core/network/api_session_bridge.h"
#include "features/auth/data/secure_tokens.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <array>
#include <chrono>
#include <memory>
#include <optional>

class HttpClient;
class PreferenceStore;

// A valid API token for every request: the stored one, a refreshed one, a device login, a new device guest
// or, when the device guest cannot be made, an anonymous guest. Temporary failures end as
// TransientAuthError and leave the stored token and credential as they were. Concurrent callers share one
// run.
class SessionManager
{
public:
    SessionManager(HttpClient &http, TokenStorage tokens, DeviceCredentialStore credentials);
    // Over the scope's secure store.
    explicit SessionManager(HttpClient &http);

    QCoro::Task<QString> ensureSession(bool forceRefresh = false);

private:
    QCoro::Task<QString> runOnce(bool forceRefresh);
    QCoro::Task<QString> createDeviceGuest();

    HttpClient &m_http;
    TokenStorage m_tokens;
    DeviceCredentialStore m_credentials;
};

// Stores an auth answer's tokens and answers its access token; throws "auth response has no access_token"
// for an answer without a usable one.
QCoro::Task<QString> persistAuthResponse(TokenStorage &tokens, QJsonObject answer);

// Renews the API token with the stored refresh token; none when no refresh token is stored. A refusal
// (4xx other than 429) clears the stored tokens before it is reported; every other failure keeps them.
namespace TokenRefresh {
QCoro::Task<std::optional<QString>> run(HttpClient &http, TokenStorage tokens);
}

// Anonymous guests: up to three tries, 2 s and 5 s apart while rate-limited; then a cooldown (300 s after
// three rate limits, 30 s after another refusal) during which none is asked for.
namespace GuestAuth {
inline constexpr std::array<std::chrono::milliseconds, 2> retryDelays{std::chrono::seconds(2),
                                                                       std::chrono::seconds(5)};
QCoro::Task<QString> createSession(HttpClient &http, TokenStorage tokens);
bool onCooldown();
} // namespace GuestAuth

// When the last adoption failed for a temporary reason.
class AdoptBackoffStore
{
public:
    virtual ~AdoptBackoffStore() = default;
    virtual std::optional<QDateTime> lastTransientFailure() = 0;
    virtual void setLastTransientFailure(std::optional<QDateTime> time) = 0;
};

// In the preference store as whole milliseconds since the epoch; failures of the store are swallowed.
class SharedPrefsAdoptBackoffStore : public AdoptBackoffStore
{
public:
    static inline const QString kKey = QStringLiteral("guest_adopt_last_transient_failure_ms");
    explicit SharedPrefsAdoptBackoffStore(PreferenceStore &prefs) : m_prefs(prefs) {}
    std::optional<QDateTime> lastTransientFailure() override;
    void setLastTransientFailure(std::optional<QDateTime> time) override;

private:
    PreferenceStore &m_prefs;
};

// Attaches a device credential to an anonymous guest, so the account can be reached again by device login.
// Runs at most once per process; never fails (failures are logged).
class GuestAdoptService
{
public:
    GuestAdoptService(HttpClient &http, TokenStorage tokens, DeviceCredentialStore credentials,
                      std::shared_ptr<AdoptBackoffStore> backoff);
    QCoro::Task<> run();

private:
    QCoro::Task<> attempt();

    HttpClient &m_http;
    TokenStorage m_tokens;
    DeviceCredentialStore m_credentials;
    std::shared_ptr<AdoptBackoffStore> m_backoff;
};

// The token interceptor's renewal through the session ladder.
class AccountSessionBridge : public ApiSessionBridge
{
public:
    QCoro::Task<std::optional<QString>> ensureSession(HttpClient &client) override;
};
