/*
 * Holds the current auth session of the hosted backend and carries each change of it to the secure
 * store, the renewal timer and the listeners. A sign-in answer passes from call() to
 * takeAuthAnswer(), which sets m_session, saves it, plans the next renewal and emits the event;
 * renewSession() and setSession() take those steps in the same order. m_generation links these
 * paths: a waiting renewal gives up once the number has moved on. SupabaseClient owns the HTTP
 * client that the auth object borrows, and SupabaseService publishes one such client after its
 * stored session has been read.
 */
#include "core/network/supabase_service.h"

#include "core/config/secure_store.h"
#include "core/logging/log.h"
#include "core/network/service_endpoints.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <stdexcept>

std::optional<SupabaseUser> SupabaseUser::fromJson(const QJsonObject &object)
{
    SupabaseUser user;
    user.id = object.value(QLatin1String("id")).toString();
    if (user.id.isEmpty())
        return std::nullopt;
    user.email = object.value(QLatin1String("email")).toString();
    user.createdAt = object.value(QLatin1String("created_at")).toString();
    user.appMetadata = object.value(QLatin1String("app_metadata")).toObject();
    // A missing or non-array value leaves the list unset, while [] gives an empty list; toJson()
    // keeps the two apart by leaving the key out.
    const QJsonValue identities = object.value(QLatin1String("identities"));
    if (identities.isArray())
        user.identities = identities.toArray();
    return user;
}

QJsonObject SupabaseUser::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("created_at"), createdAt},
                       {QStringLiteral("app_metadata"), appMetadata}};
    if (identities)
        object.insert(QStringLiteral("identities"), *identities);
    return object;
}

SupabaseUser SupabaseSession::user() const
{
    // A session keeps no identities, so the user built here has none and the stored form carries
    // no such key.
    return SupabaseUser{userId, email, userCreatedAt, appMetadata, std::nullopt};
}

QJsonObject SupabaseSession::toJson() const
{
    return QJsonObject{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("user_id"), userId},
                       {QStringLiteral("expires_at"), double(expiresAt)},
                       {QStringLiteral("user"), user().toJson()}};
}

std::optional<SupabaseSession> SupabaseSession::fromJson(const QJsonObject &object)
{
    SupabaseSession session;
    session.accessToken = object.value(QLatin1String("access_token")).toString();
    if (session.accessToken.isEmpty())
        return std::nullopt;
    session.refreshToken = object.value(QLatin1String("refresh_token")).toString();
    const QJsonObject user = object.value(QLatin1String("user")).toObject();
    session.userId = object.value(QLatin1String("user_id")).toString();
    // The form toJson() writes has user_id at the top level; an answer without it supplies the id
    // through its nested user.
    if (session.userId.isEmpty())
        session.userId = user.value(QLatin1String("id")).toString();
    session.email = user.value(QLatin1String("email")).toString();
    session.userCreatedAt = user.value(QLatin1String("created_at")).toString();
    session.appMetadata = user.value(QLatin1String("app_metadata")).toObject();
    session.expiresAt = qint64(object.value(QLatin1String("expires_at")).toDouble());
    // A missing expires_at reads as 0, and the expiry is then counted from the local clock: at
    // 1000 with expires_in 3600 it becomes 4600. With neither value it stays 0, and
    // scheduleAutoRefresh() plans nothing.
    if (session.expiresAt == 0) {
        const double expiresIn = object.value(QLatin1String("expires_in")).toDouble();
        if (expiresIn > 0)
            session.expiresAt = AppScope::instance().clock().nowUtc().toSecsSinceEpoch() + qint64(expiresIn);
    }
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
    // Text that is not a JSON object parses to an empty one, which fromJson() turns into no
    // session. An expired session is still loaded, and its renewal is then due at once.
    if (stored)
        m_session = SupabaseSession::fromJson(QJsonDocument::fromJson(stored->toUtf8()).object());
    scheduleAutoRefresh();
    emit authStateChanged(QStringLiteral("INITIAL_SESSION"));
}

