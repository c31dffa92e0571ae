#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class HttpClient;

// What the account token interceptor needs of the account layer. The default reads and writes the tokens in
// the secure store exactly as the account layer keeps them ("jwt", "refresh_token", "auth_user_id") and has no
// way to renew a session; the accounts area installs its own (AppScope::set<ApiSessionBridge>) whose
// ensureSession renews with the refresh token, the device credential or a guest.
class ApiSessionBridge
{
public:
    virtual ~ApiSessionBridge() = default;
    static ApiSessionBridge &instance();

    // The stored API token; none when absent or when the secure store fails to read.
    virtual QCoro::Task<std::optional<QString>> storedToken();
    // Writes the refresh token, then the token, then the user id when it is not empty.
    virtual QCoro::Task<> saveTokens(QString accessToken, QString refreshToken, QString userId);
    // A valid token obtained by force (the stored one was refused), or none / a thrown error when no session
    // can be had.
    virtual QCoro::Task<std::optional<QString>> ensureSession(HttpClient &client);

    static inline const QString kJwtKey = QStringLiteral("jwt");
    static inline const QString kRefreshTokenKey = QStringLiteral("refresh_token");
    static inline const QString kUserIdKey = QStringLiteral("auth_user_id");
};
