#include "account_fixture.h"

#include "features/auth/domain/library_sync.h"
#include "features/auth/domain/post_sign_in_sync.h"
#include "features/auth/presentation/account_lifecycle.h"
#include "features/auth/presentation/account_views.h"
#include "features/auth/presentation/auth_notifier.h"
#include "l10n/gen/keys/common.h"
#include "l10n/localizations.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QSignalSpy>

namespace {

QCoro::Task<> waitOn(Clock &clock, std::chrono::milliseconds duration)
{
    auto waiting = clock.delay(duration);
    co_await waiting;
}

} // namespace

// The notifier against the fakes, with follow-ups that record what ran and can be slowed or made to fail.
class Notifier : public AccountTest
{
protected:
    Notifier()
    {
        api.on("POST", "/auth/guest/device", [](const FakeHttpRequest &) {
            return authAnswer("device-token", "", "device-user");
        });
        api.on("POST", "/auth/login", [](const FakeHttpRequest &) { return authAnswer("device-token", "", "device-user"); });
        api.on("DELETE", "/auth/account", [](const FakeHttpRequest &) { return FakeHttpReply::empty(204); });
        followUps.localNovelKeys = [this]() -> QCoro::Task<QStringList> { co_return localKeys; };
        const auto step = [this](QString name) {
            return [this, name]() -> QCoro::Task<> {
                ran << name;
                if (slow.contains(name)) {
                    auto waiting = waitOn(*clock, slow.value(name));
                    co_await waiting;
                }
                if (failing.contains(name))
                    throw std::runtime_error((name + " broke").toStdString());
            };
        };
        followUps.pullFull = step("pull");
        followUps.pushBatch = step("push");
        followUps.walletMigrateOnAuth = step("wallet");
        followUps.flushCrossDevice = step("flush");
        followUps.walletResetLocal = step("walletReset");
        followUps.resetSyncState = step("syncReset");
        followUps.forgetCrossDevice = [this](QString userId, bool deleted) -> QCoro::Task<> {
            ran << QString("forget:%1:%2").arg(userId, deleted ? "deleted" : "kept");
            co_return;
        };
        followUps.socialClear = step("social");
        followUps.communityClear = step("community");
        followUps.signupBonus = [this]() -> QCoro::Task<int> {
            ran << "bonus";
            co_return 50;
        };
    }

    AuthNotifier &install()
    {
        auto made = std::make_unique<AuthNotifier>(&AccountTest::hostedAuth,
                                                   []() -> HttpClient & { return DioClient::instance().dio(); }, followUps);
        AuthNotifier &notifier = *made;
        scoped.scope().set<AuthActions>(std::move(made));
        return notifier;
    }
    AuthNotifier &restored()
    {
        AuthNotifier &notifier = install();
        runTask(notifier.build());
        return notifier;
    }
    AuthNotifier &signedIn()
    {
        startHosted();
        hosted.addUser("reader@example.com", "secret1", "user-1");
        AuthNotifier &notifier = restored();
        EXPECT_EQ(runTask(notifier.signIn("reader@example.com", "secret1")), std::nullopt);
        ran.clear();
        return notifier;
    }

    AccountFollowUps followUps;
    QStringList localKeys;
    QStringList ran;
    QHash<QString, std::chrono::milliseconds> slow;
    QSet<QString> failing;
};

TEST_F(Notifier, OfflineFirstStartFailsTransientlyAndStaysAGuestUntilRetried)
{
    api.failNext(0, FakeHttpReply::dropConnection());
    AuthNotifier &notifier = install();
    runTask(notifier.build());
    EXPECT_EQ(notifier.status(), AuthNotifier::Status::error);
    EXPECT_TRUE(notifier.loadErrorTransient());
    EXPECT_TRUE(notifier.isGuest());
    EXPECT_FALSE(AccountStateSource::instance().current().loaded);

    // The network is back: the retry restores the device guest.
    runTask(notifier.build());
    ASSERT_EQ(notifier.status(), AuthNotifier::Status::data);
    EXPECT_TRUE(notifier.value()->isGuest);
    EXPECT_EQ(notifier.value()->userId, "device-user");
    EXPECT_EQ(AccountStateSource::instance().current(), *notifier.value());
    EXPECT_TRUE(analytics.contains("auth_state=guest"));
}