// Writes whatever m_session holds now, so callers must change it first. Nothing is caught here: an
// exception from the store reaches the caller with m_session already changed.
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
    // The one way into renewSession(). Calling that directly would bypass m_refresh and could
    // spend the same refresh token twice.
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
    // Sent straight through m_http rather than call(), so an HttpRequestError reaches the caller
    // without being turned into a SupabaseAuthError.
    auto request = m_http.post(QString::fromLatin1("auth/v1/token"), body, std::move(options));
    const HttpResponse response = co_await request;
    std::optional<SupabaseSession> session = SupabaseSession::fromJson(response.data.toObject());
    // Checked before m_session is assigned, so an answer without an access token leaves the old
    // session in place.
    if (!session)
        throw std::runtime_error("the refreshed session has no access token");
    m_session = session;
    co_await persist();
    scheduleAutoRefresh();
    emit authStateChanged(QStringLiteral("TOKEN_REFRESHED"));
    co_return session;
}

QCoro::Task<> SupabaseAuth::setSession(SupabaseSession session)
{
    // The order matters: persist() and scheduleAutoRefresh() both read m_session, and the signal
    // comes last so that a listener asking for currentSession() gets the new one, already saved.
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

namespace {

// The service's failure as the account layer reads it: the API's error code and its message.
SupabaseAuthError authErrorOf(const HttpRequestError &error)
{
    // With no response there is no code and the status stays 0, which signOutLocal() does not
    // count as an ended session.
    if (!error.response())
        return SupabaseAuthError(error.message());
    const QJsonObject body = error.response()->data.toObject();
    std::optional<QString> code;
    // The first non-empty string wins and numbers are passed over: {"code": 422, "msg": "Weak"}
    // gives no code, only the message "Weak" and the HTTP status.
    for (const char *name : {"error_code", "code", "error"}) {
        const QJsonValue value = body.value(QLatin1String(name));
        if (value.isString() && !value.toString().isEmpty()) {
            code = value.toString();
            break;
        }
    }
    QString message;
    // "error" comes last because it may be a bare code: with "error" and "error_description" both
    // present, the first becomes the code and the second the message. Alone, "error" serves as
    // both.
    for (const char *name : {"msg", "message", "error_description", "error"}) {
        const QJsonValue value = body.value(QLatin1String(name));
        if (value.isString() && !value.toString().isEmpty()) {
            message = value.toString();
            break;
        }
    }
    if (message.isEmpty())
        message = error.message();
    return SupabaseAuthError(message, code, error.statusCode());
}

QString base64Url(const QByteArray &bytes)
{
    // PKCE wants the URL alphabet without padding; 32 bytes come out as 43 characters, with no "="
    // at the end.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QCoro::Task<HttpResponse> SupabaseAuth::call(QString method, QString path, QJsonObject body, QVariantMap query,
                                             bool withSession)
{
    RequestOptions request;
    request.method = method;
    request.path = path;
    request.query = std::move(query);
    // A GET with an empty body sends none, but other methods send even an empty object, as the
    // logout request does.
    if (!body.isEmpty() || method != QLatin1String("GET"))
        request.data = body;
    if (withSession) {
        // Raised before anything is sent. updatePassword() without a session ends here, with
        // status 0.
        if (!m_session)
            throw SupabaseAuthError(QStringLiteral("Auth session missing!"), QStringLiteral("session_not_found"));
        request.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + m_session->accessToken);
    }
    try {
        // Awaited inside the try, since a failure surfaces at the co_await; handing the task on
        // unawaited would let HttpRequestError past the conversion below.
        auto sending = m_http.fetch(std::move(request));
        co_return co_await sending;
    } catch (const HttpRequestError &error) {
        throw authErrorOf(error);
    }
}

QCoro::Task<SupabaseAuthResponse> SupabaseAuth::takeAuthAnswer(HttpResponse response, QString event)
{
    const QJsonObject object = response.data.toObject();
    SupabaseAuthResponse answer;
    // The access token decides the branch. Without one, m_session, the store and the timer stay as
    // they were and no event is emitted, so an earlier session remains current.
    answer.session = SupabaseSession::fromJson(object);
    if (answer.session) {
        answer.user = SupabaseUser::fromJson(object.value(QLatin1String("user")).toObject());
        m_session = answer.session;
        co_await persist();
        scheduleAutoRefresh();
        emit authStateChanged(event);
    } else {
        // A sign-up that waits for a confirmation answers the bare user.
        answer.user = SupabaseUser::fromJson(object.contains(QLatin1String("user"))
                                                 ? object.value(QLatin1String("user")).toObject()
                                                 : object);
    }
    co_return answer;
}

QCoro::Task<QString> SupabaseAuth::newCodeChallenge()
{
    QByteArray random(32, Qt::Uninitialized);
    // Fills the 32 bytes as eight 32-bit words from the system's generator. The size must stay a
    // multiple of 4, or the last bytes would keep their uninitialised content.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    const QString verifier = base64Url(random);
    // Saved before the caller sends its request, so the verifier is there when the link comes
    // back. Sign-in and recovery links share this key, so sessionFromLink() looks for one verifier
    // whichever kind it completes.
    co_await AppScope::instance().secureStore().write(kCodeVerifierKey, verifier);
    // The hash covers the verifier's 43 characters, not the 32 random bytes behind them, because
    // the service gets the text and hashes that.
    co_return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

QCoro::Task<SupabaseAuthResponse> SupabaseAuth::signInWithPassword(QString email, QString password)
{
    // The token endpoint also serves renewSession() and sessionFromLink(); this value tells it
    // which grant the body is for.
    QVariantMap query{{QStringLiteral("grant_type"), QStringLiteral("password")}};
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    auto sending = call(QStringLiteral("POST"), QStringLiteral("auth/v1/token"), body, query, false);
    HttpResponse response = co_await sending;
    auto taking = takeAuthAnswer(std::move(response), QStringLiteral("SIGNED_IN"));
    co_return co_await taking;
}

QCoro::Task<SupabaseAuthResponse> SupabaseAuth::signUp(QString email, QString password)
{
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    auto sending = call(QStringLiteral("POST"), QStringLiteral("auth/v1/signup"), body, {}, false);
    HttpResponse response = co_await sending;
    auto taking = takeAuthAnswer(std::move(response), QStringLiteral("SIGNED_IN"));
    co_return co_await taking;
}

QCoro::Task<> SupabaseAuth::signInWithOtp(QString email, QString redirectTo, bool createUser)
{
    // Leaves m_session alone: the session comes later, through sessionFromLink() or verifyOtp().
    auto challenging = newCodeChallenge();
    const QString challenge = co_await challenging;
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("create_user"), createUser},
                           {QStringLiteral("code_challenge"), challenge},
                           {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    QVariantMap query{{QStringLiteral("redirect_to"), redirectTo}};
    auto sending = call(QStringLiteral("POST"), QStringLiteral("auth/v1/otp"), body, query, false);
    co_await sending;
}

QCoro::Task<> SupabaseAuth::resetPasswordForEmail(QString email, QString redirectTo)
{
    auto challenging = newCodeChallenge();
    const QString challenge = co_await challenging;
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("code_challenge"), challenge},
                           {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    QVariantMap query{{QStringLiteral("redirect_to"), redirectTo}};
    auto sending = call(QStringLiteral("POST"), QStringLiteral("auth/v1/recover"), body, query, false);
    co_await sending;
}

QCoro::Task<SupabaseAuthResponse> SupabaseAuth::verifyOtp(QString email, QString token, QString type)
{
    // The type goes out unchecked and does not affect the event: a session gained here reports
    // "SIGNED_IN" even for a recovery code.
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("token"), token},
                           {QStringLiteral("type"), type}};
    auto sending = call(QStringLiteral("POST"), QStringLiteral("auth/v1/verify"), body, {}, false);
    HttpResponse response = co_await sending;
    auto taking = takeAuthAnswer(std::move(response), QStringLiteral("SIGNED_IN"));
    co_return co_await taking;
}

