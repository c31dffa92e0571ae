#pragma once

#include "support/fake_http_server.h"

#include <QHash>
#include <QJsonObject>
#include <optional>

// A loopback stand-in for the hosted backend's auth endpoints ("/auth/v1/..."): password sign-in and sign-up,
// one-time links and codes, recovery, password update, sign-out and the PKCE exchange. Failures come in the
// service's own shape, {"code": <status>, "error_code": ..., "msg": ...}.
class FakeHostedAuth : public FakeHttpServer
{
    Q_OBJECT
public:
    explicit FakeHostedAuth(QObject *parent = nullptr);

    // An account that exists (confirmed) with this password.
    void addUser(const QString &email, const QString &password, const QString &id,
                 const QJsonObject &appMetadata = {});
    // The next answer of `path` (any method) is `reply` instead of the route's.
    void failNext(const QString &path, FakeHttpReply reply) { m_faults.insert(path, reply); }
    // Sign-ins answer a user without a session.
    bool signInWithoutSession = false;
    // New sign-ups wait for a confirmation e-mail (no session).
    bool confirmSignUps = false;
    // The code the one-time e-mail sign-in accepts.
    QString validCode = QStringLiteral("123456");
    // The PKCE code a returning link carries.
    QString linkCode = QStringLiteral("link-code");
    QString linkUserEmail = QStringLiteral("reader@example.com");

    static FakeHttpReply failure(int status, const QString &errorCode, const QString &message);
    // A session answer for the user, with an access token "hosted-<id>-<n>".
    QJsonObject sessionFor(const QString &id, const QString &email);

private:
    struct User {
        QString password;
        QString id;
        QJsonObject appMetadata;
    };
    QJsonObject userJson(const QString &id, const QString &email, const QJsonObject &appMetadata = {},
                         bool withIdentities = true) const;
    QHash<QString, User> m_users;
    QHash<QString, QString> m_tokens; // access token -> email
    QHash<QString, FakeHttpReply> m_faults;
    int m_issued = 0;
};
