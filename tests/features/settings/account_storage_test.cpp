// The account screen's rules and flows (over fake account and profile services), the storage scan and clears over
// a small data folder, the reader preferences page's choice rules and the launcher icon's absent state.
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/speech_clips.h"
#include "features/ai/domain/target_language.h"
#include "features/auth/domain/auth_actions.h"
#include "features/reader/domain/reader_fonts.h"
#include "features/reader/presentation/sheets/settings_sheet_rules.h"
#include "features/settings/account/account_models.h"
#include "features/settings/account/account_rules.h"
#include "features/settings/prefs/app_icon.h"
#include "features/settings/prefs/reader_prefs_page.h"
#include "features/settings/seams/community_profile.h"
#include "features/settings/seams/settings_neighbours.h"
#include "features/settings/storage/storage_notifier.h"
#include "l10n/gen/keys.h"
#include "l10n/localizations.h"
#include "support/fake_clock.h"
#include "features/settings/account_states.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Makes the missing parent folders, then a file of exactly the given size, which lets the tests
// below assert on exact sums; 0 gives an empty file. The ASSERT returns from this helper alone, so
// after a failed open the calling test still runs on. The file is closed when the helper returns,
// so its full size is on disk by then.
void writeFile(const QString &path, int bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(bytes, 'x'));
}

// While it lives, every file descriptor below the lowest free one is in use and no other may be opened (EMFILE):
// a folder that is there then cannot be listed, whoever runs the test (root may list any folder whatever its mode).
class NoFreeDescriptor
{
public:
    // Leaves the process with its descriptor limit lowered to the first free number. Whatever
    // needs a new descriptor, such as writing test files, has to happen before this object is made
    // or after it is gone.
    NoFreeDescriptor()
    {
        // No thread can start while it lives (a new thread's event dispatcher needs a descriptor, and GLib aborts
        // without one). A pool thread still on its way back from its last task would make the next task start a
        // thread of its own, so the pool's threads are let park first.
        QThreadPool *pool = QThreadPool::globalInstance();
        // The wait is bounded: after ten seconds the constructor goes on even if a pool thread is
        // still active, so a stuck task cannot hang the test here.
        const QDeadlineTimer patience(10000);
        while (pool->activeThreadCount() > 0 && !patience.hasExpired())
            QThread::msleep(1);
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        // open() hands out the lowest free descriptor number, so opening and closing one file
        // finds that number. It is free again after the close, and the new limit makes it
        // unreachable.
        const int lowest = ::open("/dev/null", O_RDONLY);
        ::close(lowest);
        // Just the soft limit is lowered. The hard limit keeps its saved value, which is what lets
        // a process without privileges raise the soft one again in the destructor. With
        // descriptors 0 to 11 in use, lowest is 12, and a limit of 12 permits numbers up to 11,
        // all of them taken.
        rlimit none = m_saved;
        none.rlim_cur = rlim_t(lowest);
        // A failed open() gives -1; the check then stops before setrlimit, the limit stays as it
        // was and held() reports false.
        m_held = lowest >= 0 && ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    // Puts the saved limit back, so the scope of the object is exactly the stretch in which
    // listings fail.
    ~NoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    // Tests assert this first: with the limit not lowered, a scan that succeeds would say nothing
    // about how a failed listing is handled.
    bool held() const { return m_held; }

private:
    rlimit m_saved {};
    bool m_held = false;
};

// Records what the screen sends; answers with the failure the test sets, after `delay` when one is set.
class FakeAuth : public AuthActions
{
public:
    // The arguments of the latest call, overwritten by the next one. The e-mail is shared by
    // sign-in, registration, the magic link and the code sign-in, so read it before another of
    // them runs.
    QString email;
    QString password;
    QString code;
    int signIns = 0;
    // Shared by all the operations: empty means success, and a set failure stays in force for
    // later calls until the test replaces it.
    std::optional<AuthError> answer;
    // The bonus a registration reports; it is handed over beside the answer, whatever that answer
    // is.
    int coins = 0;
    // Honoured by signIn and deleteAccount, the two calls whose pending state is tested; the
    // others answer without waiting. The sleep needs a running event loop to end, so a test that
    // sets it must wait with one.
    std::chrono::milliseconds delay{0};
    // Why the account state could not be built, if it could not.
    std::optional<AuthError> load;
    // Has an effect just while a load error is set, since loadErrorTransient() combines the two.
    // Changing either field emits nothing: a test emits changed() itself to make an open screen
    // read them again.
    bool transient = false;
    bool serviceInstalled() const override { return true; }
    std::optional<AuthError> loadError() const override { return load; }
    bool loadErrorTransient() const override { return load && transient; }
    QCoro::Task<std::optional<AuthError>> signIn(QString e, QString p) override
    {
        // Counted before the delay, so a request shows as sent even while its answer is pending or
        // its screen is gone.
        ++signIns;
        email = e;
        password = p;
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        co_return answer;
    }
    QCoro::Task<RegisterOutcome> registerAccount(QString e, QString p, Progress progress) override
    {
        email = e;
        password = p;
        // Reports one step before answering, so the caller has to pass a progress function that
        // can be called.
        progress(3, 10);
        co_return RegisterOutcome{answer, coins};
    }
    QCoro::Task<std::optional<AuthError>> sendMagicLink(QString e) override
    {
        email = e;
        co_return answer;
    }
    QCoro::Task<std::optional<AuthError>> signInWithEmailCode(QString c, QString e) override
    {
        code = c;
        email = e;
        co_return answer;
    }
    // Counts deletions that were started, before any delay, which is how a second press that slips
    // through would be noticed.
    int deletions = 0;
    QCoro::Task<std::optional<AuthError>> deleteAccount() override
    {
        ++deletions;
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        co_return answer;
    }
};

// A profile service whose fields the tests set directly. Nothing is signalled on such a change, so
// a model shows the new value when it asks again. save() records its arguments and answers, but
// leaves the stored profile as it was.
class FakeProfile : public CommunityProfileSource
{
public:
    CommunityProfile stored;
    // One emoji and nickname pair for each save, in order of the calls. An empty optional means
    // the field was not part of the request, which is different from sending an empty text.
    QList<std::pair<std::optional<QString>, std::optional<QString>>> saves;
    // What the avatar picker answers with; without a value set by the test it yields no choice.
    std::optional<QString> picked;
    // Returned by save() after the arguments are recorded, so a refused save is still found in the
    // list of saves.
    std::optional<ProfileSaveError> failure;
    bool effectsOffered = false;
    Status state = Status::loaded;
    Status status() const override { return state; }
    bool nameEffectsOffered() const override { return effectsOffered; }
    bool effectPaused = false;
    bool nameEffectPaused() const override { return effectPaused; }
    // One effect id is known here; any other id gets an empty label.
    QString nameEffectLabel(const QString &id) const override { return id == QLatin1String("ember") ? QStringLiteral("Ember") : QString(); }
    CommunityProfile profile() const override { return stored; }
    QCoro::Task<std::optional<ProfileSaveError>> save(std::optional<QString> emoji, std::optional<QString> nickname) override
    {
        saves << std::make_pair(emoji, nickname);
        co_return failure;
    }
    QCoro::Task<std::optional<QString>> pickAvatar(QString) override { co_return picked; }
};

// The wallet's coin popup as the account screen asks for it: what was announced.
struct FakeNeighbours : SettingsNeighbours {
    // The texts are kept as they were passed, so a test can check the wording along with the
    // amount.
    struct Reward {
        int coins;
        QString title, message;
    };
    QList<Reward> rewards;
    QCoro::Task<> showCoinReward(int coins, QString title, QString message) override
    {
        rewards.append({coins, title, message});
        co_return;
    }
};

// Registers fakes for the services the account models use and starts as a loaded guest. A test
// makes its models in its own body, after SetUp, so the fakes are in place when a model looks them
// up, and the models are gone before the fixture is.
struct AccountFixture : ::testing::Test {
    ScopedAppScope scope;
    // The scope owns the fakes. These pointers are views for setting answers and reading what was
    // recorded, valid as long as the scope keeps its services.
    FakeAuth *auth = nullptr;
    FakeProfile *profile = nullptr;
    FakeClock *clock = nullptr;
    FakeNeighbours *neighbours = nullptr;
    void SetUp() override
    {
        auto n = std::make_unique<FakeNeighbours>();
        // The pointer is taken before the move: afterwards the local unique_ptr is null. The three
        // fakes below follow the same order.
        neighbours = n.get();
        scope.scope().set<SettingsNeighbours>(std::move(n));
        auto a = std::make_unique<FakeAuth>();
        auth = a.get();
        scope.scope().set<AuthActions>(std::move(a));
        auto p = std::make_unique<FakeProfile>();
        profile = p.get();
        scope.scope().set<CommunityProfileSource>(std::move(p));
        auto c = std::make_unique<FakeClock>();
        clock = c.get();
        // With this clock the countdowns and timed states move when a test advances it, so a
        // minute of waiting costs no real time.
        scope.scope().set<Clock>(std::move(c));
        AccountStateSource::instance().setState(loadedState(true));
    }
};

} // namespace

