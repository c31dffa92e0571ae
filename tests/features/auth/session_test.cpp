/*
 * Runs the session ladder and guest adoption against a fake API, a fake clock and a secret store,
 * and checks both the token that comes back and the requests made on the way. The ladder goes from
 * the stored token to a refresh, a login with the device credential, a new device guest and last
 * an anonymous guest. A refused refresh, login or device guest moves it on within the same call,
 * while a temporary failure ends it with TransientAuthError. What must outlast one call lives
 * outside SessionManager, in the store and in shared state.
 */
#include "account_fixture.h"

#include "support/run_task.h"

#include <QRegularExpression>

using Session = AccountTest;

namespace {

QString ensure(bool force = false)
{
    // Each call gets a new manager, so whatever a later call remembers, such as the guest
    // cooldown, can't come from the manager itself.
    SessionManager manager(DioClient::instance().dio());
    return runTask(manager.ensureSession(force));
}

TaskOutcome<QString> tryEnsure(bool force = false)
{
    SessionManager manager(DioClient::instance().dio());
    return awaitTask(manager.ensureSession(force));
}

} // namespace

TEST_F(Session, StoredTokenIsUsedUntilAMinuteBeforeItsExpiry)
{
    api.on("POST", "/auth/refresh", [](const FakeHttpRequest &) { return authAnswer("renewed", "r2", "u1"); });
    struct Case {
        const char *name;
        QString stored;
        bool force;
        bool refreshed;
    };
    // The limit is 60 seconds before exp: a token with 600 seconds left is used as it is, one with
    // 59 is refreshed. An exp that is text, or a token without readable claims, counts as expired,
    // and force renews even a valid token.
    const QList<Case> cases = {
        {"valid for ten minutes", tokenWith({{"exp", double(nowSecs() + 600)}}), false, false},
        {"expires in 59 s", tokenWith({{"exp", double(nowSecs() + 59)}}), false, true},
        {"exp not an integer", tokenWith({{"exp", "soon"}}), false, true},
        {"no readable claims", "not-a-token", false, true},
        {"forced while valid", tokenWith({{"exp", double(nowSecs() + 600)}}), true, true},
    };
    for (const Case &c : cases) {
        // A refresh in the previous case may have replaced the stored tokens, so both are put back
        // before the call.
        api.clearRequests();
        putSecret("jwt", c.stored);
        putSecret("refresh_token", "r1");
        EXPECT_EQ(ensure(c.force), c.refreshed ? "renewed" : c.stored) << c.name;
        EXPECT_EQ(paths(), c.refreshed ? QStringList{"POST /auth/refresh"} : QStringList{}) << c.name;
    }
    EXPECT_EQ(api.requests(0).last().json().toObject().value("refresh_token"), "r1");
}

TEST_F(Session, RefusedRefreshClearsTheTokensAndLogsInWithTheDeviceCredentialInTheSameCall)
{
    putSecret("jwt", "expired");
    putSecret("refresh_token", "r1");
    putSecret("auth_user_id", "old-user");
    putCredential("guest-a@guest.test", "pw-a", "active");
    // Starts with a value, so the comparison with nullopt below fails if the login handler never
    // runs.
    std::optional<QString> userIdDuringLogin = QString("unset");
    api.on("POST", "/auth/refresh", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}, 401); });
    api.on("POST", "/auth/login", [&](const FakeHttpRequest &request) {
        userIdDuringLogin = secret("auth_user_id");
        EXPECT_EQ(request.json().toObject(), (QJsonObject{{"email", "guest-a@guest.test"}, {"password", "pw-a"}}));
        // The empty refresh token of this answer is stored as an empty string, not removed; a
        // later call treats that as absent.
        return authAnswer("device-token", "", "device-user");
    });
    EXPECT_EQ(ensure(), "device-token");
    EXPECT_EQ(paths(), (QStringList{"POST /auth/refresh", "POST /auth/login"}));
    EXPECT_EQ(userIdDuringLogin, std::nullopt); // all three keys were gone before the login
    EXPECT_EQ(secret("jwt"), "device-token");
    EXPECT_EQ(secret("refresh_token"), "");
    EXPECT_EQ(secret("auth_user_id"), "device-user");
}