TEST_F(Notifier, AStoredGuestTokenSurvivesAnOfflineStart)
{
    putSecret("jwt", tokenWith({{"sub", "anon-7"}, {"exp", double(nowSecs() - 10)}}));
    api.failNext(0, FakeHttpReply::dropConnection());
    AuthNotifier &notifier = restored();
    ASSERT_EQ(notifier.status(), AuthNotifier::Status::data);
    EXPECT_TRUE(notifier.value()->isGuest);
    EXPECT_EQ(notifier.value()->userId, "anon-7");
    EXPECT_TRUE(log.contains("[AuthService] guest session not resumed: TransientAuthError("));
}

TEST_F(Notifier, SignInCompletesWithinTwentySecondsWhileAPullTakesLonger)
{
    startHosted();
    hosted.addUser("reader@example.com", "secret1", "user-1");
    AuthNotifier &notifier = restored();
    slow.insert("pull", 25s);
    auto signingIn = notifier.signIn("reader@example.com", "secret1");
    spinUntil([&] { return ran.contains("pull"); });
    // Readers see the account while the follow-ups run.
    EXPECT_FALSE(AccountStateSource::instance().current().isGuest);
    clock->advance(19s);
    spinEventLoop(20);
    clock->advance(1s);
    const auto outcome = awaitTask(std::move(signingIn), 2000);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(*outcome.value, std::nullopt);
    EXPECT_EQ(notifier.status(), AuthNotifier::Status::data);
    EXPECT_EQ(notifier.value()->email, "reader@example.com");
    EXPECT_TRUE(analytics.contains("login method=password"));
    EXPECT_EQ(ran, QStringList{"pull"});
    // The pull goes on and the rest follows it.
    clock->advance(5s);
    spinUntil([&] { return ran.contains("wallet"); });
    EXPECT_EQ(ran, (QStringList{"pull", "push", "wallet"}));
}

TEST_F(Notifier, RegisteringUploadsTheLocalLibraryAndReportsTheBonus)
{
    startHosted();
    AuthNotifier &notifier = restored();
    localKeys = {"a", "b", "c"};
    QList<int> progress;
    const auto outcome = runTask(notifier.registerAccount("new@example.com", "secret1", [&](int done, int total) {
        EXPECT_EQ(total, 3);
        progress << done;
    }));
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(outcome.coins, 50);
    EXPECT_EQ(progress, (QList<int>{1, 2, 3}));
    EXPECT_EQ(ran, (QStringList{"pull", "push", "wallet", "bonus"}));
    EXPECT_TRUE(analytics.contains("sign_up method=password"));

    // A taken address is the error of the state and of the call.
    const auto taken = runTask(notifier.registerAccount("new@example.com", "secret1", {}));
    EXPECT_EQ(taken.error, AuthError::failure(AuthFailureCode::emailInUse));
    EXPECT_EQ(taken.coins, 0);
    EXPECT_EQ(notifier.status(), AuthNotifier::Status::error);
    EXPECT_EQ(notifier.value()->email, "new@example.com"); // the last account value survives the error
}

TEST_F(Notifier, AMagicLinkSignsInWithThePostSignInSync)
{
    startHosted();
    AuthNotifier &notifier = restored();
    ASSERT_TRUE(notifier.value()->isGuest);
    runTask(hostedAuth()->signInWithOtp("reader@example.com", "quillnest://auth/magic-link"));
    runTask(hostedAuth()->sessionFromLink(QUrl("quillnest://auth/magic-link?code=link-code")));
    spinUntil([&] { return PostSignInSync::instance().state() && PostSignInSync::instance().state()->finished; });
    ASSERT_FALSE(notifier.isGuest());
    EXPECT_EQ(notifier.value()->userId, "link-user");
    EXPECT_TRUE(analytics.contains("login method=magiclink"));
    const auto state = *PostSignInSync::instance().state();
    EXPECT_EQ(state.email, "reader@example.com");
    ASSERT_EQ(state.steps.size(), 3u);
    EXPECT_EQ(state.steps[0].first, PostSignInStep::library);
    EXPECT_EQ(state.steps[2].first, PostSignInStep::wallet);
    EXPECT_EQ(ran, (QStringList{"pull", "push", "wallet"}));
    EXPECT_EQ(secret("jwt"), hostedAuth()->currentSession()->accessToken);
    // The address never reaches the log whole.
    EXPECT_FALSE(log.contains("reader@example.com"));
    EXPECT_TRUE(log.contains("r***@example.com"));
}

