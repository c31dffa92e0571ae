/*
 * Runs the account operations of AuthService against two fake servers: hosted, which holds the
 * sign-in accounts, and api, the app's own backend. A test scripts the answers, runs an operation
 * to its end, then compares the outcome with the stored secrets and the requests the servers
 * recorded. A recurring rule is when the stored token may change: a failed sign-in or sign-out
 * leaves it alone, a successful one replaces it. startHosted() must come before calls that need
 * the hosted side, and time limits pass only when a test moves the fake clock.
 */
#include "account_fixture.h"

#include "features/auth/data/auth_service.h"
#include "support/run_task.h"

#include <QUrlQuery>

class HostedAuth : public AccountTest
{
protected:
    // Each call makes a new service, but tokens and credentials belong to the fixture, so a later
    // service continues the session an earlier one opened. The hosted side is passed as a
    // function, which lets it be absent.
    AuthService service() { return AuthService(tokens(), dio(), credentials(), &AccountTest::hostedAuth); }
    // Returns copies in the order of arrival, so last() is the newest request. The path must match
    // exactly, and requests from earlier steps of a test are still counted.
    QList<FakeHttpRequest> hostedRequests(const QString &path)
    {
        QList<FakeHttpRequest> out;
        for (const FakeHttpRequest &request : hosted.requests())
            if (request.path == path)
                out << request;
        return out;
    }
    // Lets a hosted call that hangs (its `count`th request to `path`) run out the 15 s limit on the fake clock,
    // and answers how the operation ended.
    template <class T>
    TaskOutcome<T> afterTheHostedLimit(QCoro::Task<T> call, const QString &path, qsizetype count)
    {
        // The request has to arrive before the clock moves; time advanced earlier would not count
        // towards its limit.
        spinUntil([&] { return hostedRequests(path).size() == count; });
        clock->advance(14s);
        spinEventLoop(20);
        clock->advance(1s);
        // The wait has its own bound of 2000, so an operation that never ends fails the
        // expectation below instead of blocking the run.
        const auto outcome = awaitTask(std::move(call), 2000);
        EXPECT_FALSE(outcome.timedOut);
        return outcome;
    }
};

namespace {
// An exception_ptr shows its type only when rethrown, so the failure is caught and copied out.
// Another exception type gives nullopt. The pointer must hold an exception, since rethrowing a
// null one is undefined.
std::optional<AuthFailure> failureOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthFailure &failure) {
        return failure;
    } catch (...) {
        return std::nullopt;
    }
}
} // namespace

TEST_F(HostedAuth, SignInSavesTheSessionAndBuildsTheAccount)
{
    startHosted();
    // The role is written "Admin" with a capital, and the account must still come out as an
    // administrator.
    hosted.addUser("reader@example.com", "secret1", "user-1", QJsonObject{{"role", "Admin"}});
    const AppAuthState state = runTask(service().signIn("reader@example.com", "secret1"));
    EXPECT_FALSE(state.isGuest);
    EXPECT_TRUE(state.isAdmin);
    EXPECT_EQ(state.userId, "user-1");
    EXPECT_EQ(state.email, "reader@example.com");
    // The creation time is compared as UTC down to the millisecond, so a lost fraction or a shift
    // to local time would fail here.
    EXPECT_EQ(state.accountCreatedAt, QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 123), Qt::UTC));
    // The token in the returned state and the stored one must be the same, because later
    // operations read the stored one.
    EXPECT_EQ(secret("jwt"), state.jwt);
    EXPECT_EQ(secret("auth_user_id"), "user-1");
    const FakeHttpRequest sent = hostedRequests("/auth/v1/token").last();
    EXPECT_EQ(sent.query.queryItemValue("grant_type"), "password");
    EXPECT_FALSE(sent.header("apikey").isEmpty());
}