TEST(AccountRules, FieldAndSheetChecks)
{
    // The field check while typing is lenient: it asks for an at-sign and no more. The stricter
    // shape check further down is a separate rule.
    EXPECT_EQ(AccountRules::emailFieldError(QStringLiteral("ab")), QStringLiteral("Enter a valid email"));
    EXPECT_TRUE(AccountRules::emailFieldError(QStringLiteral("x@")).isEmpty()) << "any at-sign passes";
    EXPECT_EQ(AccountRules::passwordFieldError(QStringLiteral("12345")), QStringLiteral("Min. 6 characters"));
    // Six characters counting the blanks: the password is measured as typed and not trimmed, which
    // agrees with how it is sent.
    EXPECT_TRUE(AccountRules::passwordFieldError(QStringLiteral("  34 6")).isEmpty());

    const std::pair<const char *, bool> shapes[] = {{"a@b.", false}, {"a@b.c", true}, {"  a@b.c  ", true},
                                                    {"ab.cd", false}, {"abc@d", false}};
    for (const auto &[text, valid] : shapes)
        EXPECT_EQ(AccountRules::emailShapeValid(QLatin1String(text)), valid) << text;

    // Everything but digits is dropped, so a code pasted with dashes or blanks works; digits past
    // the tenth are cut, which turns eleven digits into the first ten.
    EXPECT_EQ(AccountRules::codeDigits(QStringLiteral("12a-3 45")), QStringLiteral("12345"));
    EXPECT_EQ(AccountRules::codeDigits(QStringLiteral("12345678901")), QStringLiteral("1234567890"));
    // Six digits are the least that can be sent and ten still pass; five are refused.
    const std::pair<const char *, bool> codes[] = {{"12345", false}, {"123456", true}, {"1234567890", true}};
    for (const auto &[code, valid] : codes)
        EXPECT_EQ(AccountRules::codeValid(QLatin1String(code)), valid) << code;
    EXPECT_EQ(AccountRules::resendLabel(60), QStringLiteral("Send a new code in 60s"));
    EXPECT_EQ(AccountRules::resendLabel(0), QStringLiteral("Send a new code"));
    EXPECT_EQ(AccountRules::progressText(3, 10), QStringLiteral("3 / 10"));
    // A total of zero has no meaningful fraction, so the text is empty rather than "3 / 0".
    EXPECT_TRUE(AccountRules::progressText(3, 0).isEmpty());
}

TEST(AccountRules, DeletionConfirmation)
{
    const QString email = QStringLiteral("reader@example.com");
    // Outer blanks and letter case are forgiven, but the rest must match in full: the next check
    // differs in the last letter alone and is refused.
    EXPECT_TRUE(AccountRules::deleteMatches(QStringLiteral("  READER@Example.com "), email));
    EXPECT_FALSE(AccountRules::deleteMatches(QStringLiteral("reader@example.con"), email));
    // Without an e-mail the expected text is the word the sheet names, never the empty text.
    EXPECT_FALSE(AccountRules::deleteMatches(QString(), QString()));
    EXPECT_FALSE(AccountRules::deleteMatches(QStringLiteral("   "), QString()));
    // The word is compared like an address, trimmed and without regard to case, so lower case is
    // accepted for the upper-case word shown.
    EXPECT_TRUE(AccountRules::deleteMatches(QStringLiteral(" delete "), QString()));
    EXPECT_EQ(AccountRules::deleteExpected(QString()), QStringLiteral("DELETE"));
    EXPECT_EQ(AccountRules::deleteDisplayEmail(QString()), QStringLiteral("your account"));
}

TEST(AccountRules, FailureTexts)
{
    // Three routes to a text: the unknown code gives the generic sentence, a free-form failure
    // shows its own text after "Error: ", and a known code gives its own full sentence.
    EXPECT_EQ(authOrGenericErrorMessage(AuthError::failure(AuthFailureCode::unknown)), QStringLiteral("Something went wrong"));
    EXPECT_EQ(authOrGenericErrorMessage(AuthError::other(QStringLiteral("socket closed"))), QStringLiteral("Error: socket closed"));
    EXPECT_EQ(authOrGenericErrorMessage(AuthError::failure(AuthFailureCode::networkTimeout)),
              QStringLiteral("Request timed out. Check your connection and try again."));
}

TEST(AccountRules, ProfileSaveNicknameAndLook)
{
    // The picture shown for a profile that has none stored. It matters in the third case below:
    // the stored emoji is empty, so the shown picture differs from it and is sent along with the
    // new nickname.
    const QString book = QStringLiteral("\U0001F4D6");
    struct Case {
        CommunityProfile stored;
        QString nickname;
        QString emoji;
        std::optional<QString> sendsEmoji;
        std::optional<QString> sendsNickname;
    } cases[] = {
        {{QStringLiteral("lin"), QStringLiteral("🦊"), QDateTime(), QString()}, QStringLiteral("lin"), QStringLiteral("🐼"), QStringLiteral("🐼"), std::nullopt},
        {{QStringLiteral("lin"), QStringLiteral("🦊"), QDateTime(), QString()}, QStringLiteral(" mei "), QStringLiteral("🦊"), std::nullopt, QStringLiteral("mei")},
        {{QStringLiteral("lin"), QString(), QDateTime(), QString()}, QStringLiteral("mei"), book, book, QStringLiteral("mei")},
    };
    // The first case changes the emoji alone and the second the nickname alone, trimmed from " mei
    // " to "mei". The unchanged field must come back without a value, so that saving one does not
    // rewrite the other.
    for (const Case &c : cases) {
        const auto [emoji, nickname] = AccountRules::profileSaveArgs(c.nickname, c.emoji, c.stored);
        EXPECT_EQ(emoji, c.sendsEmoji) << c.nickname.toStdString();
        EXPECT_EQ(nickname, c.sendsNickname) << c.nickname.toStdString();
    }
    // The nickname is trimmed before the comparison, so added blanks do not count as an edit and
    // leave nothing to save.
    EXPECT_FALSE(AccountRules::profileDirty(QStringLiteral(" lin  "), QStringLiteral("lin"), book, book));

    // The limits are 3 and 32 characters, probed here from just outside with 2 and 33.
    EXPECT_EQ(validateNickname(QStringLiteral("ab")), QStringLiteral("At least 3 characters"));
    EXPECT_EQ(validateNickname(QString(33, QLatin1Char('a'))), QStringLiteral("Max 32 characters"));
    EXPECT_EQ(validateNickname(QStringLiteral("a b c")), QStringLiteral("Letters, digits, \"_\" or \"-\" only"));
    // Outer blanks are trimmed before the check while inner ones are refused, as above. Letters of
    // any script count as letters, so six characters mixing Japanese, "_", "-" and a digit pass.
    EXPECT_EQ(validateNickname(QStringLiteral(" 読書_家-9 ")), std::nullopt);

    // The entrances are staggered by 70 ms a step, so the first element starts at once and the
    // third after 140 ms.
    EXPECT_EQ(AccountRules::entranceDelayMs(0), 0);
    EXPECT_EQ(AccountRules::entranceDelayMs(1), 70);
    EXPECT_EQ(AccountRules::entranceDelayMs(2), 140);
    EXPECT_EQ(AccountRules::kEntranceMs, 480);
    // The badge is 0.3 of the picture's size and the ring 0.08 of the badge: 112 gives 33.6 and
    // then 2.688. The comparison allows for rounding, as these products are not exact in binary.
    const std::tuple<double, double, double> sizes[] = {{112, 33.6, 2.688}, {76, 22.8, 1.824}};
    for (const auto &[size, badge, ring] : sizes) {
        EXPECT_NEAR(AccountRules::heroMetrics(size).badge, badge, 1e-9);
        EXPECT_NEAR(AccountRules::heroMetrics(size).ring, ring, 1e-9);
    }
    // Noon in the middle of a month keeps the expected month the same in whatever time zone the
    // test runs.
    EXPECT_EQ(AccountRules::formatMemberSince(QDateTime(QDate(2024, 3, 14), QTime(12, 0))), QStringLiteral("Mar 2024"));
}

// The page's notice and errors are made when read: a language chosen while the page stays in the stack is told.
TEST_F(AccountFixture, TheOpenPageFollowsTheLanguage)
{
    AccountScreenModel screen;
    QSignalSpy state(&screen, &AccountScreenModel::stateChanged);
    // The chosen language reaches beyond this screen, so it is remembered and put back at the end.
    // The new one is picked to differ from it, because setting the same language would be no
    // change to react to.
    const QString before = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(before == QStringLiteral("fr") ? QStringLiteral("de")
                                                                                      : QStringLiteral("fr"));
    EXPECT_GE(state.count(), 1);
    CurrentLocalizations::instance().setChosenLanguage(before);
}