namespace {
// A keyring that refuses to store the API token once it is locked.
class LockableStore : public SecureStore
{
public:
    LockableStore() : SecureStore(Backend::Memory) {}
    QCoro::Task<> write(QString key, QString value) override
    {
        if (locked && key == QLatin1String("jwt"))
            throw std::runtime_error("keyring locked");
        auto writing = SecureStore::write(std::move(key), std::move(value));
        co_await writing;
    }
    bool locked = false;
};
} // namespace

TEST_F(Notifier, AFailedLinkSignInIsLoggedWithWhereItWasThrown)
{
    auto lockable = std::make_unique<LockableStore>();
    LockableStore *store = lockable.get();
    scoped.scope().set<SecureStore>(std::move(lockable));
    startHosted();
    AuthNotifier &notifier = restored();
    ASSERT_TRUE(notifier.value()->isGuest);
    runTask(hostedAuth()->signInWithOtp("reader@example.com", "quillnest://auth/magic-link"));
    store->locked = true;
    runTask(hostedAuth()->sessionFromLink(QUrl("quillnest://auth/magic-link?code=link-code")));
    spinUntil([&] { return !log.lines().filter("[AuthNotifier] _handleExternalSignIn failed: ").isEmpty(); });
    const QStringList failed = log.lines().filter("[AuthNotifier] _handleExternalSignIn failed: ");
    ASSERT_EQ(failed.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(failed.first().contains("keyring locked\n#0 ")) << failed.first().toStdString();
    EXPECT_TRUE(notifier.value()->isGuest); // the state is left as it was
}

TEST_F(Notifier, ARecoveryLinkStoresTokensButLeavesTheGuest)
{
    startHosted();
    AuthNotifier &notifier = restored();
    runTask(hostedAuth()->resetPasswordForEmail("reader@example.com", "quillnest://auth/reset-password"));
    runTask(hostedAuth()->sessionFromLink(QUrl("quillnest://auth/reset-password?code=link-code")));
    spinEventLoop(20);
    settleUntil([&] { return notifier.isGuest(); });
    EXPECT_TRUE(notifier.isGuest());
    EXPECT_EQ(secret("jwt"), hostedAuth()->currentSession()->accessToken);
    // Updating the password signs the recovery session's account in.
    runTask(notifier.updatePassword("brand-new-1"));
    EXPECT_FALSE(notifier.isGuest());
    EXPECT_EQ(notifier.value()->userId, "link-user");
}

namespace {

// The library exchange as a list of what was asked of it.
class RecordingLibrarySync : public LibrarySyncService
{
public:
    explicit RecordingLibrarySync(QStringList &ran) : m_ran(ran) {}
    QCoro::Task<> pullFull() override
    {
        m_ran << "library-pull";
        co_return;
    }
    QCoro::Task<> pushBatch() override
    {
        m_ran << "library-push";
        co_return;
    }

private:
    QStringList &m_ran;
};

} // namespace

TEST_F(Notifier, TheLifecycleAnnouncesALinkSignInOnceAndOpensTheResetScreenForARecoveryLink)
{
    startHosted();
    AuthNotifier &notifier = install();
    AccountLifecycle lifecycle;
    QStringList went;
    lifecycle.navigate = [&went](const QString &location) { went << location; };
    lifecycle.attach(notifier);
    QSignalSpy notices(&lifecycle, &AccountLifecycle::signedInNotice);
    // A link opened at start finishes while the restore still waits for the service: its session wins.
    api.replace("POST", "/auth/guest/device", [](const FakeHttpRequest &) {
        FakeHttpReply reply = authAnswer("device-token", "", "device-user");
        reply.delayMs = 400;
        return reply;
    });
    auto restoring = notifier.build();
    runTask(hostedAuth()->signInWithOtp("reader@example.com", "quillnest://auth/magic-link"));
    runTask(hostedAuth()->sessionFromLink(QUrl("quillnest://auth/magic-link?code=link-code")));
    runTask(std::move(restoring));
    spinUntil([&] { return notices.count() > 0; });
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.first().first().toString(), "Signed in as reader@example.com");
    EXPECT_EQ(notifier.magicLinkSignInSuccess(), std::nullopt);
    EXPECT_TRUE(went.isEmpty());

    runTask(hostedAuth()->resetPasswordForEmail("reader@example.com", "quillnest://auth/reset-password"));
    runTask(hostedAuth()->sessionFromLink(QUrl("quillnest://auth/reset-password?code=link-code")));
    spinUntil([&] { return !went.isEmpty(); });
    EXPECT_EQ(went, QStringList{"/auth/reset-password"});
    EXPECT_EQ(notices.count(), 1);
}

