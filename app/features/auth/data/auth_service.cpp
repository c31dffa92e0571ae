/*
 * Runs the account operations against the hosted sign-in client and answers an AppAuthState for
 * whoever the installation now belongs to. Hosted calls made through hostedCall share one time
 * limit, and their SupabaseAuthError is turned by rules() into an AuthFailure that fits the
 * operation. A session that comes back is first written to the token storage and then turned into
 * a state, so the state is not answered before its tokens are stored. Where no hosted session is
 * left, resumeDeviceGuest takes over and builds a guest state from the device's own token. The
 * token storage is the state these paths share.
 */
#include "features/auth/data/auth_service.h"

#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/network/supabase_service.h"
#include "features/auth/data/session_manager.h"
#include "features/auth/domain/time_limit.h"
#include "shared/utils/text_utils.h"

#include <QUrl>

#include <algorithm>

// The enum's integer value is the index into the name list, so the list has to keep the enum's
// order and length. A code added to the enum needs its name at the same position; without it the
// later names shift or the index runs past the end.
QString toString(AuthFailureCode code)
{
    static const char *const names[] = {"invalidCredentials", "emailNotConfirmed", "emailInUse", "weakPassword",
                                        "invalidEmailFormat", "signupDisabled", "rateLimited", "samePassword",
                                        "expiredResetLink", "invalidEmailCode", "emailConfirmationRequired",
                                        "noSession", "networkTimeout", "serviceUnavailable", "unknown"};
    return QStringLiteral("AuthFailureCode.") + QString::fromLatin1(names[int(code)]);
}

// The leading :: is needed because this member hides the free toString(AuthFailureCode) inside the
// class.
QString AuthFailure::toString() const
{
    return QStringLiteral("AuthFailure(") + ::toString(m_code) + QStringLiteral(", ") + m_message + QLatin1Char(')');
}