TEST_F(AccountFixture, SignInSendsTheTrimmedEmailAndShowsOneDialog)
{
    AccountScreenModel screen;
    QSignalSpy errors(&screen, &AccountScreenModel::errorShown);
    // "nobody" has no at-sign, so submit() refuses it and returns false before a dialog opens or
    // the service is called.
    EXPECT_FALSE(screen.submit(QStringLiteral("nobody"), QStringLiteral("secret1")));
    EXPECT_EQ(auth->signIns, 0) << "an invalid form sends nothing";
    EXPECT_FALSE(screen.loadingShown());

    // A failure is set although the form is valid, because errorShown is what the test can wait
    // for.
    auth->answer = AuthError::failure(AuthFailureCode::unknown);
    ASSERT_TRUE(screen.submit(QStringLiteral("  reader@example.com "), QStringLiteral(" pass word ")));
    // The answer arrives through a coroutine, so the error is awaited. The ASSERT also protects
    // the reads of the first recorded error below.
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));
    EXPECT_EQ(auth->email, QStringLiteral("reader@example.com"));
    EXPECT_EQ(auth->password, QStringLiteral(" pass word ")) << "the password goes as typed";
    EXPECT_EQ(errors.first().first().toString(), QStringLiteral("Something went wrong"));
    // By the time the error is shown the loading dialog has closed and the screen accepts input
    // again, so the two dialogs do not overlap.
    EXPECT_FALSE(screen.loadingShown());
    EXPECT_FALSE(screen.busy());

    auth->answer = AuthError::other(QStringLiteral("boom"));
    screen.submit(QStringLiteral("reader@example.com"), QStringLiteral("secret1"));
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }));
    EXPECT_EQ(errors.last().first().toString(), QStringLiteral("Error: boom"));

    // One dialog at a time; a close without an open changes nothing.
    QSignalSpy loading(&screen, &AccountScreenModel::loadingChanged);
    // The second open is ignored as a whole: the title stays "A" and no further change is
    // signalled.
    screen.showLoading(QStringLiteral("A"), QStringLiteral("a."));
    screen.showLoading(QStringLiteral("B"), QStringLiteral("b."));
    EXPECT_EQ(screen.loadingTitle(), QStringLiteral("A"));
    EXPECT_EQ(loading.size(), 1);
    screen.reportProgress(3, 10);
    EXPECT_EQ(screen.progressText(), QStringLiteral("3 / 10"));
    screen.hideLoading();
    screen.hideLoading();
    EXPECT_FALSE(screen.loadingShown());
    // Three signals for five calls: the first open, the progress step and the first close. The
    // second open and the second close are silent.
    EXPECT_EQ(loading.size(), 3);
}

TEST_F(AccountFixture, AnUnreachableServerKeepsTheFormUpUntilAnAccountArrives)
{
    // A default state counts as not loaded, which replaces the guest set up by the fixture and
    // puts the screen in its first load.
    AccountStateSource::instance().setState(AppAuthState());
    AccountScreenModel screen;
    EXPECT_EQ(screen.body(), QStringLiteral("spinner")) << "first load";

    auth->load = AuthError::other(QStringLiteral("TransientAuthError(connection error)"));
    auth->transient = true;
    // The fake does not announce its own changes, so the signal is sent by hand after both fields
    // are set; sent earlier, the screen could read the error without its transient mark.
    emit auth->changed();
    EXPECT_EQ(screen.body(), QStringLiteral("guest"));
    EXPECT_EQ(screen.notice(), QStringLiteral("We can't reach our server right now. You can still sign in to your account."));

    // A refused sign-in, and the reload of a retry, leave the form and its notice where they are.
    for (const std::optional<AuthError> &next : {std::optional<AuthError>(AuthError::failure(AuthFailureCode::unknown)),
                                                 std::optional<AuthError>()}) {
        // The account state is still not loaded in both rounds. In the second there is no error
        // either, the very inputs that gave the spinner at the start, so the screen must remember
        // that it once offered the form.
        auth->load = next;
        auth->transient = false;
        emit auth->changed();
        EXPECT_EQ(screen.body(), QStringLiteral("guest"));
        EXPECT_FALSE(screen.notice().isEmpty());
    }

    // A loaded account ends that remembered state: the body is the same guest form, but the notice
    // goes.
    AccountStateSource::instance().setState(loadedState(true));
    EXPECT_EQ(screen.body(), QStringLiteral("guest"));
    EXPECT_TRUE(screen.notice().isEmpty()) << "the guest session is there now";
    // Any later failure without a transient cause keeps the guest it knows.
    auth->load = AuthError::failure(AuthFailureCode::unknown);
    emit auth->changed();
    EXPECT_EQ(screen.body(), QStringLiteral("guest"));
}

TEST_F(AccountFixture, AFailedFirstLoadWithoutACauseOfReachShowsTheErrorPage)
{
    AccountStateSource::instance().setState(AppAuthState());
    AccountScreenModel screen;
    // The same start as in the test above, but the error is not marked transient. No form was
    // offered before, so there is nothing to keep up and the error page takes over.
    auth->load = AuthError::other(QStringLiteral("disk full"));
    emit auth->changed();
    EXPECT_EQ(screen.body(), QStringLiteral("error"));
    // The load error goes through the same wording as a failed sign-in, including the "Error: "
    // before a free-form text.
    EXPECT_EQ(screen.errorText(), QStringLiteral("Error: disk full"));
    EXPECT_TRUE(screen.notice().isEmpty());
}

TEST_F(AccountFixture, ResultsAfterTheScreenClosedAreDropped)
{
    // Long enough for the screen to be destroyed while the request is pending, short enough to end
    // well within the wait below.
    auth->delay = 50ms;
    auto screen = std::make_unique<AccountScreenModel>();
    // The spy outlives the screen it watches; what it recorded can still be read after the reset.
    QSignalSpy errors(screen.get(), &AccountScreenModel::errorShown);
    auth->answer = AuthError::failure(AuthFailureCode::rateLimited);
    screen->submit(QStringLiteral("reader@example.com"), QStringLiteral("secret1"));
    EXPECT_TRUE(screen->loadingShown());
    // The sign-in coroutine is suspended at this point. When it resumes it must not touch the
    // destroyed screen.
    screen.reset();
    // Runs the event loop for 150 ms, past the 50 ms delay, so the late answer really is delivered
    // before the checks.
    QTest::qWait(150);
    settleUntil([&] { return auth->signIns == 1; });
    // Shows that a request was sent; without this, the missing error could simply mean that
    // nothing happened.
    EXPECT_EQ(auth->signIns, 1);
    EXPECT_EQ(errors.size(), 0);
}

TEST_F(AccountFixture, SignUpBonusAndDeletionFailure)
{
    AccountScreenModel screen;
    const QList<FakeNeighbours::Reward> &rewards = neighbours->rewards;
    QSignalSpy errors(&screen, &AccountScreenModel::errorShown);
    // In this mode submit() goes to registerAccount, whose outcome carries the coins, instead of
    // signIn.
    screen.setRegisterMode(true);
    auth->coins = 0;
    screen.submit(QStringLiteral("new@example.com"), QStringLiteral("secret1"));
    // The registration has to finish before the missing popup means anything.
    ASSERT_TRUE(waitUntil([&] { return !screen.busy(); }));
    EXPECT_EQ(rewards.size(), 0) << "no bonus, no popup";
    auth->coins = 25;
    screen.submit(QStringLiteral("new@example.com"), QStringLiteral("secret1"));
    // The wallet's popup announces the bonus, as it does every other grant.
    ASSERT_TRUE(waitUntil([&] { return rewards.size() == 1; }));
    EXPECT_EQ(rewards.first().coins, 25);
    EXPECT_EQ(rewards.first().title, QStringLiteral("Welcome aboard!"));
    // The amount from the outcome appears both as the popup's number and inside its sentence.
    EXPECT_EQ(rewards.first().message, QStringLiteral("Enjoy 25 coins on us — use them to unlock chapters and downloads."));

    auth->answer = AuthError::failure(AuthFailureCode::networkTimeout);
    screen.deleteAccount();
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));
    // The service's own sentence is set behind a prefix that tells which action failed, since the
    // message is shown without other context.
    EXPECT_EQ(errors.first().first().toString(),
              QStringLiteral("Could not delete account: Request timed out. Check your connection and try again."));
    // "Deleting…" lasts until the service answers; a second press meanwhile sends nothing.
    auth->answer = AuthError::other(QStringLiteral("HTTP 500"));
    // Set for the second deletion alone; the first one answers at once.
    auth->delay = std::chrono::milliseconds(150);
    // The first deletion has already been counted, so the later check compares with this value and
    // not with zero.
    const int before = auth->deletions;
    screen.deleteAccount();
    EXPECT_TRUE(screen.deleting());
    screen.deleteAccount();
    // 50 ms is inside the 150 ms delay, so the pending state is looked at in the middle of the
    // request.
    QTest::qWait(50);
    settleUntil([&] { return screen.deleting(); });
    EXPECT_TRUE(screen.deleting());
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }));
    EXPECT_FALSE(screen.deleting());
    EXPECT_EQ(auth->deletions, before + 1);
    // Here a free-form failure follows the prefix directly, without the "Error: " that sign-in
    // puts before it.
    EXPECT_EQ(errors.last().first().toString(), QStringLiteral("Could not delete account: HTTP 500"));
}