TEST_F(Notifier, SigningInCatchesUpOnceAndAResumeSyncsWhatTheReaderLeaves)
{
    LogCapture log;
    scoped.scope().set<LibrarySyncService>(std::make_unique<RecordingLibrarySync>(ran));
    AccountLifecycle lifecycle;
    lifecycle.addSettingSync([this]() -> QCoro::Task<> {
        ran << "settings";
        co_return;
    });
    // The sign-in's own follow-ups pull and push through the same library exchange.
    followUps = {};
    followUps.pullFull = [] { return LibrarySyncService::instance().pullFull(); };
    followUps.pushBatch = [] { return LibrarySyncService::instance().pushBatch(); };
    AuthNotifier &guest = restored();
    lifecycle.attach(guest);
    // A guest's resume exchanges nothing.
    runTask(lifecycle.resumeSync(false));
    EXPECT_TRUE(ran.isEmpty());

    startHosted();
    hosted.addUser("reader@example.com", "secret1", "user-1");
    EXPECT_EQ(runTask(guest.signIn("reader@example.com", "secret1")), std::nullopt);
    spinUntil([&] { return ran.contains("settings") && ran.contains("library-push"); });
    spinEventLoop(20);
    settleUntil([&] { return ran.count("library-pull") == 1; });
    // One pull and one push: the catch-up leaves the library to the sign-in and adds the settings.
    EXPECT_EQ(ran.count("library-pull"), 1);
    EXPECT_EQ(ran.count("library-push"), 1);
    EXPECT_EQ(ran.count("settings"), 1);
    EXPECT_TRUE(waitUntil([&] { return log.contains("[SyncGate] sync unlocked — device caught up"); }));

    ran.clear();
    runTask(lifecycle.resumeSync(true));
    EXPECT_EQ(ran, QStringList{"settings"});
    ran.clear();
    runTask(lifecycle.resumeSync(false));
    EXPECT_EQ(ran, (QStringList{"library-pull", "library-push", "settings"}));
}

// A catch-up that fails says so, with the failure, and claims no catching up.
TEST_F(Notifier, AFailedCatchUpIsLoggedWithItsFailure)
{
    LogCapture log;
    scoped.scope().set<LibrarySyncService>(std::make_unique<RecordingLibrarySync>(ran));
    AccountLifecycle lifecycle;
    lifecycle.addSettingSync([]() -> QCoro::Task<> {
        throw std::runtime_error("settings unreachable");
        co_return;
    });
    followUps = {};
    AuthNotifier &guest = restored();
    lifecycle.attach(guest);
    startHosted();
    hosted.addUser("reader@example.com", "secret1", "user-1");
    EXPECT_EQ(runTask(guest.signIn("reader@example.com", "secret1")), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return log.contains("[SyncGate] catch-up sync failed: settings unreachable"); }))
        << log.lines().join('\n').toStdString();
    EXPECT_FALSE(log.contains("[SyncGate] sync unlocked"));
}