TEST_F(Session, TemporaryRefreshFailuresKeepTheTokens)
{
    const QList<QPair<const char *, FakeHttpReply>> cases = {
        {"429", FakeHttpReply::json(QJsonObject{}, 429)},
        {"503", FakeHttpReply::json(QJsonObject{}, 503)},
        {"no answer", FakeHttpReply::dropConnection()},
    };
    for (const auto &[name, reply] : cases) {
        api.clearRequests();
        putSecret("jwt", "expired");
        putSecret("refresh_token", "r1");
        // With a usable credential on hand, falling through to the login would show up as a second
        // path.
        putCredential("guest-a@guest.test", "pw-a", "active");
        api.failNext(0, reply);
        const auto outcome = tryEnsure();
        ASSERT_TRUE(outcome.errorAs<TransientAuthError>()) << name;
        EXPECT_EQ(paths(), QStringList{"POST /auth/refresh"}) << name;
        // Keeping both tokens lets a later call try the same refresh again.
        EXPECT_EQ(secret("jwt"), "expired") << name;
        EXPECT_EQ(secret("refresh_token"), "r1") << name;
    }
}

TEST_F(Session, RejectedDeviceLoginMakesANewDeviceGuestInTheSameCall)
{
    putCredential("guest-old@guest.test", "old-password", "active");
    AppScope::instance().prefs().setString(DeviceCredentialStore::kDomainPreference, "guests.example");
    api.on("POST", "/auth/login", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}, 422); });
    QJsonObject sent;
    api.on("POST", "/auth/guest/device", [&](const FakeHttpRequest &request) {
        sent = request.json().toObject();
        // A new account is made without a bearer token; adopting an existing guest uses the same
        // path with one.
        EXPECT_FALSE(request.hasHeader("Authorization"));
        // The credential is already stored as pending when the request arrives, so losing the
        // answer doesn't lose the password with it. It turns active once the answer is in.
        EXPECT_EQ(secret("device_cred_state"), "pending");
        return authAnswer("new-guest-token", "r9", "guest-user");
    });
    EXPECT_EQ(ensure(), "new-guest-token");
    EXPECT_EQ(paths(), (QStringList{"POST /auth/login", "POST /auth/guest/device"}));
    EXPECT_TRUE(log.contains("[SessionManager] device credential rejected (422)"));
    const QString email = sent.value("email").toString();
    EXPECT_TRUE(QRegularExpression("^guest-[0-9a-f-]{36}@guests\\.example$").match(email).hasMatch()) << email.toStdString();
    EXPECT_EQ(sent.value("password").toString().size(), 43);
    EXPECT_NE(sent.value("password").toString(), "old-password");
    EXPECT_EQ(secret("device_cred_state"), "active");
    EXPECT_EQ(awaitTask(credentials().read()).value->value(), (DeviceCredential{email, sent.value("password").toString()}));
    // The password never shows in the credential's text.
    EXPECT_FALSE((DeviceCredential{email, "secret"}.toString().contains("secret")));
}

TEST_F(Session, AnonymousGuestRateLimitedThreeTimesBacksOffThenCoolsDownFiveMinutes)
{
    // 409 refuses the device credential, which is then dropped, and sends the ladder on to the
    // anonymous guest.
    api.on("POST", "/auth/guest/device", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{}, 409); });
    QList<qint64> guestAsks;
    int guestAnswers429 = 3;
    api.on("POST", "/auth/guest", [&](const FakeHttpRequest &) {
        guestAsks << clock->monotonicMs();
        if (guestAnswers429-- > 0)
            return FakeHttpReply::json(QJsonObject{}, 429);
        return authAnswer(tokenWith({{"sub", "anon-1"}, {"is_anonymous", true}}));
    });

    SessionManager manager(dio());
    auto first = manager.ensureSession();
    // Each wait is advanced only once it has started.
    spinUntil([&] { return guestAsks.size() == 1 && clock->pendingDelays() == 1; });
    // Advancing before the delay is registered would make the wait count from the later time, and
    // the asks would miss their expected stamps. The waits are 2 and 5 seconds, so the asks fall
    // at 0, 2000 and 7000 ms.
    clock->advance(2s);
    spinUntil([&] { return guestAsks.size() == 2 && clock->pendingDelays() == 1; });
    clock->advance(5s);
    // The third 429 is final: no further delay is waited for, the call fails and the cooldown
    // begins.
    const auto outcome = awaitTask(std::move(first));
    ASSERT_TRUE(outcome.errorAs<TransientAuthError>());
    EXPECT_EQ(guestAsks, (QList<qint64>{0, 2000, 7000}));
    EXPECT_TRUE(log.contains("/auth/guest/device rejected (409) — falling back to an anonymous guest"));
    EXPECT_EQ(secret("device_cred_state"), std::nullopt);

    // During the cooldown nothing asks for a guest.
    clock->advance(299s);
    // This is one second short of five minutes. The call uses another manager than the one that
    // was refused, so the cooldown is shared between them.
    const auto cooling = tryEnsure();
    ASSERT_TRUE(cooling.errorAs<TransientAuthError>());
    EXPECT_EQ(cooling.errorAs<TransientAuthError>()->cause(), "guest creation on cooldown");
    EXPECT_EQ(guestAsks.size(), 3);

    clock->advance(2s);
    EXPECT_TRUE(ensure().startsWith("eyJ"));
    EXPECT_EQ(guestAsks.size(), 4);
}