TEST_F(AccountFixture, CodeSheetCountsDownAndResends)
{
    EmailCodeSheetModel sheet;
    sheet.setEmail(QStringLiteral("reader@example.com"));
    // Starting the sheet begins the 60 seconds in which no new code can be asked for.
    sheet.start();
    EXPECT_EQ(sheet.resendLabel(), QStringLiteral("Send a new code in 60s"));
    EXPECT_FALSE(sheet.canResend());
    // One second and then 59 more make the full 60, at which the label loses its number and
    // resending is allowed.
    clock->advance(1000ms);
    EXPECT_EQ(sheet.resendLabel(), QStringLiteral("Send a new code in 59s"));
    clock->advance(59000ms);
    EXPECT_EQ(sheet.resendLabel(), QStringLiteral("Send a new code"));
    EXPECT_TRUE(sheet.canResend());

    // setCode() returns the text after its own filtering, so a field can show "1234" for "12-34".
    // Four digits are below the minimum of six, hence no verifying yet.
    EXPECT_EQ(sheet.setCode(QStringLiteral("12-34")), QStringLiteral("1234"));
    EXPECT_FALSE(sheet.canVerify());
    // A complete code is entered first so that the check after the resend can tell a cleared field
    // from one that was empty anyway.
    sheet.setCode(QStringLiteral("123456"));
    sheet.resend();
    ASSERT_TRUE(waitUntil([&] { return !sheet.resending(); }));
    EXPECT_EQ(sheet.info(), QStringLiteral("A new code is on its way."));
    EXPECT_TRUE(sheet.code().isEmpty());
    // A successful resend starts the waiting time again from the top, on the same clock.
    EXPECT_EQ(sheet.secondsLeft(), 60);

    // A sign-in by the link in the e-mail closes the sheet; the same account again does not.
    QSignalSpy finished(&sheet, &EmailCodeSheetModel::finished);
    // The sheet itself did nothing here: the account state changes from guest to a member behind
    // its back, as a link opened elsewhere would cause. The argument of the signal is true,
    // meaning signed in.
    AccountStateSource::instance().setState(loadedState(false, QStringLiteral("u1")));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
}

// The display name wears the profile's effect only while name effects are offered.
TEST_F(AccountFixture, TheNameEffectShowsOnlyWhileNameEffectsAreOffered)
{
    profile->stored = CommunityProfile{QStringLiteral("lin"), QString(), QDateTime(), QStringLiteral("ember")};
    ProfileEditModel edit;
    EXPECT_EQ(edit.nameEffect(), QString()) << "switched off";
    // Set without a signal: the model asks the profile service on each read, so the same object
    // gives a new answer at once.
    profile->effectsOffered = true;
    EXPECT_EQ(edit.nameEffect(), QStringLiteral("ember"));
    profile->stored.nameEffect.clear();
    EXPECT_EQ(edit.nameEffect(), QString()) << "none worn";
}

// The name-effect row names the chosen effect, says when the reader's setting has paused it, and invites to
// choose one while none is chosen.
TEST_F(AccountFixture, TheNameEffectRowNamesTheEffectAndWhenItIsPaused)
{
    // Name effects are not offered in this test, yet the row still names the stored one: the
    // subtitle does not depend on that switch as the displayed effect does.
    profile->stored = CommunityProfile{QStringLiteral("lin"), QString(), QDateTime(), QStringLiteral("ember")};
    ProfileEditModel edit;
    EXPECT_EQ(edit.nameEffectSubtitle(), QStringLiteral("Ember"));
    profile->effectPaused = true;
    EXPECT_EQ(edit.nameEffectSubtitle(), QStringLiteral("Ember · paused"));
    // The pause is still on. Without a chosen effect it has nothing to apply to, so the invitation
    // wins.
    profile->stored.nameEffect.clear();
    EXPECT_EQ(edit.nameEffectSubtitle(), QStringLiteral("Make your name stand out in Community")) << "nothing chosen, nothing paused";
}

// The reader card's member-since date: the account's creation while the profile loads, then the profile's.
TEST_F(AccountFixture, MemberSinceIsTheAccountsUntilTheProfileHasLoaded)
{
    ProfileEditModel edit;
    // While loading, the profile's own date is not consulted. The fixture's guest has no creation
    // date either, so the text is empty.
    profile->state = CommunityProfileSource::Status::loading;
    EXPECT_EQ(edit.memberSince(), QString()) << "no date known";
    AppAuthState member = loadedState(false, QStringLiteral("u1"), QStringLiteral("lin@example.com"));
    // Noon in the middle of the month, so no time zone can move the date into another month.
    member.accountCreatedAt = QDateTime(QDate(2023, 3, 14), QTime(12, 0));
    AccountStateSource::instance().setState(member);
    EXPECT_EQ(edit.memberSince(), QStringLiteral("Mar 2023"));
    // The account's date from 2023 is still there. Once the profile has loaded its date wins,
    // which the different month and year make visible.
    profile->stored.createdAt = QDateTime(QDate(2024, 1, 20), QTime(12, 0));
    profile->state = CommunityProfileSource::Status::loaded;
    EXPECT_EQ(edit.memberSince(), QStringLiteral("Jan 2024"));
}

TEST_F(AccountFixture, ProfileEditsValidateShakeAndSendOnlyWhatChanged)
{
    // No emoji is stored, so the model offers the book picture as the chosen one without counting
    // it as an edit.
    profile->stored = CommunityProfile{QStringLiteral("lin"), QString(), QDateTime(), QString()};
    ProfileEditModel edit;
    edit.setMember(true);
    EXPECT_EQ(edit.chosenEmoji(), QStringLiteral("\U0001F4D6"));
    QSignalSpy shakes(&edit, &ProfileEditModel::shake);
    edit.setNickname(QStringLiteral("ab"));
    // Validation happens on saving: two characters are too few, so the error is set, the field
    // shakes once and the request is not made.
    edit.save();
    EXPECT_EQ(edit.nicknameError(), QStringLiteral("At least 3 characters"));
    EXPECT_EQ(shakes.size(), 1);
    EXPECT_TRUE(profile->saves.isEmpty()) << "nothing is sent";
    edit.save();
    EXPECT_EQ(shakes.size(), 1) << "the same message does not shake again";
    // Typing is cut at 32 characters, so the "Max 32" message cannot come up through this field.
    // The edit also clears the earlier error.
    edit.setNickname(QString(40, QLatin1Char('a')));
    EXPECT_EQ(edit.nickname().size(), 32) << "no 33rd character";
    EXPECT_TRUE(edit.nicknameError().isEmpty());

    // Back at the stored name there is nothing to save, which isolates the avatar as the one
    // change for the next save.
    edit.setNickname(QStringLiteral("lin"));
    EXPECT_FALSE(edit.dirty());
    profile->picked = QStringLiteral("🦊");
    edit.pickAvatar();
    ASSERT_TRUE(waitUntil([&] { return edit.dirty(); }));
    edit.save();
    ASSERT_TRUE(waitUntil([&] { return profile->saves.size() == 1; }));
    // The picked emoji alone is sent; the nickname has no value because it equals the stored one.
    EXPECT_EQ(profile->saves.first().first, QStringLiteral("🦊"));
    EXPECT_EQ(profile->saves.first().second, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return edit.justSaved(); }));
    // The confirmation is a timed state on the fake clock; 1600 ms are enough for it to end.
    clock->advance(1600ms);
    EXPECT_FALSE(edit.justSaved());

    // A name that passes the local checks but is refused by the service. The error lands at the
    // nickname field, where the reader can correct it.
    profile->failure = ProfileSaveError{ProfileSaveError::nicknameTaken, {}};
    edit.setNickname(QStringLiteral("taken"));
    edit.save();
    ASSERT_TRUE(waitUntil([&] { return !edit.nicknameError().isEmpty(); }));
    EXPECT_EQ(edit.nicknameError(), QStringLiteral("That nickname is already taken."));
    EXPECT_TRUE(edit.dirty()) << "the edits survive for another try";
}

