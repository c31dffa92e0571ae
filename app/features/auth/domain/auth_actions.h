#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppScope;

// The failures the account service recognises; the text shown for one is chosen by its code alone.
enum class AuthFailureCode {
    invalidCredentials,
    emailNotConfirmed,
    emailInUse,
    weakPassword,
    invalidEmailFormat,
    signupDisabled,
    rateLimited,
    samePassword,
    expiredResetLink,
    invalidEmailCode,
    emailConfirmationRequired,
    noSession,
    networkTimeout,
    serviceUnavailable,
    unknown,
};

// The failure of one account operation: a recognised failure (its code) or any other error (its text form).
// A recognised failure's own message from the service is never shown, so it is not kept.
struct AuthError {
    std::optional<AuthFailureCode> code;
    QString text;

    static AuthError failure(AuthFailureCode c) { return AuthError{c, {}}; }
    static AuthError other(const QString &t) { return AuthError{std::nullopt, t}; }
    bool operator==(const AuthError &) const = default;
};

// The text of a recognised failure, in the language in force.
QString authErrorMessage(AuthFailureCode code);
// The text for any failure: a recognised one by its code, anything else "Error: " and its text.
QString authOrGenericErrorMessage(const AuthError &error);

// The account operations the account screen starts. Passwords and e-mail codes are only passed through to the
// service: nothing here logs, stores or keeps them after the call. Each operation answers the failure it met,
// or none on success. The accounts area installs the real service with AppScope::set; until then there is no
// account service: every request answers `serviceUnavailable` and the device stays a guest.
class AuthActions : public QObject
{
    Q_OBJECT
public:
    static AuthActions &instance();
    static std::unique_ptr<AuthActions> create(AppScope &);
    ~AuthActions() override = default;

    // Reports (done, total) while a new account's library is uploaded.
    using Progress = std::function<void(int done, int total)>;
    struct RegisterOutcome {
        std::optional<AuthError> error;
        // Welcome coins granted to the new account.
        int coins = 0;
    };

    // False while no account service is installed: the device is a guest that cannot sign in.
    virtual bool serviceInstalled() const { return false; }
    // Why the account state could not be built, none while it is known or loading; `transient` when the service
    // could not be reached while setting up the guest session.
    virtual std::optional<AuthError> loadError() const { return std::nullopt; }
    virtual bool loadErrorTransient() const { return false; }
    // Builds the account state again.
    virtual void reload() {}

    virtual QCoro::Task<std::optional<AuthError>> signIn(QString email, QString password);
    virtual QCoro::Task<RegisterOutcome> registerAccount(QString email, QString password, Progress progress);
    virtual QCoro::Task<std::optional<AuthError>> sendMagicLink(QString email);
    virtual QCoro::Task<std::optional<AuthError>> sendPasswordReset(QString email);
    virtual QCoro::Task<std::optional<AuthError>> signInWithEmailCode(QString code, QString email);
    virtual QCoro::Task<std::optional<AuthError>> signOut();
    virtual QCoro::Task<std::optional<AuthError>> deleteAccount();
    // The library's refresh: a signed-in account's full library pull, then the push of what is pending; nothing
    // for a guest (and while no account service is installed). Failures reach the caller.
    virtual QCoro::Task<> refreshLibrary();

signals:
    // The load error or the installed service changed.
    void changed();

protected:
    AuthActions() = default;
};