QCoro::Task<std::optional<SupabaseUser>> SupabaseAuth::updatePassword(QString password)
{
    const QJsonObject body{{QStringLiteral("password"), password}};
    auto sending = call(QStringLiteral("PUT"), QStringLiteral("auth/v1/user"), body, {}, true);
    const HttpResponse response = co_await sending;
    std::optional<SupabaseUser> user = SupabaseUser::fromJson(response.data.toObject());
    // The session may have been cleared or replaced during the request, so the answer is merged
    // only when the ids still match. Tokens and expiry do not change, hence no new timer and no
    // event.
    if (user && m_session && m_session->userId == user->id) {
        m_session->email = user->email;
        m_session->userCreatedAt = user->createdAt;
        m_session->appMetadata = user->appMetadata;
        co_await persist();
    }
    co_return user;
}

QCoro::Task<> SupabaseAuth::signOutLocal()
{
    // Without a session the request is skipped, but the store is still cleared and "SIGNED_OUT"
    // still emitted. A rethrown failure leaves before clearSession(), which is how the session is
    // kept.
    if (m_session) {
        QVariantMap query{{QStringLiteral("scope"), QStringLiteral("local")}};
        try {
            auto sending = call(QStringLiteral("POST"), QStringLiteral("auth/v1/logout"), {}, query, true);
            co_await sending;
        } catch (const SupabaseAuthError &error) {
            // A session the service no longer knows is as good as ended.
            if (error.status() != 401 && error.status() != 403 && error.status() != 404)
                throw;
        }
    }
    auto clearing = clearSession();
    co_await clearing;
}

