/*
 * Keeps the account state and runs the operations that change it: the restore, the sign-ins, the
 * password update, sign-out and deletion. Each builds an AuthService, awaits it, checks that the
 * notifier still exists and publishes the result through setData(), which also feeds
 * AccountStateSource and through it AccountLifecycle. Work on the library, the wallet and other
 * devices is injected as AccountFollowUps, whose steps may be empty. Events of the hosted session
 * arrive on the side: they store tokens and become a sign-in only when no explicit one is running.
 */
#include "features/auth/presentation/auth_notifier.h"

#include "core/analytics/analytics_service.h"
#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/network/supabase_service.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/auth/data/cross_device_sync.h"
#include "features/auth/data/session_manager.h"
#include "features/auth/domain/library_sync.h"
#include "features/auth/domain/post_sign_in_sync.h"
#include "features/auth/domain/time_limit.h"

#include <memory>

// Keeps the first character and everything from the @ on: the name "anna" is logged as "a***". A
// text without an @, or with nothing before it, becomes stars only, and an empty one stays empty.
QString emailForLog(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return email.isEmpty() ? QString() : QStringLiteral("***");
    return email.left(1) + QStringLiteral("***") + email.mid(at);
}

AuthNotifier *authProvider()
{
    // Null when the installed AuthActions is of another type, so callers must check, as
    // ResetPasswordModel::update() does.
    return dynamic_cast<AuthNotifier *>(AppScope::instance().find<AuthActions>());
}

// Sets the library and cross-device steps only. The wallet, bonus, social and community steps are
// not set here; the code that runs them skips empty ones. Each step looks its service up when it
// is called, not when it is built.
AccountFollowUps AccountFollowUps::defaults()
{
    AccountFollowUps followUps;
    followUps.localNovelKeys = []() -> QCoro::Task<QStringList> {
        auto query = DatabaseService::instance().db().select(QStringLiteral("SELECT \"novel_key\" FROM \"novels\""));
        const QList<SqlRow> rows = co_await query;
        QStringList keys;
        for (const SqlRow &row : rows) {
            const SqlValue value = row.value(u"novel_key");
            // A row whose key is not text, a null for instance, is passed over.
            if (const QString *key = std::get_if<QString>(&value))
                keys.append(*key);
        }
        co_return keys;
    };
    followUps.pullFull = []() -> QCoro::Task<> {
        auto pulling = LibrarySyncService::instance().pullFull();
        co_await pulling;
    };
    followUps.pushBatch = []() -> QCoro::Task<> {
        auto pushing = LibrarySyncService::instance().pushBatch();
        co_await pushing;
    };
    followUps.resetSyncState = []() -> QCoro::Task<> {
        auto resetting = LibrarySyncService::instance().resetSyncState();
        co_await resetting;
    };
    followUps.flushCrossDevice = []() -> QCoro::Task<> {
        auto flushing = CrossDeviceSync::instance().flushBeforeSignOut();
        co_await flushing;
    };
    followUps.forgetCrossDevice = [](QString userId, bool deleted) -> QCoro::Task<> {
        // An empty id means that no account is known, which is passed on as none and not as an
        // account with an empty id.
        const std::optional<QString> account = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
        auto forgetting = CrossDeviceSync::instance().forgetAccount(account, deleted);
        co_await forgetting;
    };
    return followUps;
}

// ---------------------------------------------------------------------------------------------------------------

AuthNotifier::AuthNotifier(AuthService::HostedAccess hosted, std::function<HttpClient &()> http,
                           AccountFollowUps followUps)
    : m_hosted(std::move(hosted)), m_http(std::move(http)), m_followUps(std::move(followUps))
{
}

AuthNotifier::~AuthNotifier()
{
    QObject::disconnect(m_hostedConnection);
}

// Built anew for each operation and handed on by value, so follow-ups that outlive the operation
// keep a service of their own.
AuthService AuthNotifier::makeService() const
{
    return AuthService(TokenStorage(AppSecureStorage::scoped()), m_http(),
                       DeviceCredentialStore(AppSecureStorage::scoped()), m_hosted);
}