TEST_F(Session, ConcurrentCallersShareOneSequenceOfRequests)
{
    putSecret("jwt", "expired");
    putSecret("refresh_token", "r1");
    api.on("POST", "/auth/refresh", [](const FakeHttpRequest &) {
        FakeHttpReply reply = authAnswer("shared-token", "r2", "u1");
        // The delay keeps the refresh open while the second caller arrives. That caller has its
        // own manager and asks with force, and still joins the running sequence instead of
        // starting another.
        reply.delayMs = 80;
        return reply;
    });
    SessionManager one(dio());
    SessionManager two(dio());
    auto first = one.ensureSession();
    auto second = two.ensureSession(true);
    EXPECT_EQ(*awaitTask(std::move(first)).value, "shared-token");
    EXPECT_EQ(*awaitTask(std::move(second)).value, "shared-token");
    EXPECT_EQ(paths(), QStringList{"POST /auth/refresh"});
}

TEST_F(Session, EmptyRefreshTokenAndHalfMadeCredentialsCountAsAbsent)
{
    putSecret("jwt", "expired");
    putSecret("refresh_token", "");
    // Being pending would not rule this credential out, since a whole one is used again on a
    // retry; the empty password does. A new address is made in its place.
    putCredential("guest-x@guest.test", "", "pending");
    QString sentEmail;
    api.on("POST", "/auth/guest/device", [&](const FakeHttpRequest &request) {
        sentEmail = request.json().toObject().value("email").toString();
        return authAnswer("device-token");
    });
    EXPECT_EQ(ensure(), "device-token");
    EXPECT_EQ(paths(), QStringList{"POST /auth/guest/device"});
    EXPECT_NE(sentEmail, "guest-x@guest.test");
}

TEST_F(Session, AnAnswerWithoutAccessTokenIsTransient)
{
    // An empty token must not be stored as a session: jwt stays absent and the call ends as a
    // temporary failure.
    api.on("POST", "/auth/guest/device", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"access_token", ""}}); });
    const auto outcome = tryEnsure();
    ASSERT_TRUE(outcome.errorAs<TransientAuthError>());
    EXPECT_TRUE(outcome.errorAs<TransientAuthError>()->cause().contains("auth response has no access_token"));
    EXPECT_EQ(secret("jwt"), std::nullopt);
    EXPECT_EQ(secret("device_cred_state"), "pending"); // the retry uses the same credential
}

TEST_F(Session, TheTokenInterceptorRenewsThroughTheLadder)
{
    scoped.scope().set<ApiSessionBridge>(std::make_unique<AccountSessionBridge>());
    // By its own expiry this token is good for ten minutes, so it is the API's refusal that starts
    // the renewal. With no refresh token stored, the ladder goes to the device login, and the
    // first request is then repeated.
    putSecret("jwt", tokenWith({{"exp", double(nowSecs() + 600)}}));
    putCredential("guest-a@guest.test", "pw-a", "active");
    api.requireToken({"device-token"}, {"/auth/login"});
    api.on("POST", "/auth/login", [](const FakeHttpRequest &) { return authAnswer("device-token"); });
    api.on("GET", "/novels", [](const FakeHttpRequest &) { return FakeHttpReply::json(QJsonObject{{"ok", true}}); });
    ASSERT_TRUE(awaitTask(dio().get("/novels")).ok());
    EXPECT_EQ(paths(), (QStringList{"GET /novels", "POST /auth/login", "GET /novels"}));
}