TEST_F(Notifier, ASignedInLaunchPullsTheLibraryOnce)
{
    startHosted();
    hosted.addUser("reader@example.com", "secret1", "user-1");
    EXPECT_EQ(runTask(restored().signIn("reader@example.com", "secret1")), std::nullopt);
    // The next launch: no account known yet, a lifecycle and a notifier of its own.
    scoped.scope().set<LibrarySyncService>(std::make_unique<RecordingLibrarySync>(ran));
    followUps = {};
    followUps.pullFull = [] { return LibrarySyncService::instance().pullFull(); };
    followUps.pushBatch = [] { return LibrarySyncService::instance().pushBatch(); };
    AccountStateSource::instance().setState(AppAuthState{});
    ran.clear();
    AccountLifecycle lifecycle;
    lifecycle.addSettingSync([this]() -> QCoro::Task<> {
        ran << "settings";
        co_return;
    });
    AuthNotifier &relaunched = install();
    lifecycle.attach(relaunched);
    runTask(relaunched.build());
    ASSERT_FALSE(relaunched.isGuest());
    spinUntil([&] { return ran.contains("settings") && ran.contains("library-push"); });
    spinEventLoop(20);
    settleUntil([&] { return ran.count("library-pull") == 1; });
    EXPECT_EQ(ran.count("library-pull"), 1);
    EXPECT_EQ(ran.count("library-push"), 1);
    EXPECT_EQ(ran.count("settings"), 1);
}

// The shelf's refresh reaches the notifier through the account actions: a guest sends nothing, a signed-in
// account pulls the library and then pushes.
TEST_F(Notifier, TheLibraryRefreshPullsThenPushesOnlyForASignedInAccount)
{
    restored();
    ran.clear();
    runTask(AuthActions::instance().refreshLibrary());
    EXPECT_TRUE(ran.isEmpty()) << ran.join(",").toStdString();

    signedIn();
    runTask(AuthActions::instance().refreshLibrary());
    EXPECT_EQ(ran, QStringList({"pull", "push"}));
}

TEST_F(Notifier, AnAccountSignedInByAPasswordUpdateIsCaughtUpByTheLifecycle)
{
    scoped.scope().set<LibrarySyncService>(std::make_unique<RecordingLibrarySync>(ran));
    AccountLifecycle lifecycle;
    followUps = {};
    startHosted();
    AuthNotifier &notifier = restored();
    lifecycle.attach(notifier);
    runTask(hostedAuth()->resetPasswordForEmail("reader@example.com", "quillnest://auth/reset-password"));
    runTask(hostedAuth()->sessionFromLink(QUrl("quillnest://auth/reset-password?code=link-code")));
    spinEventLoop(20);
    // Nothing else pulls for this account, so the catch-up does.
    runTask(notifier.updatePassword("brand-new-1"));
    spinUntil([&] { return ran.contains("library-push"); });
    EXPECT_EQ(ran, (QStringList{"library-pull", "library-push"}));
}