namespace AuthErrorMapping {
namespace {

const QString kInvalidEmail = QStringLiteral("That email address doesn't look right — double-check the format.");
const QString kSignupDisabled = QStringLiteral("New sign-ups are temporarily disabled. Please try again later.");
const QString kWeakPassword =
    QStringLiteral("Password is too weak. Use at least 6 characters with a mix of letters and numbers.");

// The rules' view of one failure. The comparisons below are case-sensitive, so map() fills both
// fields in lower case and the patterns passed in must be lower case too.
struct Failure {
    const std::optional<QString> code;
    const QString text;
    // Matches the whole code. A missing code equals none of the values, so such a failure can only
    // be recognised by its text.
    bool codeIs(std::initializer_list<const char *> values) const
    {
        for (const char *v : values)
            if (code == QLatin1String(v))
                return true;
        return false;
    }
    // Matches a part of the code: "rate_limit" finds "over_email_send_rate_limit" as well. A
    // missing code matches nothing.
    bool codeHas(std::initializer_list<const char *> values) const
    {
        for (const char *v : values)
            if (code && code->contains(QLatin1String(v)))
                return true;
        return false;
    }
    bool textHas(std::initializer_list<const char *> values) const
    {
        for (const char *v : values)
            if (text.contains(QLatin1String(v)))
                return true;
        return false;
    }
    // The emailRate flag adds the looser text "email rate" and is set by the two operations that
    // send mail on request, magicLink and reset. The others pass false and rely on the general
    // patterns.
    bool rateLimited(bool emailRate) const
    {
        return codeHas({"rate_limit"}) || textHas({"rate limit", "too many requests"})
               || (emailRate && textHas({"email rate"}));
    }
    bool invalidEmail() const { return codeIs({"email_address_invalid"}) || textHas({"invalid email"}); }
    bool signupDisabled() const { return codeIs({"signup_disabled"}) || textHas({"signups not allowed"}); }
    bool weakPassword() const { return codeIs({"weak_password"}) || textHas({"weak password"}); }
};

// Picks the first rule of the operation that matches, so the order within a case matters when a
// failure fits two rules. The same failure can mean different things: "weak_password" is known to
// signUp and updatePassword, while signIn has no rule for it. Failures without a rule give
// nullopt.
std::optional<AuthFailure> rules(Operation operation, const Failure &f)
{
    using C = AuthFailureCode;
    switch (operation) {
    case Operation::signIn:
        if (f.codeIs({"invalid_credentials"}) || f.textHas({"invalid login", "invalid credentials"}))
            return AuthFailure(C::invalidCredentials, QStringLiteral("Incorrect email or password. Please try again."));
        if (f.codeIs({"email_not_confirmed"}) || f.textHas({"not confirmed"}))
            return AuthFailure(C::emailNotConfirmed,
                               QStringLiteral("Please confirm your email first — check your inbox for the link."));
        if (f.rateLimited(false))
            return AuthFailure(C::rateLimited,
                               QStringLiteral("Too many sign-in attempts. Please wait a moment and try again."));
        break;
    case Operation::signUp:
        if (f.codeIs({"user_already_exists", "email_exists"})
            || f.textHas({"already registered", "already in use", "already exists"}))
            return AuthFailure(C::emailInUse,
                               QStringLiteral("An account with this email already exists. Try signing in instead."));
        if (f.weakPassword())
            return AuthFailure(C::weakPassword, kWeakPassword);
        // The code validation_failed does not name the field, so it counts as a bad address only
        // when the text mentions "email". With another text it falls through to the rules below.
        if ((f.codeIs({"validation_failed"}) && f.textHas({"email"})) || f.invalidEmail())
            return AuthFailure(C::invalidEmailFormat, kInvalidEmail);
        if (f.signupDisabled())
            return AuthFailure(C::signupDisabled, kSignupDisabled);
        if (f.rateLimited(false))
            return AuthFailure(C::rateLimited, QStringLiteral("Too many attempts. Please wait a moment and try again."));
        break;
    case Operation::magicLink:
        if (f.invalidEmail())
            return AuthFailure(C::invalidEmailFormat, kInvalidEmail);
        if (f.signupDisabled())
            return AuthFailure(C::signupDisabled, kSignupDisabled);
        if (f.rateLimited(true))
            return AuthFailure(C::rateLimited,
                               QStringLiteral("Too many sign-in attempts. Please wait a few minutes and try again."));
        break;
    case Operation::reset:
        if (f.invalidEmail())
            return AuthFailure(C::invalidEmailFormat, kInvalidEmail);
        if (f.rateLimited(true))
            return AuthFailure(C::rateLimited,
                               QStringLiteral("Too many reset requests. Please wait a few minutes and try again."));
        break;
    case Operation::emailCode:
        // Has to come before the next rule, whose text patterns are broad: a rate limit message
        // that also contains "token" or "invalid" would otherwise be reported as a wrong code.
        if (f.rateLimited(false))
            return AuthFailure(C::rateLimited,
                               QStringLiteral("Too many sign-in attempts. Please wait a few minutes and try again."));
        if (f.codeIs({"otp_expired", "otp_disabled"}) || f.textHas({"expired", "invalid", "token"}))
            return AuthFailure(
                C::invalidEmailCode,
                QStringLiteral("That code is wrong or has expired. Check the latest email or send a new one."));
        break;
    case Operation::updatePassword:
        if (f.weakPassword())
            return AuthFailure(C::weakPassword, kWeakPassword);
        if (f.codeIs({"same_password"}) || f.textHas({"same as the existing"}))
            return AuthFailure(C::samePassword, QStringLiteral("New password must be different from the previous one."));
        // Changing the password needs a session, so a message about the session or an expired
        // token is told to the user as a lapsed reset link.
        if (f.textHas({"session"}) || f.codeHas({"invalid_token", "expired"}))
            return AuthFailure(C::expiredResetLink, QStringLiteral("Reset link has expired. Please request a new one."));
        break;
    }
    return std::nullopt;
}

} // namespace

// Lower-cases copies for matching and keeps the original message for the unknown case. For
// example, the code "Invalid_Credentials" during signIn becomes invalidCredentials, while the same
// code during signUp matches no rule by itself and ends as unknown with the client's own text.
AuthFailure map(Operation operation, const std::optional<QString> &code, const QString &message)
{
    const Failure failure{code ? std::optional<QString>(code->toLower()) : std::nullopt, message.toLower()};
    if (std::optional<AuthFailure> mapped = rules(operation, failure))
        return *mapped;
    return AuthFailure(AuthFailureCode::unknown, message);
}

} // namespace AuthErrorMapping

