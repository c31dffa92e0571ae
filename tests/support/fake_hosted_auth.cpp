/*
 * Registers the auth routes on the base server when constructed and answers them from three
 * tables: accounts by email, issued tokens by value, and one-shot faults by path. The sign-in,
 * sign-up and verify routes hand out sessions through sessionFor, which records each token against
 * its email. The password update depends on that record, so it works only with a token issued
 * earlier by the same object.
 */
#include "support/fake_hosted_auth.h"

#include <QJsonArray>

FakeHostedAuth::FakeHostedAuth(QObject *parent) : FakeHttpServer(parent)
{
    // The base holds a single filter, and failNext relies on this one: another setFilter call on
    // the object would replace it, and planted faults would no longer be answered.
    setFilter([this](const FakeHttpRequest &request) -> std::optional<FakeHttpReply> {
        const auto it = m_faults.find(request.path);
        if (it == m_faults.end())
            return std::nullopt;
        // The reply is copied out before the erase, which invalidates the iterator. Erasing makes
        // the fault apply once, so the following request to that path reaches its route again.
        // Faults are keyed by path alone, and a second failNext for a path replaces one still
        // waiting.
        const FakeHttpReply reply = *it;
        m_faults.erase(it);
        return reply;
    });
    route("POST", "/auth/v1/token", [this](const FakeHttpRequest &request) {
        const QString grant = request.query.queryItemValue("grant_type");
        const QJsonObject body = request.json().toObject();
        if (grant == "password") {
            const QString email = body.value("email").toString();
            const auto user = m_users.constFind(email);
            // An unknown email and a wrong password get the same answer.
            if (user == m_users.constEnd() || user->password != body.value("password").toString())
                return failure(400, "invalid_credentials", "Invalid login credentials");
            if (signInWithoutSession)
                return FakeHttpReply::json(QJsonObject{{"user", userJson(user->id, email, user->appMetadata)}});
            QJsonObject session = sessionFor(user->id, email);
            session.insert("user", userJson(user->id, email, user->appMetadata));
            return FakeHttpReply::json(session);
        }
        if (grant == "pkce") {
            // The verifier only has to be present; it is not compared with any challenge.
            if (body.value("auth_code").toString() != linkCode || body.value("code_verifier").toString().isEmpty())
                return failure(403, "flow_state_not_found", "invalid flow state, no valid flow state found");
            return FakeHttpReply::json(sessionFor("link-user", linkUserEmail));
        }
        return failure(400, "unsupported_grant_type", "unsupported grant type");
    });
    route("POST", "/auth/v1/signup", [this](const FakeHttpRequest &request) {
        const QJsonObject body = request.json().toObject();
        const QString email = body.value("email").toString();
        if (m_users.contains(email)) // the service hides who exists: a user without identities, no session
            return FakeHttpReply::json(userJson("obfuscated", email, {}, false));
        // The number comes from the table's size before the insert: with two accounts present, the
        // new one is "user-3".
        const QString id = QStringLiteral("user-%1").arg(m_users.size() + 1);
        m_users.insert(email, User{body.value("password").toString(), id, {}});
        if (confirmSignUps)
            return FakeHttpReply::json(userJson(id, email));
        return FakeHttpReply::json(sessionFor(id, email));
    });
    const FakeHandler accepted = [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}); };
    route("POST", "/auth/v1/otp", accepted);
    route("POST", "/auth/v1/recover", accepted);
    route("POST", "/auth/v1/verify", [this](const FakeHttpRequest &request) {
        const QJsonObject body = request.json().toObject();
        if (body.value("token").toString() != validCode)
            return failure(403, "otp_expired", "Token has expired or is invalid");
        const QString email = body.value("email").toString();
        // An email without an account is accepted too, under a fixed id, and no account is added
        // for it.
        const QString id = m_users.contains(email) ? m_users.value(email).id : QStringLiteral("code-user");
        return FakeHttpReply::json(sessionFor(id, email));
    });
    route("PUT", "/auth/v1/user", [this](const FakeHttpRequest &request) {
        // Drops the seven characters of "Bearer ". A missing header leaves an empty token, which
        // is not in the table and gives the 401.
        const QString token = QString::fromUtf8(request.header("Authorization")).mid(7);
        if (!m_tokens.contains(token))
            return failure(401, "session_not_found", "Session from session_id claim in JWT does not exist");
        const QString email = m_tokens.value(token);
        const QString password = request.json().toObject().value("password").toString();
        if (password.size() < 6)
            return failure(422, "weak_password", "Password should be at least 6 characters.");
        // operator[] creates an empty entry when the session's email has no account, as after a
        // PKCE exchange for an email never added. The empty id is how that case is recognised
        // below, and from then on the email can sign in with the new password.
        User &user = m_users[email];
        if (user.password == password)
            return failure(422, "same_password", "New password should be different from the old password.");
        user.password = password;
        if (user.id.isEmpty())
            user.id = "link-user";
        return FakeHttpReply::json(userJson(user.id, email, user.appMetadata));
    });
    route("POST", "/auth/v1/logout", [](const FakeHttpRequest &) { return FakeHttpReply::empty(204); });
}

// An account already stored under this email is replaced whole.
void FakeHostedAuth::addUser(const QString &email, const QString &password, const QString &id,
                             const QJsonObject &appMetadata)
{
    m_users.insert(email, User{password, id, appMetadata});
}

FakeHttpReply FakeHostedAuth::failure(int status, const QString &errorCode, const QString &message)
{
    return FakeHttpReply::json(QJsonObject{{"code", status}, {"error_code", errorCode}, {"msg", message}}, status);
}

QJsonObject FakeHostedAuth::userJson(const QString &id, const QString &email, const QJsonObject &appMetadata,
                                     bool withIdentities) const
{
    QJsonArray identities;
    if (withIdentities)
        identities.append(QJsonObject{{"provider", "email"}, {"identity_id", id}});
    return QJsonObject{{"id", id},
                       {"email", email},
                       {"created_at", "2025-03-04T05:06:07.123456Z"},
                       {"app_metadata", appMetadata},
                       {"identities", identities}};
}

QJsonObject FakeHostedAuth::sessionFor(const QString &id, const QString &email)
{
    // The counter is shared by all users, so tokens stay distinct even for one id: the first two
    // sessions of "a" are "hosted-a-1" and "hosted-a-2". The refresh token reuses the same number.
    const QString token = QStringLiteral("hosted-%1-%2").arg(id).arg(++m_issued);
    m_tokens.insert(token, email);
    const QJsonObject metadata = m_users.contains(email) ? m_users.value(email).appMetadata : QJsonObject();
    return QJsonObject{{"access_token", token},
                       {"refresh_token", QStringLiteral("refresh-%1").arg(m_issued)},
                       {"expires_in", 3600},
                       {"user", userJson(id, email, metadata)}};
}