// Rethrows the error to learn its type. AuthFailure keeps its code, by which the message can be
// chosen; everything else is reduced to text. The pointer must not be null, since rethrowing a
// null one is undefined; callers pass a caught exception.
AuthError AuthNotifier::toAuthError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthFailure &failure) {
        return AuthError::failure(failure.code());
    } catch (const TransientAuthError &transient) {
        return AuthError::other(transient.toString());
    } catch (...) {
        return AuthError::other(describeException(error));
    }
}

std::optional<AuthError> AuthNotifier::loadError() const
{
    if (m_status != Status::error || !m_error)
        return std::nullopt;
    return toAuthError(m_error);
}

// A lasting failure and a passing one differ only in the exception's type, so it is rethrown here
// as well. Nothing escapes, and a status other than error answers false.
bool AuthNotifier::loadErrorTransient() const
{
    if (m_status != Status::error || !m_error)
        return false;
    try {
        std::rethrow_exception(m_error);
    } catch (const TransientAuthError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Leaves m_value alone: while an operation runs, the last published account can still be read, and
// onHostedEvent() compares against it.
void AuthNotifier::setLoading()
{
    m_status = Status::loading;
    m_error = nullptr;
    emit stateChanged();
    emit changed();
}

// Publishes a new account state and clears any earlier error. The own fields are set before
// AccountStateSource is told, so a listener that looks back at the notifier sees the new value.
void AuthNotifier::setData(const AppAuthState &state, LibrarySync library)
{
    m_status = Status::data;
    m_error = nullptr;
    m_value = state;
    m_librarySyncFollows = library == LibrarySync::follows;
    AccountStateSource::instance().setState(state);
    // The flag holds only during setState(). AccountLifecycle::onStateChanged() is called inside
    // it and reads the flag to leave the library out of its catch-up, so that connection has to
    // stay a direct one.
    m_librarySyncFollows = false;
    emit stateChanged();
    emit changed();
}

// Neither m_value nor AccountStateSource changes: a failed operation signs nobody out for the rest
// of the application.
void AuthNotifier::setError(std::exception_ptr error)
{
    m_status = Status::error;
    m_error = error;
    emit stateChanged();
    emit changed();
}

void AuthNotifier::clearMagicLinkSignInSuccess()
{
    if (!m_magicLinkSuccess)
        return;
    m_magicLinkSuccess.reset();
    emit magicLinkSignInSuccessChanged();
}

void AuthNotifier::reload()
{
    build();
}

void AuthNotifier::subscribeHosted()
{
    // build() comes here on every run. One connection is enough, and a hosted backend that was
    // unavailable at the start gets its connection on a later reload.
    if (m_hostedConnection)
        return;
    SupabaseAuth *auth = m_hosted ? m_hosted() : nullptr;
    if (!auth)
        return;
    m_hostedConnection = connect(auth, &SupabaseAuth::authStateChanged, this, &AuthNotifier::onHostedEvent);
}

// Restores the account at start and again on reload(). The result of initAuth() can be replaced by
// a live hosted session; then the state is published and the work that suits a guest or an account
// is started without being awaited.
QCoro::Task<> AuthNotifier::build()
{
    const OwnerGuard self(this);
    // Numbers the runs so that only the newest publishes. If the first run holds 1 and a reload
    // takes 2, the first finds the mismatch after its awaits and drops its result, its failure
    // included.
    const quint64 generation = ++m_generation;
    setLoading();
    // Connected before the restore is awaited, so a session that arrives during it raises its
    // event here.
    subscribeHosted();
    AuthService service = makeService();
    std::exception_ptr failure;
    AppAuthState state;
    try {
        auto restoring = service.initAuth();
        state = co_await restoring;
        // Late check: a hosted session that arrived meanwhile (a link opened at start) wins.
        SupabaseAuth *auth = m_hosted ? m_hosted() : nullptr;
        const std::optional<SupabaseSession> session = auth ? auth->currentSession() : std::nullopt;
        // A session of the restored account changes nothing. It replaces the result only when that
        // is a guest or another user.
        if (session && (state.isGuest || state.userId != session->userId)) {
            logRaw(QStringLiteral("[AuthNotifier] late-check: replacing initAuth result with live session for ")
                   + session->userId);
            auto hydrating = service.hydrateFromSession(*session);
            state = co_await hydrating;
            if (self) {
                // Makes AccountLifecycle show its signed-in notice, as this sign-in came from a
                // link and not from a form.
                self->m_magicLinkSuccess = state.email;
                emit self->magicLinkSignInSuccessChanged();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != self->m_generation)
        co_return;
    if (failure) {
        setError(failure);
        co_return;
    }
    AnalyticsService &analytics = AnalyticsService::instance();
    analytics.setUserId(state.userId.isEmpty() ? std::nullopt : std::optional<QString>(state.userId));
    analytics.setUserProperty(QStringLiteral("auth_state"), state.isGuest ? QStringLiteral("guest") : QStringLiteral("authed"));
    // For an account, startColdStartSync() below exchanges the library, so the lifecycle is told
    // to leave it out. A guest has no such exchange.
    setData(state, state.isGuest ? LibrarySync::elsewhere : LibrarySync::follows);
    if (state.isGuest) {
        auto adopt = std::make_shared<GuestAdoptService>(
            m_http(), TokenStorage(AppSecureStorage::scoped()), DeviceCredentialStore(AppSecureStorage::scoped()),
            std::make_shared<SharedPrefsAdoptBackoffStore>(AppScope::instance().prefs()));
        // Not awaited; the service lives as long as its run.
        [](std::shared_ptr<GuestAdoptService> service) -> QCoro::Task<> {
            auto running = service->run();
            co_await running;
        }(adopt);
    } else {
        startColdStartSync();
    }
}

// Pulls and then pushes the library in the background. A failed pull skips the push; the failure
// is logged and does not touch the published state.
void AuthNotifier::startColdStartSync()
{
    // The lambda captures nothing: its parameter is copied into the coroutine's frame, while
    // captures would be lost with the temporary lambda at the first suspension. The task needs no
    // notifier from here on.
    [](AccountFollowUps followUps) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            if (followUps.pullFull) {
                auto pulling = followUps.pullFull();
                co_await pulling;
            }
            if (followUps.pushBatch) {
                auto pushing = followUps.pushBatch();
                co_await pushing;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            logRaw(QStringLiteral("[AuthNotifier] cold-start library sync failed: ") + describeException(failure));
    }(m_followUps);
}

// Handles each event of the hosted session in up to three ways: a recovery is announced, the
// tokens are stored, and a new sign-in is completed.
void AuthNotifier::onHostedEvent(const QString &event)
{
    SupabaseAuth *auth = m_hosted ? m_hosted() : nullptr;
    const std::optional<SupabaseSession> session = auth ? auth->currentSession() : std::nullopt;
    logRaw(QStringLiteral("[AuthNotifier] onAuthStateChange event=") + event + QStringLiteral(" hasSession=")
           + (session ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" userId=")
           + (session ? session->userId : QStringLiteral("null")));
    // A returning recovery link: the root opens the screen that sets the new password.
    if (event == QLatin1String("PASSWORD_RECOVERY"))
        emit passwordRecovery();
    // The recovery above is announced even without a session; storing tokens and signing in both
    // need one.
    if (!session)
        return;
    // Events that can carry a session without being a new sign-in. An event not listed here counts
    // as one.
    static const QStringList kNoSignIn{QStringLiteral("PASSWORD_RECOVERY"), QStringLiteral("SIGNED_OUT"),
                                       QStringLiteral("INITIAL_SESSION"), QStringLiteral("TOKEN_REFRESHED"),
                                       QStringLiteral("USER_UPDATED")};
    // The event must mean a sign-in, no explicit sign-in may be running, since that one publishes
    // its own result, and the account must not be the current one already. For a user who is
    // already shown, only the tokens are stored; for a guest, the sign-in follows.
    const bool signIn = !kNoSignIn.contains(event) && !m_explicitSignIn
                        && !(m_value && !m_value->isGuest && m_value->userId == session->userId);
    // Every session's tokens become the API's, recovery and renewal included; the sign-in follows the saving.
    [](QPointer<AuthNotifier> self, SupabaseSession session, bool signIn) -> QCoro::Task<> {
        TokenStorage tokens(AppSecureStorage::scoped());
        try {
            auto saving = tokens.saveTokens(session.accessToken, session.refreshToken, session.userId);
            co_await saving;
        } catch (...) {
            logRaw(QStringLiteral("[AuthNotifier] storing the session's tokens failed: ")
                   + describeException(std::current_exception()));
        }
        // Also reached when the saving failed, which was only logged. The notifier may have gone
        // during the saving, hence the weak pointer.
        if (signIn && self) {
            auto handling = self->handleExternalSignIn(session);
            co_await handling;
        }
    }(QPointer<AuthNotifier>(this), *session, signIn);
}

// Completes a sign-in that no form asked for. There is no caller to tell, so a failure is logged
// and the published state stays as it was.
QCoro::Task<> AuthNotifier::handleExternalSignIn(SupabaseSession session)
{
    const OwnerGuard self(this);
    logRaw(QStringLiteral("[AuthNotifier] _handleExternalSignIn for ") + session.userId + QStringLiteral(" (")
           + emailForLog(session.email) + QLatin1Char(')'));
    AuthService service = makeService();
    std::exception_ptr failure;
    AppAuthState state;
    try {
        auto hydrating = service.hydrateFromSession(session);
        state = co_await hydrating;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        logRaw(QStringLiteral("[AuthNotifier] _handleExternalSignIn failed: ") + describeException(failure)
               + QLatin1Char('\n') + thrownStackTrace(failure));
        co_return;
    }
    // Published before the sync starts, and marked because the library step of
    // startPostSignInSync() pulls the library itself.
    setData(state, LibrarySync::follows);
    recordSignIn(state, QStringLiteral("login"), QStringLiteral("magiclink"));
    startPostSignInSync(state.email);
}

void AuthNotifier::recordSignIn(const AppAuthState &state, const QString &event, const QString &method)
{
    AnalyticsService &analytics = AnalyticsService::instance();
    // The user is set before the event is logged, so the event is logged with the account in
    // place.
    analytics.setUserId(state.userId);
    analytics.setUserProperty(QStringLiteral("auth_state"), QStringLiteral("authed"));
    analytics.logEvent(event, {{QStringLiteral("method"), method}});
}

namespace {

// The step is copied: a step that outlives its time limit keeps running on its own copy.
QCoro::Task<> runOptional(AccountFollowUps::Step step)
{
    // An empty step counts as done, so callers can await steps that were not set like the others.
    if (!step)
        co_return;
    auto running = step();
    co_await running;
}

// Uploads the local novels when there are any, then pulls the account's library.
QCoro::Task<> libraryFollowUps(AccountFollowUps followUps, AuthService service, AuthActions::Progress progress)
{
    QStringList keys;
    // The keys are read before the pull, so the list holds the novels that were here before the
    // account's own library is fetched.
    if (followUps.localNovelKeys) {
        auto reading = followUps.localNovelKeys();
        keys = co_await reading;
    }
    if (!keys.isEmpty()) {
        auto uploading = service.migrateLocalLibrary(keys, progress);
        co_await uploading;
    }
    auto pulling = runOptional(followUps.pullFull);
    co_await pulling;
}

QCoro::Task<> walletFollowUps(AccountFollowUps followUps)
{
    auto migrating = runOptional(followUps.walletMigrateOnAuth);
    co_await migrating;
    // Reached only when the migration did not throw.
    if (followUps.firstLoginBonus)
        followUps.firstLoginBonus();
}

// Runs the library, the push and the wallet in that order; a step that throws ends the sequence,
// except the sign-up bonus. A registration uploads the local novels before it pulls, a plain
// sign-in only pulls. Everything is taken by value because the sequence can outlive the caller's
// wait.
QCoro::Task<> signInFollowUps(AccountFollowUps followUps, AuthService service, bool uploadFirst,
                              AuthActions::Progress progress, std::shared_ptr<int> coins)
{
    if (uploadFirst) {
        auto library = libraryFollowUps(followUps, service, progress);
        co_await library;
    } else {
        auto pulling = runOptional(followUps.pullFull);
        co_await pulling;
    }
    auto pushing = runOptional(followUps.pushBatch);
    co_await pushing;
    // No counter means a plain sign-in, which gets the first-login bonus. With a counter it is a
    // registration, which gets the sign-up bonus and reports the amount.
    if (!coins) {
        auto wallet = walletFollowUps(followUps);
        co_await wallet;
        co_return;
    }
    auto migrating = runOptional(followUps.walletMigrateOnAuth);
    co_await migrating;
    if (followUps.signupBonus) {
        // A bonus that fails counts as 0 and does not fail the sequence. The counter is shared, so
        // writing to it stays valid after the caller has stopped waiting.
        int granted = 0;
        try {
            auto bonus = followUps.signupBonus();
            granted = co_await bonus;
        } catch (...) {
            granted = 0;
        }
        *coins = granted;
    }
}

} // namespace

// Waits for the follow-ups for kFollowUpBudget at most. When the time is up they are not stopped
// but go on in the background on their own copies.
QCoro::Task<> AuthNotifier::runWithinBudget(QCoro::Task<> followUps)
{
    // Failures and the budget's end are swallowed: the sign-in itself has succeeded.
    try {
        auto limited = TimeLimit::within(std::move(followUps), kFollowUpBudget);
        co_await limited;
    } catch (...) {
    }
}

// The common path of signIn() and registerAccount(): loading, the service call, the published
// account, the follow-ups within their budget and the account published once more. Returns none on
// success, whatever became of the follow-ups.
QCoro::Task<std::optional<AuthError>> AuthNotifier::explicitSignIn(Explicit kind, QString email, QString password,
                                                                   Progress progress, int *coins)
{
    const OwnerGuard self(this);
    setLoading();
    // While this is set, onHostedEvent() stores tokens but starts no external sign-in, which would
    // otherwise handle the same login a second time.
    m_explicitSignIn = true;
    AuthService service = makeService();
    std::exception_ptr failure;
    AppAuthState state;
    try {
        auto signing = kind == Explicit::signIn ? service.signIn(email, password)
                                                : service.registerAccount(email, password);
        password.clear();
        state = co_await signing;
    } catch (...) {
        failure = std::current_exception();
    }
    // With the notifier gone nothing can be published, but the caller still learns how the service
    // call ended.
    if (!self)
        co_return failure ? std::optional<AuthError>(toAuthError(failure)) : std::nullopt;
    if (failure) {
        setError(failure);
        m_explicitSignIn = false;
        co_return toAuthError(failure);
    }
    // Readers see the account at once, while the follow-ups run.
    setData(state, LibrarySync::follows);
    if (kind == Explicit::signIn)
        recordSignIn(state, QStringLiteral("login"), QStringLiteral("password"));
    else
        recordSignIn(state, QStringLiteral("sign_up"), QStringLiteral("password"));
    // Null for a sign-in, by which signInFollowUps() chooses its wallet branch; a registration
    // starts counting at 0.
    const std::shared_ptr<int> granted = kind == Explicit::registerAccount ? std::make_shared<int>(0) : nullptr;
    auto followUps = signInFollowUps(m_followUps, service, kind == Explicit::registerAccount, progress, granted);
    auto budget = runWithinBudget(std::move(followUps));
    co_await budget;
    // Read once, right after the wait: a bonus of 50 that arrives after the budget changes the
    // shared counter, while the caller has already been given 0.
    if (coins && granted)
        *coins = *granted;
    if (self) {
        // Lowered only after the follow-ups, so a hosted event that comes in during them is still
        // taken as part of this sign-in.
        self->m_explicitSignIn = false;
        // The account was already published as signed in, so AccountLifecycle starts no further
        // sync for this second time.
        self->setData(state);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AuthError>> AuthNotifier::signIn(QString email, QString password)
{
    auto running = explicitSignIn(Explicit::signIn, email, password, {}, nullptr);
    co_return co_await running;
}

QCoro::Task<AuthActions::RegisterOutcome> AuthNotifier::registerAccount(QString email, QString password,
                                                                        Progress progress)
{
    // The bonus counts only when it finished within the budget; a copy taken right after it.
    auto coins = std::make_shared<int>(0);
    // The raw pointer stays valid because this frame owns the counter and waits until
    // explicitSignIn() has ended.
    auto running = explicitSignIn(Explicit::registerAccount, email, password, progress, coins.get());
    const std::optional<AuthError> error = co_await running;
    co_return RegisterOutcome{error, error ? 0 : *coins};
}

// Changes no state. The sign-in itself follows when the link comes back and its session raises a
// hosted event.
QCoro::Task<std::optional<AuthError>> AuthNotifier::sendMagicLink(QString email)
{
    AuthService service = makeService();
    try {
        auto sending = service.sendMagicLink(email);
        co_await sending;
    } catch (...) {
        co_return toAuthError(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AuthError>> AuthNotifier::sendPasswordReset(QString email)
{
    AuthService service = makeService();
    try {
        auto sending = service.sendPasswordReset(email);
        co_await sending;
    } catch (...) {
        co_return toAuthError(std::current_exception());
    }
    co_return std::nullopt;
}

// Never enters the loading or error state: a refused code is returned to the caller and the
// published account stays. The follow-ups go to the post-sign-in sync and are not awaited, unlike
// those of a password sign-in.
QCoro::Task<std::optional<AuthError>> AuthNotifier::signInWithEmailCode(QString code, QString email)
{
    const OwnerGuard self(this);
    m_explicitSignIn = true;
    AuthService service = makeService();
    std::exception_ptr failure;
    AppAuthState state;
    try {
        auto verifying = service.verifyEmailCode(email, code);
        state = co_await verifying;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return failure ? std::optional<AuthError>(toAuthError(failure)) : std::nullopt;
    // Lowered on success and failure alike; left set, it would keep later hosted sign-ins from
    // being handled.
    m_explicitSignIn = false;
    if (failure)
        co_return toAuthError(failure);
    setData(state, LibrarySync::follows);
    recordSignIn(state, QStringLiteral("login"), QStringLiteral("email_code"));
    startPostSignInSync(state.email);
    co_return std::nullopt;
}

// Hands the follow-ups to PostSignInSync as three separate steps, the ones PostSignInBanner shows.
// The service and the steps are copied because the run is not awaited and may outlast the
// notifier.
void AuthNotifier::startPostSignInSync(const QString &email)
{
    const AccountFollowUps followUps = m_followUps;
    const AuthService service = makeService();
    PostSignInSync::Steps steps;
    // The step lambdas are not coroutines themselves. They pass copies to functions that take them
    // by value, so a running step does not depend on the lambda that started it.
    steps.emplace_back(PostSignInStep::library, [followUps, service]() {
        return libraryFollowUps(followUps, service, {});
    });
    steps.emplace_back(PostSignInStep::upload, [followUps]() { return runOptional(followUps.pushBatch); });
    steps.emplace_back(PostSignInStep::wallet, [followUps]() { return walletFollowUps(followUps); });
    auto run = PostSignInSync::instance().run(email, std::move(steps));
    Q_UNUSED(run);
}

// Throws on failure and leaves the published state alone; ResetPasswordModel::update() turns the
// exception into a message.
QCoro::Task<> AuthNotifier::updatePassword(QString newPassword)
{
    const OwnerGuard self(this);
    AuthService service = makeService();
    auto updating = service.updatePassword(newPassword);
    newPassword.clear();
    const AppAuthState state = co_await updating;
    if (!self)
        co_return;
    setData(state);
    AnalyticsService::instance().setUserId(state.userId.isEmpty() ? std::nullopt : std::optional<QString>(state.userId));
}

// Does nothing for a guest. A pull that throws skips the push and reaches the caller.
QCoro::Task<> AuthNotifier::refreshLibrary()
{
    if (isGuest())
        co_return;
    auto pulling = runOptional(m_followUps.pullFull);
    co_await pulling;
    auto pushing = runOptional(m_followUps.pushBatch);
    co_await pushing;
}

QCoro::Task<> AuthNotifier::cleanUp(QString userId, bool deleted)
{
    // Once the account is gone from this installation every clean-up step runs: a failing one is logged and
    // the first failure reported, but never leaves the later traces behind.
    std::exception_ptr first;
    const auto attempt = [&first](const char *name, std::exception_ptr failure) {
        if (!failure)
            return;
        logRaw(QStringLiteral("[AuthNotifier] clean-up step ") + QLatin1String(name) + QStringLiteral(" failed: ")
               + describeException(failure));
        if (!first)
            first = failure;
    };
    const AccountFollowUps followUps = m_followUps;
    // The steps are copied into this frame before the first await, so the loop does not read the
    // notifier. An empty forgetCrossDevice stays an empty step: wrapped in a lambda it would no
    // longer look empty to runOptional() and would throw when called.
    const std::pair<const char *, AccountFollowUps::Step> steps[] = {
        {"wallet.resetLocal", followUps.walletResetLocal},
        {"library.resetSyncState", followUps.resetSyncState},
        {"crossDevice.forgetAccount",
         followUps.forgetCrossDevice ? AccountFollowUps::Step([followUps, userId, deleted]() {
             return followUps.forgetCrossDevice(userId, deleted);
         })
                                     : AccountFollowUps::Step()},
        {"social.clear", followUps.socialClear},
        {"community.clear", followUps.communityClear},
    };
    for (const auto &[name, step] : steps) {
        std::exception_ptr failure;
        try {
            auto running = runOptional(step);
            co_await running;
        } catch (...) {
            failure = std::current_exception();
        }
        attempt(name, failure);
    }
    // Thrown only after the last step has run. If the second and the fourth step fail, both are
    // logged and the second is reported.
    if (first)
        std::rethrow_exception(first);
}

// The common path of signOut() and deleteAccount(). The order matters: flush while the account's
// session still exists, end the session, resume a guest, publish it, then clean up. An error is
// returned when the session could not be ended or when a clean-up step failed.
QCoro::Task<std::optional<AuthError>> AuthNotifier::endAccount(bool deleted)
{
    const OwnerGuard self(this);
    // Taken before the guest replaces m_value, as the clean-up needs the id of the account that is
    // being left.
    const std::optional<AppAuthState> before = m_value;
    const QString userId = before ? before->userId : QString();
    // Only a signed-in account that will go on existing has something to flush. The wait is 8
    // seconds at most, and neither a failure nor a timeout holds the sign-out back.
    if (!deleted && before && !before->isGuest && m_followUps.flushCrossDevice) {
        try {
            auto flushing = TimeLimit::within(m_followUps.flushCrossDevice(), std::chrono::seconds(8));
            co_await flushing;
        } catch (...) {
        }
        if (!self)
            co_return std::nullopt;
    }
    setLoading();
    AuthService service = makeService();
    std::exception_ptr failure;
    bool ended = false;
    AppAuthState guest;
    try {
        auto ending = service.endAccountSession(deleted);
        co_await ending;
        // Separates two kinds of failure. If endAccountSession() throws, this stays false and the
        // account is kept; if only resumeDeviceGuest() throws, it is true and leaving goes on with
        // a guest that has no session.
        ended = true;
        auto resuming = service.resumeDeviceGuest();
        guest = co_await resuming;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (failure && !ended) {
        // The remote step failed: the account is still this installation's.
        setError(failure);
        co_return toAuthError(failure);
    }
    // The identity is the guest's from here on, whatever the clean-up meets. When no guest session could be
    // made, it is a guest without one (as after a start without the service) until the next start or retry: the
    // account's tokens are gone, so nothing may go on sending as the account.
    if (failure) {
        logRaw(QStringLiteral("[AuthNotifier] no guest session after leaving the account: ") + describeException(failure));
        guest = AppAuthState{};
        guest.loaded = true;
    }
    setData(guest);
    std::exception_ptr cleanUpFailure;
    try {
        auto cleaning = cleanUp(userId, deleted);
        co_await cleaning;
    } catch (...) {
        cleanUpFailure = std::current_exception();
    }
    AnalyticsService &analytics = AnalyticsService::instance();
    // Logged before the user id is cleared, while the account that left is still set.
    analytics.logEvent(deleted ? QStringLiteral("account_deleted") : QStringLiteral("sign_out"));
    analytics.setUserId(std::nullopt);
    if (!deleted)
        analytics.setUserProperty(QStringLiteral("auth_state"), QStringLiteral("guest"));
    // A guest session that could not be made is no failure of leaving the account (a deleted account is gone): it
    // is logged above and made again on the next start or retry.
    if (cleanUpFailure)
        co_return toAuthError(cleanUpFailure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<AuthError>> AuthNotifier::signOut()
{
    auto ending = endAccount(false);
    co_return co_await ending;
}

QCoro::Task<std::optional<AuthError>> AuthNotifier::deleteAccount()
{
    auto ending = endAccount(true);
    co_return co_await ending;
}