QCoro::Task<SupabaseSession> SupabaseAuth::sessionFromLink(QUrl link)
{
    const QUrlQuery query(link);
    // Taken still encoded, so that a %26 inside a value is not read as a separator; each token is
    // decoded when it is picked out below.
    const QUrlQuery fragment(link.fragment(QUrl::FullyEncoded));
    // The path is tested as well as both type fields, as any one of them is enough to mark a
    // recovery link. The result changes only the event, not the way the session is obtained.
    const bool recovery = link.path().contains(QLatin1String("reset-password"))
                          || fragment.queryItemValue(QStringLiteral("type")) == QLatin1String("recovery")
                          || query.queryItemValue(QStringLiteral("type")) == QLatin1String("recovery");
    const QString event = recovery ? QStringLiteral("PASSWORD_RECOVERY") : QStringLiteral("SIGNED_IN");
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    HttpResponse response;
    if (!code.isEmpty()) {
        std::optional<QString> verifier;
        try {
            auto reading = AppScope::instance().secureStore().read(kCodeVerifierKey);
            verifier = co_await reading;
        } catch (...) {
        }
        // A failed read above ends up here too, as a missing verifier. The code is useless without
        // it, so no request is made.
        if (!verifier || verifier->isEmpty())
            throw SupabaseAuthError(QStringLiteral("no code verifier for this link"),
                                    QStringLiteral("flow_state_not_found"));
        QVariantMap grant{{QStringLiteral("grant_type"), QStringLiteral("pkce")}};
        const QJsonObject body{{QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), *verifier}};
        auto sending = call(QStringLiteral("POST"), QStringLiteral("auth/v1/token"), body, grant, false);
        response = co_await sending;
    } else {
        const QString access = fragment.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
        if (access.isEmpty())
            throw SupabaseAuthError(QStringLiteral("the link carries no session"));
        // Not sent through call(), which would attach the current session's token instead of the
        // link's. The fragment has no user, so it is fetched here; a refused token throws before
        // m_session is touched.
        RequestOptions request;
        request.method = QStringLiteral("GET");
        request.path = QStringLiteral("auth/v1/user");
        request.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + access);
        HttpResponse user;
        try {
            auto sending = m_http.fetch(std::move(request));
            user = co_await sending;
        } catch (const HttpRequestError &error) {
            throw authErrorOf(error);
        }
        // Built in the shape of a token answer, so takeAuthAnswer() can treat both kinds of link
        // alike. A missing expires_in becomes 0, which leaves the expiry unknown and automatic
        // renewal off.
        QJsonObject object{{QStringLiteral("access_token"), access},
                           {QStringLiteral("refresh_token"),
                            fragment.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded)},
                           {QStringLiteral("expires_in"),
                            fragment.queryItemValue(QStringLiteral("expires_in")).toDouble()},
                           {QStringLiteral("user"), user.data.toObject()}};
        response.data = object;
    }
    auto taking = takeAuthAnswer(std::move(response), event);
    const SupabaseAuthResponse answer = co_await taking;
    // Can only happen after a code exchange, since the fragment branch has already insisted on an
    // access token.
    if (!answer.session)
        throw SupabaseAuthError(QStringLiteral("the link gave no session"));
    // The verifier is dropped only once it has yielded a session. A failed removal is ignored
    // because the sign-in has already taken effect.
    if (!code.isEmpty()) {
        try {
            co_await AppScope::instance().secureStore().remove(kCodeVerifierKey);
        } catch (...) {
        }
    }
    co_return *answer.session;
}