TEST_F(Session, GuestAdoptionAttachesACredentialOnlyToAnAnonymousGuest)
{
    int adoptions = 0;
    int status = 200;
    api.on("POST", "/auth/guest/device", [&](const FakeHttpRequest &request) {
        ++adoptions;
        EXPECT_TRUE(request.header("Authorization").startsWith("Bearer eyJ"));
        if (status != 200)
            return FakeHttpReply::json(QJsonObject{}, status);
        return FakeHttpReply::json(QJsonObject{{"user_id", "anon-1"}});
    });
    const QString anonymous = tokenWith({{"sub", "anon-1"}, {"is_anonymous", true}});
    struct Case {
        const char *name;
        QString token;
        QString credentialState;
        std::optional<qint64> lastFailureAgoMs;
        int answer;
        int adoptions;
        std::optional<QString> stateAfter;
        bool backoffRecorded;
    };
    // Adoption waits an hour after a recorded failure: 59 minutes ago is skipped, 61 runs, and
    // success clears the record. The failures differ in what stays: 409 removes the credential,
    // 401 keeps it pending without a backoff, and 503 keeps it pending and records the time.
    const QList<Case> cases = {
        {"not anonymous", tokenWith({{"sub", "u"}}), "", std::nullopt, 200, 0, std::nullopt, false},
        {"active credential", anonymous, "active", std::nullopt, 200, 0, "active", false},
        {"failed 59 minutes ago", anonymous, "", 59 * 60'000, 200, 0, std::nullopt, true},
        {"adopted", anonymous, "", 61 * 60'000, 200, 1, "active", false},
        {"409 gives the credential up", anonymous, "", std::nullopt, 409, 1, std::nullopt, false},
        {"401 leaves it for the next start", anonymous, "", std::nullopt, 401, 1, "pending", false},
        {"503 recorded", anonymous, "", std::nullopt, 503, 1, "pending", true},
    };
    for (const Case &c : cases) {
        // This flag limits run() to once per process, so clearing it makes the case behave like a
        // new start of the app.
        SessionSlots::scoped().adoptionRan = false;
        adoptions = 0;
        status = c.answer;
        awaitTask(credentials().remove());
        if (!c.credentialState.isEmpty())
            putCredential("guest-a@guest.test", "pw", c.credentialState);
        putSecret("jwt", c.token);
        auto backoff = std::make_shared<SharedPrefsAdoptBackoffStore>(AppScope::instance().prefs());
        // This is written in every case, nullopt included, so that a failure recorded by an
        // earlier case doesn't hold this one back.
        backoff->setLastTransientFailure(c.lastFailureAgoMs ? std::optional(clock->nowUtc().addMSecs(-*c.lastFailureAgoMs))
                                                            : std::nullopt);
        GuestAdoptService service(dio(), tokens(), credentials(), backoff);
        runTask(service.run());
        runTask(service.run()); // once per process
        EXPECT_EQ(adoptions, c.adoptions) << c.name;
        EXPECT_EQ(secret("device_cred_state"), c.stateAfter) << c.name;
        EXPECT_EQ(backoff->lastTransientFailure().has_value(), c.backoffRecorded) << c.name;
    }
    EXPECT_TRUE(log.contains("[GuestAdopt] adopted guest anon-1"));
    EXPECT_TRUE(log.contains("[GuestAdopt] deferred (status=503)"));
}

TEST_F(Session, AMemoryOnlyStoreIsNotedOnceAndNothingIsWrittenElsewhere)
{
    api.on("POST", "/auth/guest/device", [](const FakeHttpRequest &) { return authAnswer("device-token"); });
    api.on("POST", "/auth/login", [](const FakeHttpRequest &) { return authAnswer("device-token-2"); });
    ensure(true);
    ensure(true);
    // Both forced calls save a session, yet the store's notice is logged a single time.
    EXPECT_EQ(log.lines().filter("no keyring").size(), 1);
    // The preference store never holds a secret.
    for (const QString &key : {"jwt", "refresh_token", "device_cred_password"})
        EXPECT_FALSE(AppScope::instance().prefs().getString(key).has_value()) << key.toStdString();
}