// A server answer can succeed over HTTP and still be a failure for the app, as with a missing
// session or a user without identities. Such answers must become an AuthFailure too, and the guest
// token put in first shows whether one wrote to the store.
TEST_F(HostedAuth, FailuresBecomeTheirCodes)
{
    startHosted();
    hosted.addUser("taken@example.com", "secret1", "user-1");
    putSecret("jwt", "guest-token");

    // No session in the answer: noSession, and the guest's token stays.
    hosted.signInWithoutSession = true;
    auto noSession = awaitTask(service().signIn("taken@example.com", "secret1"));
    EXPECT_EQ(failureOf(noSession.error)->code(), AuthFailureCode::noSession);
    EXPECT_EQ(secret("jwt"), "guest-token");

    // A sign-up of a taken address answers a user without identities.
    auto taken = awaitTask(service().registerAccount("taken@example.com", "whatever1"));
    EXPECT_EQ(failureOf(taken.error)->code(), AuthFailureCode::emailInUse);
    // From here a sign-up of a free address waits for confirmation. There is no session yet, so
    // the guest goes on with the old token.
    hosted.confirmSignUps = true;
    auto confirm = awaitTask(service().registerAccount("new@example.com", "whatever1"));
    EXPECT_EQ(failureOf(confirm.error)->code(), AuthFailureCode::emailConfirmationRequired);
    EXPECT_EQ(secret("jwt"), "guest-token");

    auto wrong = awaitTask(service().signIn("taken@example.com", "nope"));
    EXPECT_EQ(failureOf(wrong.error)->code(), AuthFailureCode::invalidCredentials);
    auto badCode = awaitTask(service().verifyEmailCode("taken@example.com", "000000"));
    EXPECT_EQ(failureOf(badCode.error)->code(), AuthFailureCode::invalidEmailCode);
}

TEST_F(HostedAuth, MappingTablesCompareInLowerCaseAndFallBackToUnknown)
{
    using Op = AuthErrorMapping::Operation;
    // code is optional because some errors carry only a message; a case with nullopt shows that
    // the message alone is enough to find the failure.
    struct Case {
        Op operation;
        std::optional<QString> code;
        QString message;
        AuthFailureCode expected;
    };
    // The operation, the code and the message can all matter. validation_failed appears twice for
    // signUp: with a message about the email address it is invalidEmailFormat, with one about the
    // password it stays unknown.
    const QList<Case> cases = {
        {Op::signIn, QString("INVALID_CREDENTIALS"), "x", AuthFailureCode::invalidCredentials},
        {Op::signIn, std::nullopt, "Email not confirmed", AuthFailureCode::emailNotConfirmed},
        {Op::signIn, QString("over_request_rate_limit"), "x", AuthFailureCode::rateLimited},
        {Op::signUp, QString("validation_failed"), "Unable to validate email address", AuthFailureCode::invalidEmailFormat},
        {Op::signUp, QString("validation_failed"), "password too short", AuthFailureCode::unknown},
        {Op::signUp, std::nullopt, "Signups not allowed for this instance", AuthFailureCode::signupDisabled},
        {Op::magicLink, std::nullopt, "Email rate limit exceeded", AuthFailureCode::rateLimited},
        {Op::reset, QString("email_address_invalid"), "x", AuthFailureCode::invalidEmailFormat},
        {Op::emailCode, std::nullopt, "Token has expired or is invalid", AuthFailureCode::invalidEmailCode},
        {Op::updatePassword, QString("same_password"), "x", AuthFailureCode::samePassword},
        {Op::updatePassword, std::nullopt, "Auth session missing!", AuthFailureCode::expiredResetLink},
        {Op::signIn, std::nullopt, "Connection refused", AuthFailureCode::unknown},
    };
    for (const Case &c : cases) {
        const AuthFailure failure = AuthErrorMapping::map(c.operation, c.code, c.message);
        EXPECT_EQ(failure.code(), c.expected) << c.message.toStdString();
        // An unknown failure keeps the original message, as the code alone would tell the user
        // nothing.
        if (c.expected == AuthFailureCode::unknown)
            EXPECT_EQ(failure.message(), c.message);
    }
    EXPECT_EQ(toString(AuthFailureCode::emailInUse), "AuthFailureCode.emailInUse");
}