TEST_F(Notifier, PostSignInStepsRunOnAfterAFailureAndAHang)
{
    PostSignInSync &sync = PostSignInSync::instance();
    QList<double> progressSeen;
    QObject::connect(&sync, &PostSignInSync::stateChanged, [&] {
        if (sync.state())
            progressSeen << sync.state()->progress();
    });
    PostSignInSync::Steps steps;
    steps.emplace_back(PostSignInStep::library, []() -> QCoro::Task<> { co_return; });
    steps.emplace_back(PostSignInStep::upload, [this]() -> QCoro::Task<> {
        auto waiting = waitOn(*clock, std::chrono::hours(1)); // never ends in time
        co_await waiting;
    });
    steps.emplace_back(PostSignInStep::wallet, []() -> QCoro::Task<> { throw std::runtime_error("no wallet"); co_return; });
    auto running = sync.run("reader@example.com", std::move(steps));
    spinEventLoop(10);
    sync.dismiss(); // not finished: nothing happens
    ASSERT_TRUE(sync.state());
    EXPECT_EQ(sync.state()->steps[1].second, PostSignInStepStatus::running);
    EXPECT_DOUBLE_EQ(sync.state()->progress(), 0.5);
    clock->advance(44s);
    spinEventLoop(10);
    settleUntil([&] { return sync.state()->steps[1].second == PostSignInStepStatus::running; });
    EXPECT_EQ(sync.state()->steps[1].second, PostSignInStepStatus::running);
    clock->advance(1s);
    ASSERT_TRUE(awaitTask(std::move(running), 2000).ok());
    const PostSignInSyncState finished = *sync.state();
    EXPECT_TRUE(finished.finished);
    EXPECT_TRUE(finished.anyFailed());
    EXPECT_EQ(finished.endedCount(), 3);
    EXPECT_EQ(finished.steps[0].second, PostSignInStepStatus::done);
    EXPECT_EQ(finished.steps[1].second, PostSignInStepStatus::failed);
    EXPECT_EQ(finished.steps[2].second, PostSignInStepStatus::failed);
    EXPECT_TRUE(log.contains("[PostSignInSync] upload failed: "));
    // A failed step's line: the error, then a line break and where it was thrown.
    const QStringList walletFailed = log.lines().filter("[PostSignInSync] wallet failed: no wallet\n");
    ASSERT_EQ(walletFailed.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(walletFailed.first().contains("\n#0 ") && !walletFailed.first().contains("(no stack trace)"))
        << walletFailed.first().toStdString();
    EXPECT_EQ(progressSeen.first(), 0.0);
    EXPECT_EQ(progressSeen.last(), 1.0);
    sync.dismiss();
    EXPECT_FALSE(sync.state());
    clock->advance(1h); // the step given up on ends, as a real one does when its own wait is over

    // No steps: progress 1, then finished.
    ASSERT_TRUE(awaitTask(sync.run("", {})).ok());
    EXPECT_DOUBLE_EQ(sync.state()->progress(), 1.0);
    EXPECT_TRUE(sync.state()->finished);
}

TEST_F(Notifier, SignOutFlushesFirstAndRunsEveryCleanUpStepEvenAfterAFailure)
{
    AuthNotifier &notifier = signedIn();
    failing.insert("walletReset");
    failing.insert("social");
    const std::optional<AuthError> error = runTask(notifier.signOut());
    EXPECT_EQ(ran, (QStringList{"flush", "walletReset", "syncReset", "forget:user-1:kept", "social", "community"}));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->text.contains("walletReset broke"));
    // The account is gone from this installation all the same: the device guest is back.
    EXPECT_TRUE(notifier.isGuest());
    EXPECT_EQ(secret("jwt"), "device-token");
    EXPECT_TRUE(log.contains("[AuthNotifier] clean-up step social.clear failed: "));
    EXPECT_TRUE(analytics.contains("sign_out"));

    // A guest's sign-out does not flush.
    ran.clear();
    failing.clear();
    runTask(notifier.signOut());
    EXPECT_FALSE(ran.contains("flush"));
}

// Signing out ends the account's session and takes its tokens before the device guest is resumed. When the guest
// cannot be resumed, the installation is a guest without a session all the same: nothing goes on as the account
// without its credentials (the next sign-out has no account to flush).
TEST_F(Notifier, ASignOutWhoseGuestCannotBeResumedStillLeavesTheAccount)
{
    AuthNotifier &notifier = signedIn();
    for (const QString path : {"/auth/guest/device", "/auth/login", "/auth/guest"})
        api.replace("POST", path, [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}, 404); });
    EXPECT_EQ(runTask(notifier.signOut()), std::nullopt);
    EXPECT_TRUE(log.contains("[AuthNotifier] no guest session after leaving the account: "));
    EXPECT_TRUE(notifier.isGuest());
    EXPECT_TRUE(AccountStateSource::instance().current().loaded);
    EXPECT_FALSE(AccountStateSource::instance().current().signedIn());
    EXPECT_EQ(secret("jwt"), std::nullopt);
    EXPECT_TRUE(ran.contains("forget:user-1:kept"));
    ran.clear();
    runTask(notifier.signOut());
    EXPECT_FALSE(ran.contains("flush"));
}

TEST_F(Notifier, DeletionAnswered500StaysSignedIn)
{
    AuthNotifier &notifier = signedIn();
    const QString memberToken = *secret("jwt");
    api.failNext(0, FakeHttpReply::json(QJsonObject{}, 500));
    const std::optional<AuthError> error = runTask(notifier.deleteAccount());
    ASSERT_TRUE(error);
    EXPECT_EQ(notifier.status(), AuthNotifier::Status::error);
    EXPECT_FALSE(notifier.isGuest());
    EXPECT_FALSE(AccountStateSource::instance().current().isGuest);
    EXPECT_EQ(secret("jwt"), memberToken);
    EXPECT_TRUE(ran.isEmpty());

    // Deletion that succeeds forgets the account's cross-device data for good, without a flush.
    runTask(notifier.deleteAccount());
    EXPECT_EQ(ran, (QStringList{"walletReset", "syncReset", "forget:user-1:deleted", "social", "community"}));
    EXPECT_TRUE(notifier.isGuest());
    EXPECT_TRUE(analytics.contains("account_deleted"));
}