namespace {

using Operation = AuthErrorMapping::Operation;

// Has a text for each Operation value; the empty string at the end is reached only by a value
// outside the enum. A new operation needs a line here and a case in rules().
QString timeoutMessage(Operation operation)
{
    switch (operation) {
    case Operation::signIn: return QStringLiteral("Sign-in timed out. Check your connection and try again.");
    case Operation::signUp: return QStringLiteral("Sign-up timed out. Check your connection and try again.");
    case Operation::magicLink: return QStringLiteral("Sending link timed out. Check your connection and try again.");
    case Operation::reset: return QStringLiteral("Request timed out. Check your connection and try again.");
    case Operation::emailCode:
        return QStringLiteral("Verifying the code timed out. Check your connection and try again.");
    case Operation::updatePassword:
        return QStringLiteral("Updating password timed out. Check your connection and try again.");
    }
    return {};
}

// A hosted call within its 15 s, its failures mapped by the operation's table.
template <class T>
QCoro::Task<T> hostedCall(QCoro::Task<T> call, Operation operation)
{
    // Stays empty when the time limit passes first, which is how a timeout is told from an answer.
    // For updatePassword T is itself an optional: the outer one empty means no answer in time, the
    // inner one empty means an answer without a user.
    std::optional<T> value;
    try {
        auto racing = TimeLimit::within<T>(std::move(call), AuthService::kHostedLimit);
        value = co_await racing;
    } catch (const SupabaseAuthError &error) {
        // Only the hosted client's own error is translated. Other exceptions leave hostedCall
        // unchanged, so callers can meet types other than AuthFailure.
        throw AuthErrorMapping::map(operation, error.code(), error.message());
    }
    if (!value)
        throw AuthFailure(AuthFailureCode::networkTimeout, timeoutMessage(operation));
    co_return std::move(*value);
}

// Gives a task without a result the value true, because hostedCall needs a type to hold in its
// optional. An exception of the inner call passes through and is still mapped there.
QCoro::Task<bool> ended(QCoro::Task<> call)
{
    co_await call;
    co_return true;
}

const QString kNoSession = QStringLiteral("Sign-in failed: no session returned.");

} // namespace

AuthService::AuthService(TokenStorage tokens, HttpClient &http, DeviceCredentialStore credentials, HostedAccess hosted)
    : m_tokens(tokens), m_http(http), m_credentials(credentials), m_hosted(std::move(hosted))
{
}

// Treats an empty access function and one that answers nullptr alike. The callers are coroutines,
// so the AuthFailure thrown here reaches their caller when the returned task is awaited, not at
// the call itself.
SupabaseAuth &AuthService::requireHosted()
{
    if (SupabaseAuth *auth = m_hosted ? m_hosted() : nullptr)
        return *auth;
    throw AuthFailure(AuthFailureCode::serviceUnavailable,
                      QStringLiteral("Account services are unavailable in this build. Please update the app or contact support."));
}

// Accepts the role "admin" in any letter case, or is_admin as the JSON boolean true. The string
// "true" or the number 1 does not count, and missing fields give false.
bool AuthService::isAdminUser(const QJsonObject &appMetadata)
{
    const QJsonValue role = appMetadata.value(QLatin1String("role"));
    if (role.isString() && role.toString().compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0)
        return true;
    return appMetadata.value(QLatin1String("is_admin")) == QJsonValue(true);
}

// Empty or unreadable text gives an invalid QDateTime instead of an error, so a bad date does not
// stop a sign-in. Valid times are converted: "2024-05-01T10:00:00+02:00" becomes 08:00 UTC.
QDateTime AuthService::accountCreatedAt(const QString &text)
{
    if (text.isEmpty())
        return {};
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    return parsed.isValid() ? parsed.toUTC() : QDateTime();
}