TEST(StorageScan, WhatCountsAndWhatNot)
{
    QTemporaryDir root;
    StorageScanInput in;
    in.chaptersRoot = root.filePath(QStringLiteral("chapters"));
    in.booksRoot = root.filePath(QStringLiteral("books"));
    in.imageCacheDir = root.filePath(QStringLiteral("images"));
    in.tempDir = root.filePath(QStringLiteral("tmp"));
    // The support folder is the root that holds the others, so the scan gets a real folder here
    // too.
    in.supportDir = root.path();
    // A novel with chapters and a meta file; one with AI side files only; one with nothing.
    writeFile(in.chaptersRoot + QStringLiteral("/src_a/0.txt"), 100);
    writeFile(in.chaptersRoot + QStringLiteral("/src_a/1.txt"), 50);
    writeFile(in.chaptersRoot + QStringLiteral("/src_a/meta.json"), 999);
    writeFile(in.chaptersRoot + QStringLiteral("/src_a/1.ai.fr.txt"), 7); // beside the chapters, counted apart
    // Novel B has translations but no chapter text: 40 + 2 = 42 bytes for German and a chapter
    // count of zero.
    writeFile(in.chaptersRoot + QStringLiteral("/src_b/3.ai.de.txt"), 40);
    writeFile(in.chaptersRoot + QStringLiteral("/src_b/4.ai.de.txt"), 2);
    // A key such as "src:a" is stored in the folder "src_a". The third novel has a row but no
    // folder, and must not produce an item.
    in.novels = {{QStringLiteral("src:a"), QStringLiteral("A"), {}, {}}, {QStringLiteral("src:b"), QStringLiteral("B"), {}, {}},
                 {QStringLiteral("src:c"), QStringLiteral("C"), {}, {}}};
    // An audiobook without text, a book with a blank custom title.
    writeFile(in.booksRoot + QStringLiteral("/audio/track.mp3"), 300);
    writeFile(in.booksRoot + QStringLiteral("/audio/cover.jpg"), 20);
    writeFile(in.booksRoot + QStringLiteral("/text/sections/0.txt"), 10);
    writeFile(in.booksRoot + QStringLiteral("/text/meta.json"), 5);
    // The audiobook has no sections, so its count is 0 while its 320 bytes count. The blank custom
    // title of the other book falls back to its stored title, "Stored".
    in.books = {{QStringLiteral("audio"), QStringLiteral("Audio"), {}, QStringLiteral("m4b"), QStringLiteral("server"), {}, {}},
                {QStringLiteral("text"), QStringLiteral("Stored"), QStringLiteral("   "), QStringLiteral("epub"), QStringLiteral("local"), {}, {}}};
    // Temporary targets: directly in the books root only; an empty image cache gives nothing.
    writeFile(in.booksRoot + QStringLiteral("/.tmp-import-1.epub"), 7);
    // This one lies a folder too deep, and the next does not begin with the marker. At 1000 bytes
    // each, either would stand out beside the expected 7.
    writeFile(in.booksRoot + QStringLiteral("/stray/.tmp-import-2.epub"), 1000);
    writeFile(in.booksRoot + QStringLiteral("/x.tmp-import-3.epub"), 1000);
    writeFile(in.imageCacheDir + QStringLiteral("/empty.img"), 0);
    // A link to a directory outside is neither followed nor counted.
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("big.bin")), 5000);
    // The folder must exist before a link can be made in it.
    QDir().mkpath(in.tempDir);
    ASSERT_TRUE(QFile::link(outside.path(), in.tempDir + QStringLiteral("/tts_offline_synth")));
    // Nor is a chapter-named link or folder in a novel's folder.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("big.bin")), in.chaptersRoot + QStringLiteral("/src_a/2.txt")));
    ASSERT_TRUE(QDir().mkpath(in.chaptersRoot + QStringLiteral("/src_a/3.txt")));

    const QList<StorageItem> items = scanStorage(in);
    // The scan orders by size; the map orders by title, which gives the next check a fixed
    // sequence to compare with.
    QMap<QString, StorageItem> byTitle;
    for (const StorageItem &item : items)
        byTitle[item.title] = item;
    EXPECT_EQ(byTitle.keys(), (QStringList{"A", "Audio", "B", "Stored", "Temporary files"}));
    EXPECT_EQ(byTitle["A"].bytes, 157);
    EXPECT_EQ(byTitle["A"].count, 2);
    // The French side file appears as one file of 7 bytes and is part of the 157 as well, so the
    // AI share is a breakdown and not an addition.
    EXPECT_EQ(byTitle["A"].aiByLang, (QMap<QString, StorageAiTotals>{{QStringLiteral("fr"), {7, 1}}}));
    EXPECT_EQ(byTitle["B"].count, 0);
    EXPECT_EQ(byTitle["B"].bytes, 42);
    EXPECT_EQ(byTitle["B"].aiBytes(), 42);
    EXPECT_EQ(byTitle["Audio"].count, 0);
    EXPECT_EQ(byTitle["Audio"].bytes, 320);
    EXPECT_EQ(byTitle["Stored"].bytes, 15) << "a book's meta file adds to its size";
    EXPECT_EQ(byTitle["Stored"].count, 1);
    EXPECT_EQ(byTitle["Temporary files"].bytes, 7);
    EXPECT_EQ(byTitle["Temporary files"].count, 1);
    EXPECT_EQ(items.first().title, QStringLiteral("Audio")) << "largest first";

    // The unit stands after a blank, as on every other size the app shows in English.
    const std::pair<qint64, const char *> sizes[] = {{0, "0 B"},           {1023, "1023 B"},     {1024, "1.0 KB"},
                                                     {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {-5, "-5 B"}};
    // The unit is chosen before rounding: 1048575 bytes are just short of a megabyte, so they stay
    // in KB and round up to "1024.0 KB". Negative amounts stay in bytes.
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(formatStorageBytes(bytes), QLatin1String(text)) << bytes;
    // A weight is never below 1, so a tiny item keeps a visible segment, and a total of zero
    // causes no division.
    EXPECT_EQ(storageSegmentWeight(1, 1'000'000), 1);
    EXPECT_EQ(storageSegmentWeight(0, 0), 1);
    EXPECT_EQ(storageFreedMessage(0), QStringLiteral("Cache cleared"));
    // This adds up to 526. The 15 bytes of "Stored" are left out because its source is local,
    // though the scan lists them.
    EXPECT_EQ(storageClearAllAmount(items), 157 + 320 + 42 + 7) << "the local book stays";
}

