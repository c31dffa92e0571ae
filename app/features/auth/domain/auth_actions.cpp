/*
 * Turns account failures into display text and supplies the base account operations used while no
 * real service is installed. Those operations ignore their arguments and finish without
 * suspending, so the screen gets its answer through the same await as with a real service. An
 * override installed in AppScope replaces them behind instance().
 */
#include "features/auth/domain/auth_actions.h"

#include "core/state/app_scope.h"
#include "l10n/gen/keys/auth.h"
#include "l10n/gen/keys/common.h"

QString authErrorMessage(AuthFailureCode code)
{
    switch (code) {
    case AuthFailureCode::invalidCredentials: return L10n::authErrorInvalidCredentials();
    case AuthFailureCode::emailNotConfirmed: return L10n::authErrorEmailNotConfirmed();
    case AuthFailureCode::emailInUse: return L10n::authErrorEmailInUse();
    case AuthFailureCode::weakPassword: return L10n::authErrorWeakPassword();
    case AuthFailureCode::invalidEmailFormat: return L10n::authErrorInvalidEmailFormat();
    case AuthFailureCode::signupDisabled: return L10n::authErrorSignupDisabled();
    case AuthFailureCode::rateLimited: return L10n::authErrorRateLimited();
    case AuthFailureCode::samePassword: return L10n::authErrorSamePassword();
    case AuthFailureCode::expiredResetLink: return L10n::authErrorExpiredResetLink();
    case AuthFailureCode::invalidEmailCode: return L10n::authErrorInvalidEmailCode();
    case AuthFailureCode::emailConfirmationRequired: return L10n::authErrorEmailConfirmationRequired();
    case AuthFailureCode::noSession: return L10n::authErrorNoSession();
    case AuthFailureCode::networkTimeout: return L10n::authErrorNetworkTimeout();
    case AuthFailureCode::serviceUnavailable: return L10n::authErrorServiceUnavailable();
    // Leaves the switch for the generic text below, as does a value outside the enumeration. With
    // no default label, compilers can warn when a new code lacks a case.
    case AuthFailureCode::unknown: break;
    }
    return L10n::commonError();
}

QString authOrGenericErrorMessage(const AuthError &error)
{
    // The code wins over the text: an error holding both shows only the code's message, and text
    // is read only when code is empty.
    if (error.code)
        return authErrorMessage(*error.code);
    return L10n::commonErrorWithDetail(error.text);
}

AuthActions &AuthActions::instance()
{
    return AppScope::instance().get<AuthActions>();
}

std::unique_ptr<AuthActions> AuthActions::create(AppScope &)
{
    // std::make_unique cannot reach the protected constructor; this static member can.
    return std::unique_ptr<AuthActions>(new AuthActions());
}

namespace {
std::optional<AuthError> unavailable()
{
    return AuthError::failure(AuthFailureCode::serviceUnavailable);
}
} // namespace

QCoro::Task<std::optional<AuthError>> AuthActions::signIn(QString, QString)
{
    co_return unavailable();
}

QCoro::Task<AuthActions::RegisterOutcome> AuthActions::registerAccount(QString, QString, Progress)
{
    // Zero coins go with the error, since no account was created to receive any.
    co_return RegisterOutcome{unavailable(), 0};
}

QCoro::Task<std::optional<AuthError>> AuthActions::sendMagicLink(QString)
{
    co_return unavailable();
}

QCoro::Task<> AuthActions::refreshLibrary()
{
    // The return type carries no error, so a guest's refresh simply completes; an override reports
    // failure by throwing.
    co_return;
}

QCoro::Task<std::optional<AuthError>> AuthActions::sendPasswordReset(QString)
{
    co_return unavailable();
}

QCoro::Task<std::optional<AuthError>> AuthActions::signInWithEmailCode(QString, QString)
{
    co_return unavailable();
}

QCoro::Task<std::optional<AuthError>> AuthActions::signOut()
{
    co_return unavailable();
}

QCoro::Task<std::optional<AuthError>> AuthActions::deleteAccount()
{
    co_return unavailable();
}