// Only converts; it stores nothing. Callers save the session first, and signIn and registerAccount
// then overwrite some of the fields with better-known values.
AppAuthState AuthService::stateOfSession(const SupabaseSession &session)
{
    AppAuthState state;
    state.loaded = true;
    state.isGuest = false;
    state.isAdmin = isAdminUser(session.appMetadata);
    state.userId = session.userId;
    state.email = session.email;
    state.jwt = session.accessToken;
    state.accountCreatedAt = accountCreatedAt(session.userCreatedAt);
    return state;
}

// Takes the session by reference across a suspension, so the caller must keep it alive until the
// task has finished. The callers here do so by holding it in their own coroutine frame and
// awaiting at once.
QCoro::Task<> AuthService::saveSession(const SupabaseSession &session)
{
    auto saving = m_tokens.saveTokens(session.accessToken, session.refreshToken, session.userId);
    co_await saving;
}

// Builds the guest's state around a token without asking the service. The stored user id is
// preferred; the token is opened only when there is none.
QCoro::Task<AppAuthState> AuthService::guestState(QString token)
{
    auto reading = m_tokens.getUserId();
    std::optional<QString> userId = co_await reading;
    if (!userId) {
        // The claim "sub" is used only when it is a non-empty string. A token that cannot be read,
        // or has no such claim, leaves the user id empty and the guest state is still answered.
        const std::optional<QJsonObject> claims = jwtClaims(token);
        const QJsonValue sub = claims ? claims->value(QLatin1String("sub")) : QJsonValue();
        if (sub.isString() && !sub.toString().isEmpty())
            userId = sub.toString();
    }
    AppAuthState state;
    state.loaded = true;
    state.isGuest = true;
    state.userId = userId.value_or(QString());
    state.jwt = token;
    co_return state;
}

// The session is taken by value so that it lives in this coroutine's frame while saveSession uses
// a reference to it.
QCoro::Task<AppAuthState> AuthService::hydrateFromSession(SupabaseSession session)
{
    auto saving = saveSession(session);
    co_await saving;
    co_return stateOfSession(session);
}

// Lets SessionManager obtain the token and wraps it in a guest state. Failures are not handled
// here: initAuth catches the transient ones, while signOut, deleteAccount and updatePassword pass
// them on to their caller.
QCoro::Task<AppAuthState> AuthService::resumeDeviceGuest()
{
    SessionManager manager(m_http, m_tokens, m_credentials);
    auto ensuring = manager.ensureSession(false);
    const QString token = co_await ensuring;
    auto building = guestState(token);
    co_return co_await building;
}

// Tries the sources in order: a current hosted session, then the device guest, then the token
// already stored. The last step lets the app start as a guest when the service cannot be reached
// for the moment.
QCoro::Task<AppAuthState> AuthService::initAuth()
{
    if (SupabaseAuth *auth = m_hosted ? m_hosted() : nullptr) {
        if (const std::optional<SupabaseSession> session = auth->currentSession()) {
            auto hydrating = hydrateFromSession(*session);
            co_return co_await hydrating;
        }
    }
    // Read before the guest is resumed, because it decides afterwards whether a transient failure
    // can be bridged.
    auto reading = m_tokens.getJwt();
    const std::optional<QString> stored = co_await reading;
    // Carries the error out of the handler, since C++ does not allow co_await inside a catch block
    // and the fallback below has to await.
    std::optional<TransientAuthError> transient;
    try {
        auto resuming = resumeDeviceGuest();
        co_return co_await resuming;
    } catch (const TransientAuthError &error) {
        transient = error;
    }
    logRaw(QStringLiteral("[AuthService] guest session not resumed: ") + transient->toString());
    // Without a stored token there is nothing to fall back on, so the transient failure goes to
    // the caller. Errors of another type have already left the function above.
    if (!stored)
        throw *transient;
    auto building = guestState(*stored);
    co_return co_await building;
}