void SupabaseAuth::scheduleAutoRefresh()
{
    // Raised before the checks, so that even a call that plans nothing cancels the wait before it.
    const quint64 generation = ++m_generation;
    if (!m_settings.autoRefreshToken || !m_session || m_session->refreshToken.isEmpty() || m_session->expiresAt <= 0)
        return;
    const qint64 now = AppScope::instance().clock().nowUtc().toSecsSinceEpoch();
    // With now at 1000 and expiry at 4600 the wait is 3540 seconds; with under a minute left the
    // difference is negative and becomes 0. The returned task is dropped, so refreshLater() has to
    // catch a failed renewal itself.
    refreshLater(generation, std::chrono::seconds(std::max<qint64>(0, m_session->expiresAt - 60 - now)));
}

QCoro::Task<> SupabaseAuth::refreshLater(quint64 generation, std::chrono::seconds wait)
{
    // The object may be destroyed during either wait below, so self is tested again after each
    // before a member or the log is used.
    const OwnerGuard self(this);
    co_await AppScope::instance().clock().delay(wait, this);
    // A newer session, a sign-out or the end of the client make this wait pointless.
    if (!self || self->m_generation != generation)
        co_return;
    bool failed = false;
    try {
        // Success reaches scheduleAutoRefresh() through renewSession(), which starts the next
        // wait. After a failure no further attempt is planned here.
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
    // Read from m_settings because the parameter has been moved from. The slash lets relative
    // paths such as "auth/v1/token" follow the address.
    options.baseUrl = m_settings.url + QLatin1Char('/');
    options.connectTimeout = std::chrono::seconds(30);
    options.sendTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(30);
    options.limits = TransferLimits::smallRequest(std::chrono::minutes(2));
    options.headers.set(QStringLiteral("apikey"), m_settings.anonKey);
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    m_http = std::make_unique<HttpClient>(std::move(options));
    // Needs m_http to exist already, as the auth object keeps a reference to it. The member order
    // in the class also destroys m_auth first.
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
    // Thrown before a client is made, so the flag stays false and init() can be called again.
    if (settings.anonKey.isEmpty())
        throw std::runtime_error("the hosted backend has no public key");
    auto client = std::make_unique<SupabaseClient>(std::move(settings));
    // Awaited before the client is published, so isAvailable() turns true only after the stored
    // session was read. "INITIAL_SESSION" is emitted during this wait, before client() can hand
    // the object out.
    co_await client->auth().loadPersistedSession();
    State &s = state();
    if (s.initialised)
        co_return; // a concurrent start finished first; keep its client
    // No suspension lies between the two assignments, so a set flag means that the client is
    // there.
    s.client = std::move(client);
    s.initialised = true;
}

bool SupabaseService::isAvailable()
{
    // A State that does not exist counts the same as one that init() has not completed.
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
