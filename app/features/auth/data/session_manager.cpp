/*
 * Obtains an API token by trying one source after another, from the cheapest to the last resort,
 * and separately attaches a device credential to an anonymous guest that has none. A call to
 * ensureSession joins or starts the run in SessionSlots, and runOnce then goes from the stored
 * token to the refresh token, the device login and finally a new guest. A source that answers
 * hands its JSON to persistAuthResponse, which stores the tokens before the access token is
 * returned. Status codes decide between moving on to the next source, which may delete a stored
 * secret, and stopping with TransientAuthError, which keeps it. SessionSlots also holds the guest
 * cooldown and the flags that let a step happen once.
 */
#include "features/auth/data/session_manager.h"

#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/auth/data/session_slots.h"
#include "shared/utils/text_utils.h"

#include <stdexcept>

SessionSlots &SessionSlots::scoped()
{
    return AppScope::instance().get<SessionSlots>();
}

namespace {

// The HTTP status of a failure: its response's status, 0 when none arrived, -1 when it is no HTTP failure.
int statusOf(std::exception_ptr error)
{
    // Rethrowing is the way to find the type behind an exception_ptr; the pointer must not be
    // null. The -1 lies outside the tested status ranges and lists, so a storage error or an
    // unusable answer is handled as temporary and deletes nothing.
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &http) {
        return http.statusCode();
    } catch (...) {
        return -1;
    }
}

// A TransientAuthError is reduced to its cause, so that wrapping the text in another one does not
// nest the messages.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &http) {
        return http.toString();
    } catch (const TransientAuthError &transient) {
        return transient.cause();
    } catch (...) {
        return describeException(error);
    }
}

// 429 is left out because a rate limit says nothing about the secret that was sent. So 401 is a
// refusal, while 429, 503, 0 (no response) and -1 (no HTTP failure) are not.
bool isRefusal(int status)
{
    return status >= 400 && status < 500 && status != 429;
}

RequestOptions sessionRequest(bool noAuth)
{
    RequestOptions options;
    // These requests never go back into the session ladder on a 401.
    options.setFlag(RequestFlag::retried);
    if (noAuth)
        options.setFlag(RequestFlag::noAuth);
    return options;
}

QJsonObject credentialBody(const DeviceCredential &credential)
{
    return QJsonObject{{QStringLiteral("email"), credential.email}, {QStringLiteral("password"), credential.password}};
}

// UTC epoch milliseconds from the scope's clock; the guest cooldown is both set and tested against
// this value.
qint64 nowMs()
{
    return AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
}

// Once per process: without a keyring every secret lives for this session only, so each start makes a new
// device guest. Never falls back to storing anything in the clear.
void noteMemoryOnlyStore()
{
    SessionSlots &sessionSlots = SessionSlots::scoped();
    if (sessionSlots.memoryOnlyNoted || AppScope::instance().secureStore().backend() != SecureStore::Backend::Memory)
        return;
    sessionSlots.memoryOnlyNoted = true;
    logRaw(QStringLiteral("[SessionManager] no keyring: the device guest and tokens last for this session only"));
}

} // namespace

// The answer is checked before anything is written, so one without an access token throws and
// leaves the stored tokens alone. A missing refresh token is passed on as an empty string, a
// missing user_id as no value. `tokens` is a reference and has to outlive the await.
QCoro::Task<QString> persistAuthResponse(TokenStorage &tokens, QJsonObject answer)
{
    const QJsonValue access = answer.value(QLatin1String("access_token"));
    if (!access.isString() || access.toString().isEmpty())
        throw std::runtime_error("auth response has no access_token");
    const QString refresh = answer.value(QLatin1String("refresh_token")).toString();
    const QJsonValue user = answer.value(QLatin1String("user_id"));
    std::optional<QString> userId;
    if (user.isString())
        userId = user.toString();
    auto saving = tokens.saveTokens(access.toString(), refresh, userId);
    co_await saving;
    co_return access.toString();
}

