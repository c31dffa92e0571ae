#pragma once

#include "features/auth/data/auth_service.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/auth_actions.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class HttpClient;

// What the account operations do around the identity change: the follow-ups that bring a guest's library and
// wallet into the account, and the clean-up of an account's local traces. Areas that arrive later fill their
// own; an empty entry does nothing.
struct AccountFollowUps {
    using Step = std::function<QCoro::Task<>()>;
    std::function<QCoro::Task<QStringList>()> localNovelKeys;
    Step pullFull;
    Step pushBatch;
    Step walletMigrateOnAuth;
    // Started, not awaited.
    std::function<void()> firstLoginBonus;
    // The coins the sign-up bonus granted (0 for none).
    std::function<QCoro::Task<int>()> signupBonus;
    // Clean-up of sign-out and deletion.
    Step flushCrossDevice;
    Step walletResetLocal;
    Step resetSyncState;
    std::function<QCoro::Task<>(QString userId, bool deleted)> forgetCrossDevice;
    Step socialClear;
    Step communityClear;

    // The novels table's keys, the library sync's pull, push and reset, the cross-device flush and forgetting;
    // the rest empty.
    static AccountFollowUps defaults();
};

// The account state of the whole application: restores the identity at start, follows the hosted client's
// sign-ins, runs the account operations and publishes every account value to AccountStateSource. A loading
// or failed state keeps the last account value, which readers go on seeing.
class AuthNotifier : public AuthActions
{
    Q_OBJECT
public:
    enum class Status { loading, data, error };
    // How long explicit sign-ins wait for their follow-ups before they report success anyway.
    static constexpr std::chrono::seconds kFollowUpBudget{20};

    AuthNotifier(AuthService::HostedAccess hosted, std::function<HttpClient &()> http, AccountFollowUps followUps);
    ~AuthNotifier() override;
    // The follow-ups of areas made after the accounts (the wallet's migration, bonuses and reset).
    AccountFollowUps &followUps() { return m_followUps; }

    Status status() const { return m_status; }
    // The last account value (also while loading or failed).
    std::optional<AppAuthState> value() const { return m_value; }
    std::exception_ptr error() const { return m_error; }
    // False only for a known value that is a signed-in account.
    bool isGuest() const { return !m_value || m_value->isGuest; }

    // Restores the identity (run at first use and by reload()).
    QCoro::Task<> build();

    bool serviceInstalled() const override { return true; }
    std::optional<AuthError> loadError() const override;
    bool loadErrorTransient() const override;
    void reload() override;

    QCoro::Task<std::optional<AuthError>> signIn(QString email, QString password) override;
    QCoro::Task<RegisterOutcome> registerAccount(QString email, QString password, Progress progress) override;
    QCoro::Task<std::optional<AuthError>> sendMagicLink(QString email) override;
    QCoro::Task<std::optional<AuthError>> sendPasswordReset(QString email) override;
    QCoro::Task<std::optional<AuthError>> signInWithEmailCode(QString code, QString email) override;
    QCoro::Task<std::optional<AuthError>> signOut() override;
    QCoro::Task<std::optional<AuthError>> deleteAccount() override;
    // Fails with the failure of the update; the state is unchanged then.
    QCoro::Task<> updatePassword(QString newPassword);
    QCoro::Task<> refreshLibrary() override;

    // The e-mail of a hosted session that replaced the restored state (empty when it has none); the root shows
    // the sign-in notice for it and clears it.
    std::optional<QString> magicLinkSignInSuccess() const { return m_magicLinkSuccess; }
    void clearMagicLinkSignInSuccess();

    // True while a state is published whose operation runs the library pull and push itself (the restore of a
    // signed-in account, the sign-ins): listeners that would start their own library sync for the change leave
    // it to that operation.
    bool librarySyncFollows() const { return m_librarySyncFollows; }

    // The error's text for a failure (AuthFailure by its code, anything else "Error: " and its text).
    static AuthError toAuthError(std::exception_ptr error);

signals:
    void stateChanged();
    void magicLinkSignInSuccessChanged();
    // The hosted client reported a returning password-recovery link.
    void passwordRecovery();

private:
    void setLoading();
    enum class LibrarySync { elsewhere, follows };
    void setData(const AppAuthState &state, LibrarySync library = LibrarySync::elsewhere);
    void setError(std::exception_ptr error);
    void subscribeHosted();
    void onHostedEvent(const QString &event);
    QCoro::Task<> handleExternalSignIn(SupabaseSession session);
    void startPostSignInSync(const QString &email);
    void startColdStartSync();
    void recordSignIn(const AppAuthState &state, const QString &event, const QString &method);
    // Follow-ups
    QCoro::Task<> uploadLocalLibrary(Progress progress);
    QCoro::Task<> runStep(const AccountFollowUps::Step &step);
    QCoro::Task<> runWithinBudget(QCoro::Task<> followUps);
    enum class Explicit { signIn, registerAccount };
    QCoro::Task<std::optional<AuthError>> explicitSignIn(Explicit kind, QString email, QString password,
                                                         Progress progress, int *coins);
    QCoro::Task<> cleanUp(QString userId, bool deleted);
    QCoro::Task<std::optional<AuthError>> endAccount(bool deleted);

    AuthService makeService() const;

    AuthService::HostedAccess m_hosted;
    std::function<HttpClient &()> m_http;
    AccountFollowUps m_followUps;
    Status m_status = Status::loading;
    std::optional<AppAuthState> m_value;
    std::exception_ptr m_error;
    bool m_explicitSignIn = false;
    bool m_librarySyncFollows = false;
    quint64 m_generation = 0;
    QMetaObject::Connection m_hostedConnection;
    std::optional<QString> m_magicLinkSuccess;
};

// The installed account notifier, or nullptr while none is installed.
AuthNotifier *authProvider();

// "a***@example.com": e-mail addresses are never logged whole.
QString emailForLog(const QString &email);