// Saves the session, then builds the state from it and corrects it with what the answer says about
// the user. An answer without a session is a failure even though the call itself succeeded.
QCoro::Task<AppAuthState> AuthService::signIn(QString email, QString password)
{
    SupabaseAuth &auth = requireHosted();
    auto call = auth.signInWithPassword(email, password);
    auto limited = hostedCall<SupabaseAuthResponse>(std::move(call), Operation::signIn);
    const SupabaseAuthResponse answer = co_await limited;
    if (!answer.session)
        throw AuthFailure(AuthFailureCode::noSession, kNoSession);
    auto saving = saveSession(*answer.session);
    co_await saving;
    AppAuthState state = stateOfSession(*answer.session);
    // An empty user stands in when the answer has none. The admin flag is then false, even if the
    // session's own metadata would say otherwise, and the creation date comes from the session;
    // the email is the one typed in.
    const SupabaseUser user = answer.user.value_or(SupabaseUser{});
    state.isAdmin = answer.user ? isAdminUser(user.appMetadata) : false;
    state.email = email;
    state.accountCreatedAt = accountCreatedAt(answer.user ? user.createdAt : answer.session->userCreatedAt);
    co_return state;
}

// An account that must first be confirmed gets no session, so nothing is stored in that case and
// the outcome is reported as an AuthFailure.
QCoro::Task<AppAuthState> AuthService::registerAccount(QString email, QString password)
{
    SupabaseAuth &auth = requireHosted();
    auto call = auth.signUp(email, password);
    auto limited = hostedCall<SupabaseAuthResponse>(std::move(call), Operation::signUp);
    const SupabaseAuthResponse answer = co_await limited;
    if (!answer.session) {
        // Without a session the user's identities tell the two cases apart: a user with none means
        // the address is already registered, a user with at least one means a new account that
        // waits for confirmation. An answer without a user is also treated as waiting.
        if (answer.user && (!answer.user->identities || answer.user->identities->isEmpty()))
            throw AuthFailure(AuthFailureCode::emailInUse,
                              QStringLiteral("An account with this email already exists. Try signing in instead."));
        throw AuthFailure(AuthFailureCode::emailConfirmationRequired,
                          QStringLiteral("Check your inbox to confirm your email, then sign in."));
    }
    auto saving = saveSession(*answer.session);
    co_await saving;
    AppAuthState state = stateOfSession(*answer.session);
    state.email = email;
    co_return state;
}

// The co_return after the throw makes this function a coroutine, so the error arrives when the
// task is awaited. It is a plain runtime_error without an AuthFailureCode.
QCoro::Task<AppAuthState> AuthService::signInWithApple()
{
    throw std::runtime_error("Apple Sign-In is only available on iOS and macOS.");
    co_return AppAuthState{};
}

// Ends once the request has been accepted; no token is stored and the current identity stays as it
// is.
QCoro::Task<> AuthService::sendMagicLink(QString email)
{
    SupabaseAuth &auth = requireHosted();
    auto call = ended(auth.signInWithOtp(email, kMagicLinkRedirect, true));
    auto limited = hostedCall<bool>(std::move(call), Operation::magicLink);
    co_await limited;
}

QCoro::Task<> AuthService::sendPasswordReset(QString email)
{
    SupabaseAuth &auth = requireHosted();
    auto call = ended(auth.resetPasswordForEmail(email, kResetRedirect));
    auto limited = hostedCall<bool>(std::move(call), Operation::reset);
    co_await limited;
}

// Unlike signIn, the state comes wholly from the session, including the email and the admin flag.
QCoro::Task<AppAuthState> AuthService::verifyEmailCode(QString email, QString code)
{
    SupabaseAuth &auth = requireHosted();
    auto call = auth.verifyOtp(email, code, QStringLiteral("email"));
    auto limited = hostedCall<SupabaseAuthResponse>(std::move(call), Operation::emailCode);
    const SupabaseAuthResponse answer = co_await limited;
    if (!answer.session)
        throw AuthFailure(AuthFailureCode::noSession, kNoSession);
    auto hydrating = hydrateFromSession(*answer.session);
    co_return co_await hydrating;
}