TEST_F(Notifier, FailuresShowTheTextOfTheirCode)
{
    startHosted();
    AuthNotifier &notifier = restored();
    EXPECT_EQ(runTask(notifier.signInWithEmailCode("000000", "reader@example.com")),
              AuthError::failure(AuthFailureCode::invalidEmailCode));
    EXPECT_EQ(notifier.status(), AuthNotifier::Status::data); // code failures leave the state alone
    EXPECT_EQ(authErrorMessage(AuthFailureCode::unknown), L10n::commonError());
    EXPECT_EQ(authErrorMessage(AuthFailureCode::networkTimeout), "Request timed out. Check your connection and try again.");
    EXPECT_EQ(authOrGenericErrorMessage(AuthNotifier::toAuthError(std::make_exception_ptr(std::runtime_error("boom")))),
              "Error: boom");
}

TEST_F(Notifier, ResetScreenValidatesOnSubmitWithoutSending)
{
    startHosted();
    restored();
    ResetPasswordModel model;
    EXPECT_FALSE(model.submit("abcde", "abcde"));
    EXPECT_EQ(model.newPasswordError(), "Min. 6 characters");
    EXPECT_FALSE(model.submit("abcdef", "abcdef "));
    EXPECT_EQ(model.newPasswordError(), "");
    EXPECT_EQ(model.confirmError(), "Passwords don't match");
    {
        // The field errors of a submit are worded when read: a language chosen meanwhile shows at once.
        QSignalSpy changed(&model, &ResetPasswordModel::changed);
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        const QString confirm = model.confirmError();
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(confirm, QStringLiteral("Les mots de passe ne correspondent pas"));
    }
    EXPECT_FALSE(model.busy());
    for (const FakeHttpRequest &request : hosted.requests())
        EXPECT_NE(request.path, "/auth/v1/user");
    model.toggleObscured();
    EXPECT_FALSE(model.obscured());

    // No recovery session: the failure's text, and the screen is usable again.
    QString failure;
    QObject::connect(&model, &ResetPasswordModel::failed, [&](const QString &message) { failure = message; });
    EXPECT_TRUE(model.submit("abcdef", "abcdef"));
    spinUntil([&] { return !failure.isEmpty(); });
    EXPECT_EQ(failure, "Reset link has expired. Please request a new one.");
    EXPECT_FALSE(model.busy());
}

TEST_F(Notifier, BannerReportsAPartlyFailedSyncAndLeavesTwoPointSixSecondsAfterIt)
{
    PostSignInBanner &banner = PostSignInBanner::instance();
    int leaveRequests = 0;
    QObject::connect(&banner, &PostSignInBanner::leaveRequested, [&] { ++leaveRequests; });
    PostSignInSync::Steps steps;
    steps.emplace_back(PostSignInStep::library, []() -> QCoro::Task<> { co_return; });
    steps.emplace_back(PostSignInStep::upload, []() -> QCoro::Task<> { throw std::runtime_error("offline"); co_return; });
    steps.emplace_back(PostSignInStep::wallet, []() -> QCoro::Task<> { co_return; });
    ASSERT_TRUE(awaitTask(PostSignInSync::instance().run("reader@example.com", std::move(steps))).ok());
    ASSERT_TRUE(banner.placed());
    EXPECT_EQ(banner.accountLine(), "Signed in as reader@example.com");
    EXPECT_EQ(banner.statusLine(), "Signed in. The rest syncs in the background");
    EXPECT_EQ(banner.counter(), "3/3");
    EXPECT_DOUBLE_EQ(banner.progress(), 1.0);
    EXPECT_EQ(banner.steps().at(1).toMap().value("later").toString(), "next sync");
    clock->advance(2599ms);
    spinEventLoop(10);
    EXPECT_EQ(leaveRequests, 0);
    clock->advance(1ms);
    spinUntil([&] { return leaveRequests == 1; });
    banner.requestLeave(); // leaving happens once
    EXPECT_EQ(leaveRequests, 1);
    banner.left();
    EXPECT_FALSE(banner.placed());
    EXPECT_FALSE(PostSignInSync::instance().state());
}