// The temporary-files item counts the speech clips that ended runs left where the offline voice writes them (a
// crash removes nothing), and leaves out those of runs still going: this program's own folder and another live
// run's; a loose clip in the shared folder counts too.
TEST(StorageScan, SpeechClipsLeftByEndedRunsCountAndLiveOnesDoNot)
{
    // This process's own clip folder is made once per process, in the real temporary directory; the other runs'
    // folders sit beside it under fresh names and go at the end.
    const QString own = runSpeechClipFolder();
    const QString root = speechClipRoot();
    // The rest depends on this: only if the own folder lies directly in the shared root does its
    // absence from the targets prove that it was left out on purpose.
    ASSERT_EQ(QFileInfo(own).path(), root) << "the voice writes where the scan looks";
    writeFile(own + QStringLiteral("/utter_1.wav"), 1000);
    // The clip folder of a run that crashed, a loose clip, and a live run's folder (the run holds its folder).
    QTemporaryDir crashed(root + QStringLiteral("/run-XXXXXX"));
    QTemporaryDir live(root + QStringLiteral("/run-XXXXXX"));
    ASSERT_TRUE(crashed.isValid() && live.isValid());
    const QString loose = crashed.path() + QStringLiteral(".wav"); // a fresh name beside it
    // With the crashed run's 30 bytes this makes the 32 expected below, while the 1000 and 500
    // bytes of live runs must stay out.
    writeFile(loose, 2);
    writeFile(crashed.filePath(QStringLiteral("utter_2.wav")), 30);
    writeFile(live.filePath(QStringLiteral("utter_5.wav")), 500);
    // flock() ties a lock to the open file description, not to the process. This separate open
    // therefore conflicts with a later attempt to lock the folder even from the same process, and
    // can play another run.
    const int other = ::open(QFile::encodeName(live.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    // Without waiting: if something else held the lock, the test would fail here instead of
    // hanging.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    QTemporaryDir data;
    StorageScanInput in;
    // This is the machine's real temporary folder, which may hold leftovers of other runs. That is
    // why the checks ask for certain paths and for at least 32 bytes, not for an exact list or
    // sum.
    in.tempDir = QDir::tempPath();
    in.supportDir = data.filePath(QStringLiteral("support"));
    in.chaptersRoot = data.filePath(QStringLiteral("chapters"));
    in.booksRoot = data.filePath(QStringLiteral("books"));
    in.imageCacheDir = data.filePath(QStringLiteral("images"));
    const QStringList left = storageTempTargets(in.tempDir, in.supportDir, in.booksRoot);
    EXPECT_TRUE(left.contains(crashed.filePath(QStringLiteral("utter_2.wav"))));
    EXPECT_TRUE(left.contains(loose));
    EXPECT_FALSE(left.contains(live.filePath(QStringLiteral("utter_5.wav")))) << "another live run's clip";
    EXPECT_FALSE(left.contains(own + QStringLiteral("/utter_1.wav"))) << "this run's own clip";
    const QList<StorageItem> items = scanStorage(in);
    const auto temp = std::find_if(items.begin(), items.end(),
                                   [](const StorageItem &item) { return item.kind == StorageItem::Kind::tempFiles; });
    ASSERT_NE(temp, items.end());
    EXPECT_GE(temp->bytes, 32) << "the crashed run's clip and the loose one";

    // Once the other run has ended, its clips are leftovers too.
    ::close(other);
    // Closing the last descriptor releases the lock, and nothing in the folder itself has changed:
    // it is the lock that tells a live run from an ended one.
    EXPECT_TRUE(storageTempTargets(in.tempDir, in.supportDir, in.booksRoot).contains(live.filePath(QStringLiteral("utter_5.wav"))));
    // These two need removing by hand: the own folder belongs to the process and the loose clip
    // lies beside the temporary folders, so neither goes with them.
    QFile::remove(own + QStringLiteral("/utter_1.wav"));
    QFile::remove(loose);
}

// Clearing changes the rows before the files, keeps what exists only here, and scans again.
// The AI translations sheet names a language and shows its flag; the flag is the table's for the exact code only.
// A folder that is there but cannot be listed ends the scan with a failure instead of reading as empty (the
// page then offers a retry rather than a smaller total); a folder that is not there is no failure.
TEST(StorageScan, AFolderThatCannotBeListedFailsTheScan)
{
    QTemporaryDir root;
    StorageScanInput in;
    in.chaptersRoot = root.filePath(QStringLiteral("chapters"));
    in.booksRoot = root.filePath(QStringLiteral("books"));
    in.tempDir = root.filePath(QStringLiteral("tmp"));
    in.supportDir = root.path();
    in.novels = {{QStringLiteral("src:gone"), QStringLiteral("Gone"), {}, {}}};
    {
        // The inner block ends the shortage before the files below are written, since writing them
        // needs descriptors.
        const NoFreeDescriptor full;
        ASSERT_TRUE(full.held());
        EXPECT_TRUE(scanStorage(in).isEmpty()) << "nothing stored yet: no folder to list";
    }
    writeFile(in.chaptersRoot + QStringLiteral("/src_a/0.txt"), 100);
    writeFile(in.chaptersRoot + QStringLiteral("/src_a/0.ai.fr.txt"), 5);
    writeFile(in.booksRoot + QStringLiteral("/b/sections/0.txt"), 10);
    // A folder that does not exist is no failure, so pointing a root here takes it out of the case
    // and leaves the named folder as the cause.
    const QString nowhere = root.filePath(QStringLiteral("none"));
    const struct {
        StorageScanInput input;
        const char *what;
    } cases[] = {
        {[&] {
             StorageScanInput c = in;
             c.novels = {{QStringLiteral("src:a"), QStringLiteral("A"), {}, {}}};
             c.booksRoot = nowhere;
             return c;
         }(),
         "a novel's chapters"},
        {[&] {
             StorageScanInput c = in;
             c.books = {{QStringLiteral("b"), QStringLiteral("B"), {}, QStringLiteral("epub"), QStringLiteral("server"), {}, {}}};
             return c;
         }(),
         "a book's folder"},
        {[&] {
             StorageScanInput c = in;
             // Any existing folder serves as the image cache. The chapters root is at hand, and
             // the one novel in the input has no folder that could fail first.
             c.imageCacheDir = in.chaptersRoot;
             c.booksRoot = nowhere;
             return c;
         }(),
         "the image cache"},
        {in, "the books folder's import leftovers"},
    };
    for (const auto &c : cases) {
        // Made anew for each case and gone at the end of the round. The inputs were built above,
        // while descriptors were still available.
        const NoFreeDescriptor full;
        ASSERT_TRUE(full.held());
        EXPECT_THROW(scanStorage(c.input), StorageError) << c.what;
    }
    // Declared after the temporary folder and so destroyed before it: the limit is back when that
    // folder has to be listed and removed.
    const NoFreeDescriptor full;
    EXPECT_THROW(ChapterStorage::scanAiFilesIn(in.chaptersRoot, QStringLiteral("src:a")), StorageError)
        << "the AI side files' listing passes its failure on";
}

TEST(StorageScan, TranslationLanguageLabelsAndFlags)
{
    struct Case {
        const char *code;
        const char *label;
        const char *flag;
    };
    // The part after "~" names the engine: known ones get a readable name, others appear as they
    // stand. An engine suffix costs the flag, as "ja~google" is not the table's exact code. An
    // unknown language shows its code in capitals.
    const Case cases[] = {
        {"auto", "Auto-detect", "🌐"},
        {"de", "German", "🇩🇪"},
        {"zh-tw", "Chinese (Traditional)", "🇹🇼"},
        {"ja~google", "Japanese · Google Translate", "🌐"},
        {"fr~device", "French · On-device", "🌐"},
        {"es~other", "Spanish · other", "🌐"},
        {"xq", "XQ", "🌐"},
    };
    // Read as UTF-8 because the flags and the middle dot are outside ASCII.
    for (const Case &c : cases) {
        EXPECT_EQ(translationLabelForCode(QString::fromUtf8(c.code)), QString::fromUtf8(c.label)) << c.code;
        EXPECT_EQ(translationFlagForCode(QString::fromUtf8(c.code)), QString::fromUtf8(c.flag)) << c.code;
    }
}

// A data folder with the application's database and the chapter and book roots inside it.
class StorageClear : public ::testing::Test
{
protected:
    // The members below are ready before this body runs, so the database is already open when the
    // two content roots are pointed into the same data folder.
    StorageClear()
    {
        ChapterStorage::setRootForTests(data.filePath(QStringLiteral("chapters")));
        BookStorage::setRootForTests(data.filePath(QStringLiteral("books")));
    }
    ~StorageClear() override
    {
        // The body of a destructor runs before the members go, so the database is closed while its
        // folder still exists.
        runTask(DatabaseService::instance().closeForExit());
        // These roots are static and would otherwise go on pointing into the removed folder for
        // the tests that follow.
        ChapterStorage::setRootForTests(QString());
        BookStorage::setRootForTests(QString());
    }

    // Declared first, so it is made before anything looks for the data folder and removed after
    // everything else is gone. The order of these members matters.
    TempDataDir data;
    // The value is of no use; the initialiser is there to forget the paths of an earlier test
    // after the new folder is made and before the database opens.
    int pathsReset = (AppPaths::resetForTests(), 0);
    ScopedAppScope scope;
    // The comma makes the initialisation finish before the reference is taken.
    AppDatabase &db = (runTask(DatabaseService::instance().init()), DatabaseService::instance().db());
};

// What a tile shows for its item: a novel's CDN cover before its own address, a book's covers as the book views
// find them (a local book's stored cover too), nothing for the image cache.
TEST_F(StorageClear, TilesTryTheCoversOfTheirItemInTurn)
{
    StorageItem novel;
    novel.kind = StorageItem::Kind::novel;
    novel.cdnCoverUrl = QStringLiteral("https://cdn.example/c.webp");
    novel.coverUrl = QStringLiteral("https://site.example/c.jpg");
    // Both addresses are returned in the order to try them; an empty one is skipped, as the next
    // checks show by clearing them in turn.
    EXPECT_EQ(storageTileCovers(novel, data.path()), (QStringList{novel.cdnCoverUrl, novel.coverUrl}));
    novel.cdnCoverUrl.clear();
    EXPECT_EQ(storageTileCovers(novel, data.path()), QStringList{novel.coverUrl});
    novel.coverUrl.clear();
    EXPECT_TRUE(storageTileCovers(novel, data.path()).isEmpty()) << "the placeholder";
    novel.coverUrl = QStringLiteral("asset://assets/welcome_novel/cover.png");
    EXPECT_EQ(storageTileCovers(novel, data.path()), QStringList{QStringLiteral("qrc:/assets/welcome_novel/cover.png")})
        << "a bundled cover loads from the program's resources";

    // The place where a stored cover is looked for: the books root, then the book's key, which is
    // "mine" for the item below.
    const QString stored = data.filePath(QStringLiteral("books/mine/cover.png"));
    QDir().mkpath(QFileInfo(stored).absolutePath());
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    // Closed before the covers are looked up, so the file is complete on disk.
    file.close();
    StorageItem local;
    local.kind = StorageItem::Kind::book;
    local.key = QStringLiteral("mine");
    local.source = QStringLiteral("local");
    local.coverUrl = QStringLiteral("https://site.example/b.jpg");
    // The item has an address too, but the stored file is the single result, given as a file URL
    // for the view to load.
    EXPECT_EQ(storageTileCovers(local, data.path()), QStringList{QUrl::fromLocalFile(stored).toString()})
        << "a stored cover does not fall through to the address";
    StorageItem server = local;
    // No folder exists for this key, so the server book falls back to its address.
    server.key = QStringLiteral("srv");
    server.source = QStringLiteral("server");
    EXPECT_EQ(storageTileCovers(server, data.path()), QStringList{server.coverUrl});

    StorageItem images;
    images.kind = StorageItem::Kind::imageCache;
    EXPECT_TRUE(storageTileCovers(images, data.path()).isEmpty());
}

TEST_F(StorageClear, RowsFirstAndLocalCopiesKept)
{
    // Every novel gets a chapter marked as downloaded with the path "p", so a row that was cleared
    // can be told from one that was kept.
    runTask(db.run([](SqlConnection &c) {
        for (const char *key : {"src:a", "local:mine", "local:welcome", "src:none"}) {
            c.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, added_at, last_read_at) VALUES (?, ?, '', 0, 0)"),
                      {sqlText(QLatin1String(key)), sqlText(QLatin1String(key))});
            c.execute(QStringLiteral("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES (?, 0, 't', 'p', 1, 0)"),
                      {sqlText(QLatin1String(key))});
        }
        c.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, source, created_at) VALUES ('mine', 'Mine', 'epub', 'local', 0)"));
        c.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, source, created_at) VALUES ('srv', 'Srv', 'epub', 'server', 0)"));
        for (const char *key : {"mine", "srv"})
            c.execute(QStringLiteral("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) VALUES (?, 0, 't', 'p', 1, 0)"),
                      {sqlText(QLatin1String(key))});
    }));
    // "src:none" is left out on purpose: it has a row but no file, so the scan will not list it
    // although clearing must still reach it.
    for (const char *dir : {"src_a", "local_mine", "local_welcome"})
        writeFile(data.filePath(QStringLiteral("chapters/%1/0.txt").arg(QLatin1String(dir))), 100);
    writeFile(data.filePath(QStringLiteral("books/mine/sections/0.txt")), 100);
    writeFile(data.filePath(QStringLiteral("books/srv/sections/0.txt")), 100);

    StorageNotifier &storage = StorageNotifier::instance();
    runTask(storage.refresh());
    // Three novels with files and two books; the novel without files is not among them.
    ASSERT_EQ(storage.items().size(), 5) << storage.errorText().toStdString();
    EXPECT_TRUE(storage.hasLocalBooks());
    runTask(storage.clearAll());
    ASSERT_EQ(storage.status(), StorageNotifier::Status::data) << storage.errorText().toStdString();

    // Clearing keeps the rows and empties their path, so the chapters remain listed and can be
    // fetched again.
    const QList<SqlRow> chapters = runTask(db.select(QStringLiteral("SELECT novel_key, content_path FROM chapters ORDER BY novel_key")));
    QMap<QString, QString> paths;
    for (const SqlRow &row : chapters)
        paths[std::get<QString>(row.value(u"novel_key"))] = std::get<QString>(row.value(u"content_path"));
    EXPECT_EQ(paths["local:mine"], QStringLiteral("p")) << "a local novel keeps its only copy";
    EXPECT_EQ(paths["local:welcome"], QString()) << "the welcome novel comes back from the assets";
    EXPECT_EQ(paths["src:a"], QString());
    EXPECT_EQ(paths["src:none"], QString()) << "also novels with nothing on disk";
    const QList<SqlRow> sections = runTask(db.select(QStringLiteral("SELECT book_key, content_path FROM book_sections ORDER BY book_key")));
    // Sorted by key, so the first row is the local book "mine" and the second is "srv".
    EXPECT_EQ(std::get<QString>(sections.at(0).value(u"content_path")), QStringLiteral("p"));
    EXPECT_EQ(std::get<QString>(sections.at(1).value(u"content_path")), QString());
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("chapters/local_mine/0.txt"))));
    EXPECT_FALSE(QFile::exists(data.filePath(QStringLiteral("chapters/src_a/0.txt"))));
    // For the server book the whole folder goes, not just its sections.
    EXPECT_FALSE(QFile::exists(data.filePath(QStringLiteral("books/srv"))));
    QStringList left;
    for (const StorageItem &item : storage.items())
        left << item.title;
    left.sort();
    // Read from the notifier without another refresh here, so the new list comes from the scan
    // that clearAll() ran itself.
    EXPECT_EQ(left, (QStringList{"Mine", "local:mine"}));
}

