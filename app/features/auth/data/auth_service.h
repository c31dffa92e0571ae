#pragma once

#include "features/auth/data/secure_tokens.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/auth_actions.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class HttpClient;
class SupabaseAuth;
class SupabaseAuthError;
struct SupabaseSession;
struct SupabaseUser;

// The failure of an account operation: one of the known codes and an English message for logs and fallbacks.
// Screens show the text of the code, never the message.
class AuthFailure : public std::runtime_error
{
public:
    AuthFailure(AuthFailureCode code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message)
    {
    }
    AuthFailureCode code() const { return m_code; }
    const QString &message() const { return m_message; }
    QString toString() const;

private:
    AuthFailureCode m_code;
    QString m_message;
};

// "AuthFailureCode." and the value's name.
QString toString(AuthFailureCode code);

// The mapping tables: a failure of the hosted client becomes the operation's AuthFailure (unknown, with the
// client's message, when no rule matches). Codes and messages are compared in lower case.
namespace AuthErrorMapping {
enum class Operation { signIn, signUp, magicLink, reset, emailCode, updatePassword };
AuthFailure map(Operation operation, const std::optional<QString> &code, const QString &message);
} // namespace AuthErrorMapping

// The one place that talks to the hosted backend's authentication. After every change of identity it writes
// the new API token and answers the new account state; with nobody signed in it resumes the device guest.
class AuthService
{
public:
    // How long each hosted call may take.
    static constexpr std::chrono::seconds kHostedLimit{15};
    static inline const QString kMagicLinkRedirect = QStringLiteral("quillnest://auth/magic-link");
    static inline const QString kResetRedirect = QStringLiteral("quillnest://auth/reset-password");

    // `hosted` answers the hosted client, or nullptr while the hosted backend is unavailable.
    using HostedAccess = std::function<SupabaseAuth *()>;
    AuthService(TokenStorage tokens, HttpClient &http, DeviceCredentialStore credentials, HostedAccess hosted);

    QCoro::Task<AppAuthState> initAuth();
    QCoro::Task<AppAuthState> hydrateFromSession(SupabaseSession session);
    QCoro::Task<AppAuthState> resumeDeviceGuest();
    QCoro::Task<AppAuthState> signIn(QString email, QString password);
    QCoro::Task<AppAuthState> registerAccount(QString email, QString password);
    QCoro::Task<AppAuthState> signInWithApple();
    QCoro::Task<> sendMagicLink(QString email);
    QCoro::Task<> sendPasswordReset(QString email);
    QCoro::Task<AppAuthState> verifyEmailCode(QString email, QString code);
    QCoro::Task<AppAuthState> updatePassword(QString newPassword);
    QCoro::Task<AppAuthState> signOut();
    QCoro::Task<AppAuthState> deleteAccount();
    // The account's own steps of signing out or of deleting it (DELETE /auth/account first), without resuming the
    // device guest: the hosted session ends and the account's tokens are gone from this installation.
    QCoro::Task<> endAccountSession(bool deleted);
    // Windows of 5 concurrent POST /library/<key>; a failing novel is skipped, progress counts it too.
    QCoro::Task<> migrateLocalLibrary(QStringList keys, std::function<void(int done, int total)> onProgress = {});

    // The signed-in state of a session.
    static AppAuthState stateOfSession(const SupabaseSession &session);
    static bool isAdminUser(const QJsonObject &appMetadata);
    static QDateTime accountCreatedAt(const QString &text);

private:
    SupabaseAuth &requireHosted();
    QCoro::Task<AppAuthState> guestState(QString token);
    QCoro::Task<> saveSession(const SupabaseSession &session);

    TokenStorage m_tokens;
    HttpClient &m_http;
    DeviceCredentialStore m_credentials;
    HostedAccess m_hosted;
};