TEST_F(HostedAuth, HostedCallsGiveUpAfterFifteenSeconds)
{
    startHosted();
    hosted.failNext("/auth/v1/token", FakeHttpReply::hangForever());
    // A named service outlives the whole wait, which the running sign-in needs while the clock is
    // being moved.
    AuthService auth = service();
    const auto failure =
        afterTheHostedLimit(auth.signIn("reader@example.com", "secret1"), "/auth/v1/token", 1).errorAs<AuthFailure>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), AuthFailureCode::networkTimeout);
    // The text names the operation that timed out, so it is checked along with the code.
    EXPECT_EQ(failure->message(), "Sign-in timed out. Check your connection and try again.");
}

// startHosted() is left out on purpose. Signing in then fails at once without a request, while
// signing out still ends in a guest account taken from the device answer.
TEST_F(HostedAuth, WithoutTheHostedBackendOnlyCleanUpGoesOn)
{
    auto signingIn = awaitTask(service().signIn("reader@example.com", "secret1"));
    EXPECT_EQ(failureOf(signingIn.error)->code(), AuthFailureCode::serviceUnavailable);
    EXPECT_EQ(hosted.requestCount(), 0);
    api.on("POST", "/auth/guest/device", [](const FakeHttpRequest &) { return authAnswer("device-token", "", "dev-1"); });
    const AppAuthState guest = runTask(service().signOut());
    EXPECT_TRUE(guest.isGuest);
    EXPECT_EQ(guest.userId, "dev-1");
    EXPECT_EQ(guest.jwt, "device-token");
}

TEST_F(HostedAuth, LinksAndCodesCarryTheirRedirectsAndPkce)
{
    startHosted();
    runTask(service().sendMagicLink("reader@example.com"));
    runTask(service().sendPasswordReset("reader@example.com"));
    const FakeHttpRequest otp = hostedRequests("/auth/v1/otp").last();
    // The redirect is percent-encoded in the query, so it is fully decoded before the comparison.
    EXPECT_EQ(otp.query.queryItemValue("redirect_to", QUrl::FullyDecoded), "quillnest://auth/magic-link");
    EXPECT_EQ(otp.json().toObject().value("create_user"), true);
    // A PKCE challenge is a SHA-256 hash of 32 bytes in base64url without padding, which gives 43
    // characters.
    EXPECT_EQ(otp.json().toObject().value("code_challenge").toString().size(), 43);
    EXPECT_EQ(hostedRequests("/auth/v1/recover").last().query.queryItemValue("redirect_to", QUrl::FullyDecoded),
              "quillnest://auth/reset-password");

    // The returning link's code is exchanged with the kept verifier.
    const SupabaseSession session = runTask(hostedAuth()->sessionFromLink(QUrl("quillnest://auth/magic-link?code=link-code")));
    EXPECT_EQ(session.userId, "link-user");
    EXPECT_EQ(session.email, "reader@example.com");
    EXPECT_FALSE(hostedRequests("/auth/v1/token").last().json().toObject().value("code_verifier").toString().isEmpty());
    // The verifier serves one exchange only and is removed once the session is there.
    EXPECT_EQ(secret(SupabaseAuth::kCodeVerifierKey), std::nullopt);
}

// The backend deletes the account first, and local clean-up waits for its success. After a 500 the
// token and the hosted session are still there and no logout was sent, so the user can try again.
TEST_F(HostedAuth, DeletionAnswered500LeavesTheAccountSignedIn)
{
    startHosted();
    hosted.addUser("reader@example.com", "secret1", "user-1");
    const AppAuthState member = runTask(service().signIn("reader@example.com", "secret1"));
    api.failNext(0, FakeHttpReply::json(QJsonObject{{"detail", "boom"}}, 500));
    const auto outcome = awaitTask(service().deleteAccount());
    ASSERT_TRUE(outcome.errorAs<HttpRequestError>());
    EXPECT_EQ(secret("jwt"), member.jwt);
    EXPECT_TRUE(hostedAuth()->currentSession().has_value());
    EXPECT_TRUE(hostedRequests("/auth/v1/logout").isEmpty());
    // The deletion carries the member's own token, which is how the backend learns whose account
    // is meant.
    EXPECT_EQ(api.requests(0).last().header("Authorization"), "Bearer " + member.jwt.toUtf8());
}