// A book imported after the page's last scan (its 21 sections are its only copy) and a server book added
// since: "Clear all" and a clear of one item act on the rows stored when they run, never on the scanned list.
// The page scans again when shown and after the measured rows change.
TEST_F(StorageClear, ActsOnTheRowsStoredNowAndTheShownPageScansAgain)
{
    const auto addBook = [this](const QString &key, const QString &source, int sections) {
        runTask(db.run([key, source, sections](SqlConnection &c) {
            c.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, source, created_at) VALUES (?, ?, 'epub', ?, 0)"),
                      {sqlText(key), sqlText(key), sqlText(source)});
            // One downloaded row for each section. The tests write a single file per book, so the
            // number of sections is judged by the rows.
            for (int i = 0; i < sections; ++i)
                c.execute(QStringLiteral("INSERT INTO book_sections (book_key, section_idx, title, content_path, is_downloaded, cached_at) VALUES (?, ?, 't', 'p', 1, 0)"),
                          {sqlText(key), sqlInt(i)});
        }));
    };
    const auto downloaded = [this](const QString &key) {
        // Counts the sections whose flag and path are both intact; a clear that reset either of
        // them would lower it.
        return std::get<qint64>(runTask(db.select(QStringLiteral("SELECT COUNT(*) FROM book_sections WHERE book_key = ? AND is_downloaded = 1 AND content_path = 'p'"),
                                                  {sqlText(key)})).first().values().at(0));
    };
    addBook(QStringLiteral("srv"), QStringLiteral("server"), 1);
    writeFile(data.filePath(QStringLiteral("books/srv/sections/0.txt")), 100);
    StorageNotifier &storage = StorageNotifier::instance();
    runTask(storage.refresh());
    ASSERT_EQ(storage.items().size(), 1) << storage.errorText().toStdString();
    // A copy of the item as scanned, still saying "server". It is used later, when the row behind
    // the same key says something else.
    const StorageItem scannedServerBook = storage.items().first();

    // Since the scan: a local import and another server book.
    addBook(QStringLiteral("later"), QStringLiteral("local"), 21);
    writeFile(data.filePath(QStringLiteral("books/later/sections/0.txt")), 100);
    addBook(QStringLiteral("srv2"), QStringLiteral("server"), 2);
    writeFile(data.filePath(QStringLiteral("books/srv2/sections/0.txt")), 100);
    // No refresh comes before this, so the notifier's list still knows "srv" alone.
    runTask(storage.clearAll());
    ASSERT_EQ(storage.status(), StorageNotifier::Status::data) << storage.errorText().toStdString();
    EXPECT_EQ(downloaded(QStringLiteral("later")), 21) << "the imported book's sections are its only copy";
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("books/later/sections/0.txt"))));
    EXPECT_EQ(downloaded(QStringLiteral("srv2")), 0) << "a book added since the scan is cleared too";
    EXPECT_FALSE(QFile::exists(data.filePath(QStringLiteral("books/srv2"))));
    EXPECT_EQ(downloaded(QStringLiteral("srv")), 0);

    // A clear of one item whose book is now a local import under the same key: nothing is touched.
    runTask(db.execute(QStringLiteral("UPDATE book_sections SET content_path = 'p', is_downloaded = 1 WHERE book_key = 'srv'")));
    // From here the scanned copy and the stored row disagree about the source, and the row has to
    // win: clearing by the copy would delete the book's one copy.
    runTask(db.execute(QStringLiteral("UPDATE user_books SET source = 'local' WHERE book_key = 'srv'")));
    writeFile(data.filePath(QStringLiteral("books/srv/sections/0.txt")), 100);
    runTask(storage.clearItem(scannedServerBook));
    EXPECT_EQ(downloaded(QStringLiteral("srv")), 1);
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("books/srv/sections/0.txt"))));

    // Shown: the page scans again, and again after an import while it is shown.
    const auto titles = [&storage] {
        // Sorted because the scan orders by size; it also makes the text printed on a failure
        // steady.
        QStringList out;
        for (const StorageItem &item : storage.items())
            out << item.title;
        out.sort();
        return out;
    };
    addBook(QStringLiteral("shown"), QStringLiteral("local"), 1);
    writeFile(data.filePath(QStringLiteral("books/shown/sections/0.txt")), 100);
    {
        // Nobody calls refresh() from here on. Making the page is what starts the scan that finds
        // "shown".
        StorageScreenModel page;
        EXPECT_TRUE(waitUntil([&] { return titles().contains(QStringLiteral("shown")); })) << titles().join(u',').toStdString();
        {
            // A language chosen while the page stays in the stack re-reads its rows' words.
            QSignalSpy changed(&page, &StorageScreenModel::changed);
            const QString was = CurrentLocalizations::instance().chosenLanguage();
            CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
            CurrentLocalizations::instance().setChosenLanguage(was);
            // One change for each of the two switches of language; the earlier choice is back
            // afterwards.
            EXPECT_GE(changed.count(), 2);
        }
        addBook(QStringLiteral("imported"), QStringLiteral("local"), 1);
        writeFile(data.filePath(QStringLiteral("books/imported/sections/0.txt")), 100);
        // Here the inserted rows are the trigger, picked up while the page is shown.
        EXPECT_TRUE(waitUntil([&] { return titles().contains(QStringLiteral("imported")); })) << titles().join(u',').toStdString();
        // Lets the last scan finish before the page goes and the data folder is removed.
        EXPECT_TRUE(waitUntil([&] { return storage.status() == StorageNotifier::Status::data; }));
    }
}