// ---------------------------------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> TokenRefresh::run(HttpClient &http, TokenStorage tokens)
{
    // The storage is captured by value and the client by reference, so the client must live until
    // the run ends. The lambda is mutable because persistAuthResponse takes a non-const
    // TokenStorage.
    auto start = [&http, tokens]() mutable -> QCoro::Task<std::optional<QString>> {
        auto reading = tokens.getRefreshToken();
        const std::optional<QString> refreshToken = co_await reading;
        if (!refreshToken)
            co_return std::nullopt;
        const QJsonObject body{{QStringLiteral("refresh_token"), *refreshToken}};
        std::exception_ptr failure;
        HttpResponse response;
        try {
            auto sending = http.post(QStringLiteral("/auth/refresh"), body, sessionRequest(false));
            response = co_await sending;
        } catch (...) {
            failure = std::current_exception();
        }
        // C++ forbids co_await inside a catch handler, so the exception is kept and dealt with
        // here, where clearing can be awaited. The other request steps below follow the same
        // pattern.
        if (failure) {
            // With 401 the tokens are cleared before the error goes on; with 503, 429 or no
            // response they stay and can be tried again later.
            if (isRefusal(statusOf(failure))) {
                auto clearing = tokens.clear();
                co_await clearing;
            }
            std::rethrow_exception(failure);
        }
        auto storing = persistAuthResponse(tokens, response.data.toObject());
        co_return co_await storing;
    };
    auto running = SessionSlots::scoped().refresh.run(start);
    co_return co_await running;
}

// ---------------------------------------------------------------------------------------------------------------

bool GuestAuth::onCooldown()
{
    // No value means no cooldown. An expired one is not reset, it just stops being later than now.
    const std::optional<qint64> until = SessionSlots::scoped().guestCooldownUntilMs;
    return until && *until > nowMs();
}

// Does not look at the cooldown itself: a caller has to ask onCooldown() first, as
// createDeviceGuest does.
QCoro::Task<QString> GuestAuth::createSession(HttpClient &http, TokenStorage tokens)
{
    auto start = [&http, tokens]() mutable -> QCoro::Task<QString> {
        SessionSlots &sessionSlots = SessionSlots::scoped();
        for (int attempt = 0;; ++attempt) {
            std::exception_ptr failure;
            HttpResponse response;
            try {
                auto sending = http.post(QStringLiteral("/auth/guest"), QJsonValue(QJsonValue::Undefined),
                                         sessionRequest(false));
                response = co_await sending;
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                // Stored outside the try block, so an unusable answer or a failed save leaves the
                // loop at once, without a retry and without a cooldown.
                auto storing = persistAuthResponse(tokens, response.data.toObject());
                const QString token = co_await storing;
                sessionSlots.guestCooldownUntilMs.reset();
                co_return token;
            }
            const int status = statusOf(failure);
            // Only a rate limit is retried. Attempt 0 waits 2 s, attempt 1 waits 5 s, and attempt
            // 2 finds no delay left and falls through to the cooldown.
            if (status == 429 && attempt < int(retryDelays.size())) {
                auto waiting = AppScope::instance().clock().delay(retryDelays[size_t(attempt)]);
                co_await waiting;
                continue;
            }
            // A 429 here means that the retries are used up. The 30 s also cover status 0, a
            // request without a response; a failure outside HTTP (-1) sets no cooldown.
            if (status == 429)
                sessionSlots.guestCooldownUntilMs = nowMs() + 300'000;
            else if (status >= 0)
                sessionSlots.guestCooldownUntilMs = nowMs() + 30'000;
            std::rethrow_exception(failure);
        }
    };
    auto running = SessionSlots::scoped().guest.run(start);
    co_return co_await running;
}

// ---------------------------------------------------------------------------------------------------------------

SessionManager::SessionManager(HttpClient &http, TokenStorage tokens, DeviceCredentialStore credentials)
    : m_http(http), m_tokens(tokens), m_credentials(credentials)
{
}

SessionManager::SessionManager(HttpClient &http)
    : SessionManager(http, TokenStorage(AppSecureStorage::scoped()), DeviceCredentialStore(AppSecureStorage::scoped()))
{
}

// The flag of the caller that starts the run is the one captured; a caller that joins gets the
// result of that run. The client is captured by address and must outlive the run.
QCoro::Task<QString> SessionManager::ensureSession(bool forceRefresh)
{
    // Copies: the shared run may outlive this manager when a later caller joins it.
    auto start = [http = &m_http, tokens = m_tokens, credentials = m_credentials, forceRefresh]() -> QCoro::Task<QString> {
        // This copy lives in the coroutine's own frame, which keeps `this` valid inside runOnce
        // until the run has finished.
        SessionManager manager(*http, tokens, credentials);
        auto running = manager.runOnce(forceRefresh);
        co_return co_await running;
    };
    auto running = SessionSlots::scoped().ensure.run(start);
    co_return co_await running;
}

