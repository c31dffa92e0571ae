#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>

class AppScope;
class SecureStore;

// The application's access to the secure credential store. No caching and no error handling of its own: a
// failure of the store reaches the caller. Without a keyring the store keeps secrets in memory for this
// process only; nothing is ever written in the clear.
class AppSecureStorage
{
public:
    explicit AppSecureStorage(SecureStore &store) : m_store(store) {}
    // Over the scope's store.
    static AppSecureStorage scoped();

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<> write(QString key, QString value);
    // Removing an absent key is no error.
    QCoro::Task<> remove(QString key);
    // Removes the keys concurrently and completes when all are gone.
    QCoro::Task<> removeAll(QStringList keys);

private:
    SecureStore &m_store;
};

// The API token, its refresh token and the identity's user id. Reads report an unreadable store as an
// absent key; writes and deletes pass every failure through.
class TokenStorage
{
public:
    static inline const QString kJwt = QStringLiteral("jwt");
    static inline const QString kRefreshToken = QStringLiteral("refresh_token");
    static inline const QString kUserId = QStringLiteral("auth_user_id");

    explicit TokenStorage(AppSecureStorage storage) : m_storage(storage) {}

    QCoro::Task<std::optional<QString>> getJwt();
    // None when absent, empty or unreadable.
    QCoro::Task<std::optional<QString>> getRefreshToken();
    QCoro::Task<std::optional<QString>> getUserId();
    // Writes the refresh token, then the token, then the user id when one is given; a user id stored earlier
    // stays when none is given.
    QCoro::Task<> saveTokens(QString accessToken, QString refreshToken, std::optional<QString> userId);
    // Deletes the three keys together.
    QCoro::Task<> clear();

private:
    QCoro::Task<std::optional<QString>> readNonEmpty(QString key);
    AppSecureStorage m_storage;
};

// The device guest's credential. Its text form never shows the password.
struct DeviceCredential {
    QString email;
    QString password;
    bool operator==(const DeviceCredential &) const = default;
    QString toString() const;
};

// The installation's own guest account: a synthetic e-mail address and a random password, made once.
class DeviceCredentialStore
{
public:
    static inline const QString kEmail = QStringLiteral("device_cred_email");
    static inline const QString kPassword = QStringLiteral("device_cred_password");
    static inline const QString kState = QStringLiteral("device_cred_state");
    // The guest e-mail domain setting and its default.
    static inline const QString kDomainPreference = QStringLiteral("guest_email_domain");
    static inline const QString kDefaultDomain = QStringLiteral("guest.quillnest.app");

    explicit DeviceCredentialStore(AppSecureStorage storage) : m_storage(storage) {}

    // The credential in state "active" with both fields set, else none.
    QCoro::Task<std::optional<DeviceCredential>> read();
    QCoro::Task<std::optional<DeviceCredential>> readPending();
    // The pending credential, made when there is none. Callers during a making receive the same one.
    QCoro::Task<DeviceCredential> obtainPending();
    // A new credential ("guest-<uuid>@<domain>", 32 secure random bytes as base64url), stored as pending.
    QCoro::Task<DeviceCredential> create();
    QCoro::Task<> activate();
    QCoro::Task<> remove();

    // 43 characters of base64url from the system's secure generator.
    static QString newPassword();

private:
    QCoro::Task<std::optional<DeviceCredential>> readInState(QString state);
    QCoro::Task<std::optional<QString>> readOrAbsent(QString key);
    AppSecureStorage m_storage;
};

// No valid API token could be had for a reason that may pass (no network, rate limit, server error): callers
// keep what they have instead of treating the user as signed out.
class TransientAuthError : public std::runtime_error
{
public:
    explicit TransientAuthError(const QString &cause)
        : std::runtime_error(("TransientAuthError(" + cause + ")").toStdString()), m_cause(cause)
    {
    }
    const QString &cause() const { return m_cause; }
    QString toString() const { return QString::fromStdString(what()); }

private:
    QString m_cause;
};