// Changes the password and then settles who is signed in, because the tokens kept here must match
// the hosted client's session after the change.
QCoro::Task<AppAuthState> AuthService::updatePassword(QString newPassword)
{
    SupabaseAuth &auth = requireHosted();
    auto call = auth.updatePassword(newPassword);
    auto limited = hostedCall<std::optional<SupabaseUser>>(std::move(call), Operation::updatePassword);
    const std::optional<SupabaseUser> user = co_await limited;
    if (!user)
        throw AuthFailure(AuthFailureCode::expiredResetLink,
                          QStringLiteral("Password update failed — please request a new reset link."));
    // Asked for only after the change, so the tokens saved are those the client holds now and not
    // those from before.
    const std::optional<SupabaseSession> session = auth.currentSession();
    if (!session) {
        // With the hosted session gone the account's tokens are cleared before the guest is
        // resumed, so the guest does not start from them.
        auto clearing = m_tokens.clear();
        co_await clearing;
        auto resuming = resumeDeviceGuest();
        co_return co_await resuming;
    }
    auto hydrating = hydrateFromSession(*session);
    co_return co_await hydrating;
}

// The steps run from the service towards the device, and the local tokens go last. A plain
// sign-out that fails or times out therefore leaves them in place, and the user can try again.
QCoro::Task<> AuthService::endAccountSession(bool deleted)
{
    // A DELETE that fails throws here, before the hosted session or the stored tokens have been
    // touched.
    if (deleted) {
        auto deleting = m_http.del(QStringLiteral("/auth/account"));
        co_await deleting;
    }
    if (SupabaseAuth *auth = m_hosted ? m_hosted() : nullptr) {
        // Limited like every hosted call: a sign-out that hangs fails after it, and the account stays.
        bool ended = false;
        // The result is true only when the sign-out finished within the limit. After a timeout a
        // plain sign-out throws below, while a deletion goes on to clear the tokens.
        try {
            auto signingOut = TimeLimit::within(auth->signOutLocal(), kHostedLimit);
            ended = co_await signingOut;
        } catch (...) {
            // A deleted account is gone; its hosted session ends with it.
            if (!deleted)
                throw;
        }
        if (!ended && !deleted)
            throw AuthFailure(AuthFailureCode::networkTimeout,
                              QStringLiteral("Signing out timed out. Check your connection and try again."));
    }
    auto clearing = m_tokens.clear();
    co_await clearing;
}

QCoro::Task<AppAuthState> AuthService::signOut()
{
    auto ending = endAccountSession(false);
    co_await ending;
    auto resuming = resumeDeviceGuest();
    co_return co_await resuming;
}

// The guest is resumed only after the account is gone, so a failure thrown at this last step does
// not mean that the deletion failed.
QCoro::Task<AppAuthState> AuthService::deleteAccount()
{
    auto ending = endAccountSession(true);
    co_await ending;
    auto resuming = resumeDeviceGuest();
    co_return co_await resuming;
}

// Uploads in windows that do not overlap: 12 keys run as 0 to 4, 5 to 9 and 10 to 11. An empty
// list does nothing and reports no progress.
QCoro::Task<> AuthService::migrateLocalLibrary(QStringList keys, std::function<void(int done, int total)> onProgress)
{
    const int total = int(keys.size());
    int done = 0;
    for (int start = 0; start < total; start += 5) {
        std::vector<QCoro::Task<>> window;
        for (int i = start; i < std::min(total, start + 5); ++i) {
            // The lambda captures nothing and gets what it needs as parameters, because the lambda
            // object dies at the end of this loop pass while the coroutine may still be suspended.
            // Parameters live in the coroutine's frame; the counter is a reference into the outer
            // frame.
            auto upload = [](HttpClient &http, QString key, int &done, int total,
                             std::function<void(int, int)> onProgress) -> QCoro::Task<> {
                try {
                    // Encoding keeps the key a single path segment: "a/b" is sent as "a%2Fb".
                    auto sending = http.post(QStringLiteral("/library/") + QString::fromLatin1(QUrl::toPercentEncoding(key)));
                    co_await sending;
                } catch (...) {
                    // One novel that does not arrive never stops the others.
                }
                ++done;
                if (onProgress)
                    onProgress(done, total);
            };
            // A QCoro task starts running when it is created, so filling the vector already sets
            // the window's uploads going.
            window.push_back(upload(m_http, keys.at(i), done, total, onProgress));
        }
        // The next window starts only when this one is finished. Awaiting every task also keeps
        // the counter they refer to alive for as long as they need it.
        for (QCoro::Task<> &task : window)
            co_await std::move(task);
    }
}