// The hosted logout comes before anything else in a sign-out. When it fails, the token stays and
// the backend is not asked for a guest account, as the empty request list shows.
TEST_F(HostedAuth, SignOutFailureKeepsTheTokens)
{
    startHosted();
    hosted.addUser("reader@example.com", "secret1", "user-1");
    const AppAuthState member = runTask(service().signIn("reader@example.com", "secret1"));
    hosted.failNext("/auth/v1/logout", FakeHostedAuth::failure(500, "unexpected_failure", "db down"));
    EXPECT_TRUE(awaitTask(service().signOut()).error);
    EXPECT_EQ(secret("jwt"), member.jwt);
    EXPECT_TRUE(api.requests(0).isEmpty());
}

// The hosted sign-out is limited like the other hosted calls: after 15 s a sign-out fails and keeps the
// account's tokens, while a deletion (whose account is already gone) goes on and clears them.
TEST_F(HostedAuth, AHangingHostedSignOutGivesUpAfterFifteenSeconds)
{
    startHosted();
    hosted.addUser("reader@example.com", "secret1", "user-1");
    const AppAuthState member = runTask(service().signIn("reader@example.com", "secret1"));
    AuthService auth = service();
    hosted.failNext("/auth/v1/logout", FakeHttpReply::hangForever());
    const auto failure = afterTheHostedLimit(auth.signOut(), "/auth/v1/logout", 1).errorAs<AuthFailure>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), AuthFailureCode::networkTimeout);
    EXPECT_EQ(secret("jwt"), member.jwt);

    // Once the deletion is through, the app goes on as a guest, so the device answer supplies the
    // token that replaces the member's.
    api.on("POST", "/auth/guest/device", [](const FakeHttpRequest &) { return authAnswer("device-token", "", "dev-1"); });
    api.on("DELETE", "/auth/account", [](const FakeHttpRequest &) { return FakeHttpReply::empty(204); });
    hosted.failNext("/auth/v1/logout", FakeHttpReply::hangForever());
    // The logout request of the sign-out above is still recorded, so the one to wait for here is
    // the second.
    EXPECT_FALSE(afterTheHostedLimit(auth.deleteAccount(), "/auth/v1/logout", 2).error);
    EXPECT_NE(secret("jwt"), member.jwt);
}

TEST_F(HostedAuth, TwelveNovelsUploadInWindowsOfFiveWithProgressForEach)
{
    QList<QPair<int, int>> progress;
    // Notes how many novels were finished when each request arrived, which makes the windows
    // visible: a new window may start only after the one before has ended.
    QList<int> doneWhenAsked;
    api.origin(0).setFallback([&](const FakeHttpRequest &request) {
        doneWhenAsked << progress.size();
        // One upload fails with 500 and must still count as progress, without stopping the novels
        // after it.
        FakeHttpReply reply = request.path.endsWith("n3") ? FakeHttpReply::json(QJsonObject{}, 500)
                                                          : FakeHttpReply::json(QJsonObject{});
        // The delay keeps a window's requests open together; with instant answers some could
        // finish before the rest had arrived, and the counts would blur.
        reply.delayMs = 20;
        return reply;
    });
    QStringList keys;
    for (int i = 1; i <= 12; ++i)
        keys << QString("n%1").arg(i);
    keys[11] = "a/b c"; // keys are escaped into the path
    runTask(service().migrateLocalLibrary(keys, [&](int done, int total) { progress << qMakePair(done, total); }));
    ASSERT_EQ(progress.size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(progress[i], qMakePair(i + 1, 12));
    // Twelve novels make windows of 5, 5 and 2, which start with 0, 5 and 10 done.
    EXPECT_EQ(doneWhenAsked, (QList<int>{0, 0, 0, 0, 0, 5, 5, 5, 5, 5, 10, 10}));
    // The slash must arrive as %2F, or the key would be split into two path segments and name
    // something else.
    EXPECT_EQ(api.requests(0).last().path, "/library/a%2Fb%20c");
}