QCoro::Task<QString> SessionManager::runOnce(bool forceRefresh)
{
    noteMemoryOnlyStore();
    auto reading = m_tokens.getJwt();
    const std::optional<QString> stored = co_await reading;
    // In seconds, the unit in which a JWT states its expiry. A forced refresh skips only this
    // shortcut and then takes the same steps.
    const qint64 nowSecs = AppScope::instance().clock().nowUtc().toSecsSinceEpoch();
    if (!forceRefresh && stored && !isJwtExpired(*stored, nowSecs))
        co_return *stored;

    // 1. The refresh token.
    auto refreshRead = m_tokens.getRefreshToken();
    const std::optional<QString> refreshToken = co_await refreshRead;
    if (refreshToken) {
        std::exception_ptr failure;
        std::optional<QString> renewed;
        try {
            auto refreshing = TokenRefresh::run(m_http, m_tokens);
            renewed = co_await refreshing;
        } catch (...) {
            failure = std::current_exception();
        }
        // The run can also end with neither a token nor a failure, when the refresh token is gone
        // by the time it reads it again; that case goes on to the device credential as well.
        if (renewed)
            co_return *renewed;
        // A refusal has cleared the stored tokens: on to the device credential in this same run.
        if (failure && !isRefusal(statusOf(failure)))
            throw TransientAuthError(describe(failure));
    }

    // 2. The device credential.
    auto credentialRead = m_credentials.read();
    const std::optional<DeviceCredential> active = co_await credentialRead;
    if (active) {
        std::exception_ptr failure;
        std::optional<QString> token;
        try {
            auto sending = m_http.post(QStringLiteral("/auth/login"), credentialBody(*active), sessionRequest(false));
            const HttpResponse response = co_await sending;
            auto storing = persistAuthResponse(m_tokens, response.data.toObject());
            token = co_await storing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (token)
            co_return *token;
        const int status = statusOf(failure);
        // Narrower than isRefusal, because removing the credential gives up the device login to
        // that account. A 403 or 404, like 429, 5xx or no response, therefore ends as
        // TransientAuthError and keeps it.
        if (status != 400 && status != 401 && status != 422)
            throw TransientAuthError(describe(failure));
        logRaw(QStringLiteral("[SessionManager] device credential rejected (%1)").arg(status));
        auto removing = m_credentials.remove();
        co_await removing;
    }

    // 3. A new device guest, else an anonymous one.
    auto creating = createDeviceGuest();
    co_return co_await creating;
}

// Registers a pending credential as a new guest and makes it the active one only when the service
// has accepted it. On a rejection it gives the credential up and takes an anonymous guest instead.
QCoro::Task<QString> SessionManager::createDeviceGuest()
{
    auto obtaining = m_credentials.obtainPending();
    const DeviceCredential pending = co_await obtaining;
    std::exception_ptr failure;
    std::optional<QString> token;
    try {
        auto sending = m_http.post(QStringLiteral("/auth/guest/device"), credentialBody(pending), sessionRequest(true));
        const HttpResponse response = co_await sending;
        auto storing = persistAuthResponse(m_tokens, response.data.toObject());
        token = co_await storing;
        // Activated after the tokens are stored, so a credential does not become active for a
        // guest whose answer could not be used.
        auto activating = m_credentials.activate();
        co_await activating;
    } catch (...) {
        failure = std::current_exception();
    }
    // The token counts only if activation succeeded too. Past this point `failure` is set, which
    // statusOf needs, since rethrowing a null exception_ptr is undefined.
    if (token && !failure)
        co_return *token;
    const int status = statusOf(failure);
    // These statuses reject the pending credential itself, 409 included, so it is removed below.
    // Any other failure leaves it in place and asks for no anonymous guest.
    if (status != 400 && status != 409 && status != 422)
        throw TransientAuthError(describe(failure));
    logRaw(QStringLiteral("[SessionManager] /auth/guest/device rejected (%1) — falling back to an anonymous guest")
               .arg(status));
    auto removing = m_credentials.remove();
    co_await removing;
    // Tested after the removal and before the request, so that repeated calls do not reach
    // /auth/guest while the cooldown runs.
    if (GuestAuth::onCooldown())
        throw TransientAuthError(QStringLiteral("guest creation on cooldown"));
    std::exception_ptr guestFailure;
    QString guestToken;
    try {
        auto guest = GuestAuth::createSession(m_http, m_tokens);
        guestToken = co_await guest;
    } catch (...) {
        guestFailure = std::current_exception();
    }
    if (guestFailure)
        throw TransientAuthError(describe(guestFailure));
    co_return guestToken;
}

// ---------------------------------------------------------------------------------------------------------------

std::optional<QDateTime> SharedPrefsAdoptBackoffStore::lastTransientFailure()
{
    // An unreadable preference counts as no earlier failure, so the adoption goes ahead. Local
    // time changes only the display: msecsTo compares instants.
    try {
        const std::optional<qint64> ms = m_prefs.getInt(kKey);
        if (!ms)
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
    } catch (...) {
        return std::nullopt;
    }
}

void SharedPrefsAdoptBackoffStore::setLastTransientFailure(std::optional<QDateTime> time)
{
    try {
        if (time)
            m_prefs.setInt(kKey, time->toMSecsSinceEpoch());
        else
            m_prefs.remove(kKey);
    } catch (...) {
    }
}

GuestAdoptService::GuestAdoptService(HttpClient &http, TokenStorage tokens, DeviceCredentialStore credentials,
                                     std::shared_ptr<AdoptBackoffStore> backoff)
    : m_http(http), m_tokens(tokens), m_credentials(credentials), m_backoff(std::move(backoff))
{
}

QCoro::Task<> GuestAdoptService::run()
{
    SessionSlots &sessionSlots = SessionSlots::scoped();
    if (sessionSlots.adoptionRan)
        co_return;
    // Set before the first await, so a second call made while the attempt is suspended returns at
    // once. It is not reset after a failure; the next try comes with the next process.
    sessionSlots.adoptionRan = true;
    std::exception_ptr failure;
    try {
        auto trying = attempt();
        co_await trying;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logRaw(QStringLiteral("[GuestAdopt] failed: ") + describe(failure));
}

// Goes ahead only without an active credential, with a stored token that marks an anonymous guest,
// and with no temporary failure in the past hour.
QCoro::Task<> GuestAdoptService::attempt()
{
    auto activeRead = m_credentials.read();
    const std::optional<DeviceCredential> active = co_await activeRead;
    if (active)
        co_return;
    auto tokenRead = m_tokens.getJwt();
    const std::optional<QString> token = co_await tokenRead;
    if (!token)
        co_return;
    // The claim must be the JSON value true; a missing claim or the text "true" ends the attempt.
    const std::optional<QJsonObject> claims = jwtClaims(*token);
    if (!claims || claims->value(QLatin1String("is_anonymous")) != QJsonValue(true))
        co_return;
    const QDateTime now = AppScope::instance().clock().nowUtc();
    // The pause is one hour: a failure 40 minutes ago gives 2,400,000 ms, below 3,600,000, and the
    // attempt ends before a pending credential is obtained.
    if (const std::optional<QDateTime> last = m_backoff->lastTransientFailure();
        last && last->msecsTo(now) < 3600'000)
        co_return;
    auto obtaining = m_credentials.obtainPending();
    const DeviceCredential pending = co_await obtaining;
    RequestOptions options;
    // The token examined above is sent explicitly, so the credential is attached to that very
    // guest. createDeviceGuest posts to the same path with the noAuth flag to get a new one.
    options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    std::exception_ptr failure;
    HttpResponse response;
    try {
        auto sending = m_http.post(QStringLiteral("/auth/guest/device"), credentialBody(pending), options);
        response = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    // The answer is read for its user_id alone; the stored tokens stay as they are.
    if (!failure) {
        auto activating = m_credentials.activate();
        co_await activating;
        m_backoff->setLastTransientFailure(std::nullopt);
        logRaw(QStringLiteral("[GuestAdopt] adopted guest ")
               + response.data.toObject().value(QLatin1String("user_id")).toString());
        co_return;
    }
    const int status = statusOf(failure);
    // Not an HTTP failure: passed on to run(), which logs it. No backoff is recorded.
    if (status < 0)
        std::rethrow_exception(failure);
    // The service refuses this credential for good, so it is dropped; waiting would not help and
    // no backoff is set.
    if (status == 409) {
        auto removing = m_credentials.remove();
        co_await removing;
        co_return;
    }
    if (status == 401)
        co_return;
    // Only temporary failures start the one-hour pause. Others, such as 400 or 422, are just
    // logged and may be tried again at the next start.
    if (status == 0 || status == 429 || status >= 500)
        m_backoff->setLastTransientFailure(now);
    logRaw(QStringLiteral("[GuestAdopt] deferred (status=%1)").arg(status == 0 ? QStringLiteral("null") : QString::number(status)));
}

QCoro::Task<std::optional<QString>> AccountSessionBridge::ensureSession(HttpClient &client)
{
    SessionManager manager(client);
    // Forced, because a renewal is asked for when the stored token is no longer good enough, even
    // if its expiry has not passed. The local manager may go away: the shared run works on copies.
    auto running = manager.ensureSession(true);
    co_return co_await running;
}