// The page shows the scan's own failure text, and the list of the last good scan stays.
TEST_F(StorageClear, AScanThatCannotListAFolderShowsItsFailure)
{
    runTask(db.execute(QStringLiteral("INSERT INTO user_books (book_key, title, format, source, created_at) VALUES ('b', 'B', 'epub', 'server', 0)")));
    writeFile(data.filePath(QStringLiteral("books/b/sections/0.txt")), 100);
    StorageNotifier &storage = StorageNotifier::instance();
    // A good scan first, so there is a list that the failing one could wrongly wipe out.
    runTask(storage.refresh());
    ASSERT_EQ(storage.items().size(), 1) << storage.errorText().toStdString();
    {
        const NoFreeDescriptor full;
        ASSERT_TRUE(full.held());
        // runTask() returns once the scan is over, so the whole of it runs inside the shortage.
        runTask(storage.refresh());
    }
    EXPECT_EQ(storage.status(), StorageNotifier::Status::error);
    // The check stops at the opening quote because the path that follows differs from run to run.
    EXPECT_TRUE(storage.errorText().startsWith(QStringLiteral("Directory listing failed, path = '"))) << storage.errorText().toStdString();
    EXPECT_EQ(storage.items().size(), 1) << "the last list stays";
    // The shortage has ended with the block above, so the same call now succeeds and replaces the
    // error state.
    runTask(storage.refresh());
    EXPECT_EQ(storage.status(), StorageNotifier::Status::data) << "a retry scans again";
}

TEST(ReaderPrefsPageRules, StoredValuesSelectTheirPillOrNone)
{
    const std::tuple<const char *, QVariant, int> cases[] = {
        {"tapZoneMode", QStringLiteral("sideways"), -1}, {"tapZoneMode", QStringLiteral("off"), 2},
        {"tapScrollPercent", 10, -1},                    {"tapScrollPercent", 50, 1},
        {"statusOverlay", QStringLiteral("top"), 2},     {"chapterMetric", QStringLiteral("pages"), -1},
        {"seamlessScroll", false, 1},                    {"toolbarTapCount", 2, 1},
        {"twoFingerTapAction", QStringLiteral("rsvp"), 5}, {"twoFingerSwipeAction", QStringLiteral("zoom"), -1},
        {"showPageNumber", true, 0},
    };
    // -1 means that no pill is marked. A tap scroll of 10 percent gives that because no pill
    // stands for it, while 50 marks the second. For switches "on" comes first, so false is index
    // 1.
    for (const auto &[field, stored, index] : cases)
        EXPECT_EQ(ReaderPrefsRules::selectedIndex(QLatin1String(field), stored), index) << field;
    EXPECT_EQ(ReaderPrefsRules::choices(QStringLiteral("twoFingerTapAction")).at(1).label, QStringLiteral("Listen"));
    {
        // The pinch setting names its "on" with its own text, which is not the generic one in every language.
        ScopedAppScope scope;
        // Chinese is one of the languages in which the two texts for "on" differ; in a language
        // where they agree the check below could not tell them apart.
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("zh"));
        const QList<ReaderPrefsRules::Choice> pinch = ReaderPrefsRules::choices(QStringLiteral("pinchFontSize"));
        ASSERT_EQ(pinch.size(), 2);
        EXPECT_EQ(pinch.at(0).label, L10n::readerPinchFontSizeOn());
        EXPECT_NE(pinch.at(0).label, L10n::readerTextStyleOn());
        EXPECT_EQ(pinch.at(1).label, L10n::readerTextStyleOff());
        CurrentLocalizations::instance().setChosenLanguage(QString());
    }

    // The shared rules the page draws with.
    const auto lora = std::find_if(readerFonts().begin(), readerFonts().end(), [](const ReaderFont &f) { return f.key == QLatin1String("lora"); });
    ASSERT_NE(lora, readerFonts().end());
    // The stored value "serif" counts as a choice of this font although its key is "lora".
    EXPECT_TRUE(readerFontChosen(*lora, QStringLiteral("serif")));
    using SheetRules::SpacingField;
    // Tapping "custom" turns the named preset into its number, 16. A value that is a number
    // already is custom, so the tap changes nothing.
    EXPECT_EQ(SheetRules::customSpacingFromTap(SpacingField::paragraphSpacing, QStringLiteral("normal")), QStringLiteral("16"));
    EXPECT_EQ(SheetRules::customSpacingFromTap(SpacingField::paragraphSpacing, QStringLiteral("16")), std::nullopt);
    // 2.6 is above the range and is drawn as 2.4, its upper end; the text always has two decimals.
    EXPECT_DOUBLE_EQ(SheetRules::spacingValue(SpacingField::lineHeight, QStringLiteral("2.6")), 2.4);
    EXPECT_EQ(SheetRules::spacingValueText(SpacingField::lineHeight, 2.4), QStringLiteral("2.40"));
    // A stored 10 is placed at 20, so the slider is not asked to stand below its range.
    EXPECT_DOUBLE_EQ(SheetRules::tapScrollSliderPosition(10), 20);
}

// The tap-zone hint names the top-and-bottom and off choices in quotes; each pill must show the word it names.
TEST(ReaderPrefsPageRules, TapZoneHintNamesThePillsItQuotes)
{
    ScopedAppScope scope;
    for (const char *code : {"en", "fr", "ko", "pt", "ru", "ja"}) {
        CurrentLocalizations::instance().setChosenLanguage(QString::fromLatin1(code));
        const QString hint = L10n::readerTapZoneHint();
        for (const ReaderPrefsRules::Choice &choice : ReaderPrefsRules::choices(QStringLiteral("tapZoneMode"))) {
            // The hint does not quote this choice, so its word need not occur there.
            if (choice.value == QStringLiteral("bottomOnly"))
                continue;
            // The label is searched in the hint of the same language, so translating one text
            // without the other fails here and names the language.
            EXPECT_TRUE(hint.contains(choice.label)) << code << " " << choice.label.toStdString();
        }
    }
}

TEST(AppIcon, UnsupportedHere)
{
    ScopedAppScope scope;
    AppIconNotifier &icons = AppIconNotifier::instance();
    // The first field says that changing the icon is not supported; "classic" is then the fixed
    // choice.
    EXPECT_EQ(icons.state(), (AppIconState{false, QStringLiteral("classic")}));
    EXPECT_FALSE(icons.pickerEnabled());
    QSignalSpy changed(&icons, &AppIconNotifier::changed);
    // Ignored without an error: the id stays and no change is signalled, so callers need not check
    // for support first.
    runTask(icons.select(QStringLiteral("seal")));
    EXPECT_EQ(icons.state().id, QStringLiteral("classic"));
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(appIconOption(QStringLiteral("seal")).label(), QStringLiteral("Wax seal"));
    // An unknown id falls back to the classic option when it is looked up. An option made directly
    // from such an id, as in the next line, shows the id as its label instead.
    EXPECT_EQ(appIconOption(QStringLiteral("neon")).id, QStringLiteral("classic"));
    EXPECT_EQ(AppIconOption{QStringLiteral("neon")}.label(), QStringLiteral("neon"));

    // The page kept in the stack re-reads the icon names when the language changes.
    AppIconPage page;
    QSignalSpy pageChanged(&page, &AppIconPage::changed);
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    CurrentLocalizations::instance().setChosenLanguage(was);
    // Exactly one signal for each switch, to French and back.
    EXPECT_EQ(pageChanged.size(), 2);
}
