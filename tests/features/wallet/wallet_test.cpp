// The coin wallet over a real database file and the wallet service faked on loopback: the configuration and
// day rules, every earning rule and spend as one transaction, the upload chain with its reconciliation,
// backoff and retry queue, bonuses, the sign-in migration and the rank rewards' fixed keys.
#include <QSignalSpy>
#include "wallet_fixture.h"

#include "features/wallet/domain/coin_config.h"
#include "features/wallet/domain/wallet_state.h"
#include "features/wallet/domain/wallet_tiles.h"
#include "support/wait_until.h"

#include <QTimeZone>

namespace {

QList<int> awaitList(QCoro::Task<QList<int>> task)
{
    return runTask(task);
}

} // namespace

TEST(CoinConfigRules, StreakRewardsCycleAndBatchesAreCapped)
{
    const CoinConfig c = CoinConfig::defaults();
    // The table wraps after seven days: day 8 pays like day 1 (5) and day 14 like day 7 (40). A
    // streak of 0 or below also pays the first day's 5 instead of indexing outside the list.
    const QList<std::pair<int, int>> streak{{1, 5}, {7, 40}, {8, 5}, {14, 40}, {0, 5}, {-3, 5}};
    for (const auto &[day, coins] : streak)
        EXPECT_EQ(c.rewardForStreak(day), coins) << day;
    // One coin per chapter up to a ceiling: 100 and 101 chapters both cost 100, and a zero or
    // negative count costs nothing.
    const QList<std::pair<int, int>> batches{{0, 0}, {30, 30}, {100, 100}, {101, 100}, {250, 100}, {-4, 0}};
    for (const auto &[chapters, price] : batches)
        EXPECT_EQ(c.batchPrice(chapters), price) << chapters;
    CoinConfig empty = c;
    // Without a streak table the reward falls back to the flat daily amount, so day 3 pays 9 here.
    empty.streakDayCoins.clear();
    empty.dailyLoginAmount = 9;
    EXPECT_EQ(empty.rewardForStreak(3), 9);
    CoinConfig uneven = c;
    // Thresholds and coins are separate lists. With two coin amounts left, the count stops at 2,
    // so no tier is looked up beyond the shorter list.
    uneven.readingTierCoins = {5, 10};
    EXPECT_EQ(uneven.readingTierCount(), 2);
}

TEST(WalletStateRules, DayKeysStreakGraceAndTheNudge)
{
    // Ten minutes before midnight is where a conversion to UTC could move the date. The key must
    // keep the local calendar date, 10 March, and merely carry it as a UTC value.
    const QDateTime lateEvening(QDate(2026, 3, 10), QTime(23, 50), Qt::LocalTime);
    const QDateTime key = WalletState::localDayKey(lateEvening);
    EXPECT_EQ(key.timeSpec(), Qt::UTC);
    EXPECT_EQ(key.date(), QDate(2026, 3, 10));
    // A key made just after local midnight still counts as today for the rest of that local date.
    const QDateTime justAfter(QDate(2026, 3, 11), QTime(0, 5), Qt::LocalTime);
    EXPECT_TRUE(WalletState::isSameLocalDay(WalletState::localDayKey(justAfter), QDateTime(QDate(2026, 3, 11), QTime(23, 55), Qt::LocalTime)));
    // No stored key means nothing happened today, so an absent value does not match.
    EXPECT_FALSE(WalletState::isSameLocalDay(std::nullopt, justAfter));

    WalletState s;
    s.dailyClaimedAt = lateEvening;
    // A claim at 23:50 on day D lives until 00:00 on D + 2 with 48 grace hours.
    EXPECT_TRUE(s.isStreakAlive(48, QDateTime(QDate(2026, 3, 11), QTime(23, 59), Qt::LocalTime)));
    // The 48 hours count from the start of the claim's local date, not from 23:50: 10 March 00:00
    // plus 48 hours is 12 March 00:00, and that instant is already too late.
    EXPECT_FALSE(s.isStreakAlive(48, QDateTime(QDate(2026, 3, 12), QTime(0, 0), Qt::LocalTime)));
    EXPECT_FALSE(s.isDailyClaimable(QDateTime(QDate(2026, 3, 10), QTime(23, 59), Qt::LocalTime)));
    // Claiming goes by the calendar date, not by 24 hours elapsed: ten minutes after the 23:50
    // claim the next one is open.
    EXPECT_TRUE(s.isDailyClaimable(QDateTime(QDate(2026, 3, 11), QTime(0, 0), Qt::LocalTime)));

    WalletState guest;
    guest.balance = 101;
    // The balance must be strictly above the threshold: 101 against 100 is due, 100 against 100 is
    // not.
    EXPECT_TRUE(loginNudgeDue(guest, 100, false));
    guest.balance = 100;
    EXPECT_FALSE(loginNudgeDue(guest, 100, false));
    guest.balance = 500;
    // A threshold of 0 turns the nudge off, even for a balance of 500.
    EXPECT_FALSE(loginNudgeDue(guest, 0, false));
    EXPECT_FALSE(loginNudgeDue(guest, 100, true));
    // Once shown, the stored flag holds the nudge back; the balance of 500 would otherwise make it
    // due.
    guest.loginNudgeShown = true;
    EXPECT_FALSE(loginNudgeDue(guest, 100, false));
}

TEST_F(WalletTest, DailyClaimsFollowTheStreakOncePerLocalDate)
{
    QList<int> paid;
    for (int day = 0; day < 8; ++day) {
        setLocal(QDate(2026, 2, 1).addDays(day), QTime(10, 0));
        // The amount passed is 0 because the coins for a daily login come from the streak table,
        // not from the caller.
        paid << runTask(wallet().earn("daily_login", 0, CoinConfig::defaults()));
        // A second claim the same date pays nothing and writes nothing.
        const int rows = int(ledger().size());
        EXPECT_EQ(runTask(wallet().earn("daily_login")), 0);
        EXPECT_EQ(ledger().size(), rows);
    }
    // The eighth claim pays 5 again as the rewards wrap, while the stored streak goes on to 8. The
    // balance is the sum of the list: 5 + 8 + 12 + 15 + 20 + 25 + 40 + 5 = 130.
    EXPECT_EQ(paid, (QList<int>{5, 8, 12, 15, 20, 25, 40, 5}));
    EXPECT_EQ(stored().streakCount, 8);
    EXPECT_EQ(stored().balance, 130);
    // A day without a claim starts again at day 1; the longest streak stays.
    setLocal(QDate(2026, 2, 10), QTime(8, 0));
    // The last claim was on 8 February and the 9th was skipped. By 08:00 on the 10th, 56 hours
    // have passed since the start of the 8th, beyond the 48 of grace.
    EXPECT_EQ(runTask(wallet().earn("daily_login")), 5);
    EXPECT_EQ(stored().streakCount, 1);
    EXPECT_EQ(stored().longestStreak, 8);
}

TEST_F(WalletTest, RulesOfAdsReadingAndSpendsReadTheStoredRow)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(runTask(wallet().earn("rewarded_ad", 30)), 30);
    // Five ads a day are paid. The sixth returns 0 and leaves no ledger row, so the ledger still
    // holds five.
    EXPECT_EQ(runTask(wallet().earn("rewarded_ad", 30)), 0);
    EXPECT_EQ(ledger().size(), 5);
    clock->advance(24h);
    EXPECT_EQ(runTask(wallet().earn("rewarded_ad", 30)), 30);
    // The counter belongs to a date: the first ad of the next day sets it to 1 instead of raising
    // it to 6.
    EXPECT_EQ(stored().adClaimsToday, 1);

    const CoinConfig c = CoinConfig::defaults();
    // Seconds add up over the day: 700, then 1900, then 4900, each total passing one more tier.
    // Every tier paid sets its own bit, so the mask goes 1, 3, 7.
    EXPECT_EQ(awaitList(wallet().recordReadingSeconds(700, c)), QList<int>{5});
    EXPECT_EQ(stored().readRewardsClaimedMask, 1);
    EXPECT_EQ(awaitList(wallet().recordReadingSeconds(1200, c)), QList<int>{10});
    EXPECT_EQ(stored().readRewardsClaimedMask, 3);
    EXPECT_EQ(awaitList(wallet().recordReadingSeconds(3000, c)), QList<int>{15});
    EXPECT_EQ(stored().readRewardsClaimedMask, 7);
    // With all three bits set, more reading the same day pays nothing, however long it is.
    EXPECT_TRUE(awaitList(wallet().recordReadingSeconds(4000, c)).isEmpty());
    EXPECT_TRUE(awaitList(wallet().recordReadingSeconds(0, c)).isEmpty());
    clock->advance(24h);
    // The tiers one stretch pays are announced once, as their sum (the gain line's coin row shows it).
    QSignalSpy paid(&wallet(), &WalletNotifier::readingCoinsPaid);
    // The new day has cleared both the seconds and the mask, so one stretch of 3700 seconds passes
    // all three tiers and pays them in one call.
    EXPECT_EQ(awaitList(wallet().recordReadingSeconds(3700, c)), (QList<int>{5, 10, 15}));
    EXPECT_TRUE(awaitList(wallet().recordReadingSeconds(60, c)).isEmpty());
    ASSERT_EQ(paid.size(), 1);
    EXPECT_EQ(paid.at(0).at(0).toLongLong(), 30);

    // The balance is changed directly in the database, behind the notifier's back. The spends
    // below must judge by this stored 30, not by a balance remembered in memory.
    exec("UPDATE coin_wallet SET balance = 30 WHERE id = 1");
    const int rows = int(ledger().size());
    // One coin too many: the result carries both the price and the balance so the caller can tell
    // what is missing, and nothing is written to the ledger.
    const SpendResult short_ = runTask(wallet().spend(31, "batch_download", QString("novel:k:ch1-31")));
    ASSERT_TRUE(std::holds_alternative<SpendInsufficient>(short_));
    EXPECT_EQ(std::get<SpendInsufficient>(short_).needed, 31);
    EXPECT_EQ(std::get<SpendInsufficient>(short_).balance, 30);
    EXPECT_EQ(ledger().size(), rows);
    // Spending the exact balance is allowed and leaves 0.
    const SpendResult ok = runTask(wallet().spend(30, "batch_download", QString("novel:k:ch1-30")));
    ASSERT_TRUE(std::holds_alternative<SpendOk>(ok));
    EXPECT_EQ(std::get<SpendOk>(ok).newBalance, 0);
    EXPECT_EQ(ledger().last().delta, -30);
    EXPECT_EQ(ledger().last().syncState, "pending");
}

TEST_F(WalletTest, OperationsStartedTogetherAllCountAndAClaimCountsOnce)
{
    // REPLACE drops the old row, so columns not named here, among them the daily claim and the
    // streak, return to their defaults.
    exec("INSERT OR REPLACE INTO coin_wallet (id, balance) VALUES (1, 100)");
    std::vector<QCoro::Task<int>> earns;
    std::vector<QCoro::Task<SpendResult>> spends;
    for (int i = 0; i < 10; ++i) {
        // A QCoro task starts running when it is created, so these calls overlap; awaiting each
        // one here would run them in turn and test nothing about overlap.
        earns.push_back(wallet().earn("first_add_novel", 7));
        // Ten spends of 3 need 30 coins, which the starting 100 covers even if no credit has
        // landed yet. Each spend must therefore succeed in any order.
        spends.push_back(wallet().spend(3, "chapter_download"));
    }
    earns.push_back(wallet().earn("daily_login"));
    earns.push_back(wallet().earn("daily_login"));
    int credited = 0;
    for (auto &task : earns)
        credited += runTask(task);
    for (auto &task : spends)
        EXPECT_TRUE(std::holds_alternative<SpendOk>(runTask(task)));
    EXPECT_EQ(credited, 70 + 5);
    // 100 + 70 + 5 - 30 = 145. An operation working from a stale balance would overwrite another's
    // change and miss this total.
    EXPECT_EQ(stored().balance, 100 + 70 + 5 - 30);
    int daily = 0;
    for (const CoinTransactionLocal &row : ledger())
        daily += row.reason == "daily_login";
    EXPECT_EQ(daily, 1);
}

TEST_F(WalletTest, AGuestsRowsWaitAndTheMigrationHandsTheWholeBalanceOver)
{
    runTask(wallet().earn("first_add_novel", 40));
    settle();
    // Nobody is signed in, so the earning stays in the local ledger and no upload is sent.
    EXPECT_EQ(service.syncCount(), 0);
    EXPECT_EQ(ledger().first().syncState, "pending");
    service.balance = 15;
    signIn();
    runTask(wallet().migrateOnAuth());
    ASSERT_EQ(service.migrations.size(), 1);
    EXPECT_EQ(service.migrations.first().value("local_balance").toInteger(), 40);
    EXPECT_FALSE(service.migrations.first().contains("ad_free_until"));
    // The service adds the guest's 40 to its own 15, and the wallet takes over the resulting 55.
    EXPECT_EQ(stored().balance, 55);
    // The migrated total already contains this row. Left pending, it could be uploaded later and
    // credit the same 40 a second time.
    EXPECT_EQ(ledger().first().syncState, "synced");
}

TEST_F(WalletTest, AMigrationAfterTheSignInRefreshHandsOverOnlyTheGuestsCoins)
{
    runTask(wallet().earn("first_add_novel", 40));
    settle();
    service.balance = 500;
    signIn();
    // The account change refreshes the balance before the sign-in flow gets to the migration.
    runTask(wallet().refreshFromServer());
    settle();
    // The refresh puts the unconfirmed 40 on top of the server's 500, so the stored balance is no
    // longer the guest's own amount.
    EXPECT_EQ(stored().balance, 540);
    runTask(wallet().migrateOnAuth());
    ASSERT_EQ(service.migrations.size(), 1);
    // The migration must send the 40 the guest earned. Sending the stored 540 would count the
    // account's 500 twice and leave it at 1040.
    EXPECT_EQ(service.migrations.first().value("local_balance").toInteger(), 40);
    EXPECT_EQ(service.balance, 540);
    EXPECT_EQ(stored().balance, 540);
}

TEST_F(WalletTest, UploadsReconcileWithWhatTheServiceHasNotConfirmed)
{
    signIn();
    service.balance = 100;
    settle();
    exec("INSERT INTO coin_transactions (delta, reason, idempotency_key, created_at, sync_state) VALUES (-30, 'x', 'p', 0, 'pending'), (5, 'y', 'f', 0, 'failed')");
    // The refresh stores the server's 100 with the unconfirmed -30 and +5; the retry that follows fails.
    service.onSync = [](const QJsonObject &) { return FakeHttpReply::json(QJsonObject{{"balance", 100}}, 503); };
    runTask(wallet().refreshFromServer());
    // 100 - 30 + 5 = 75: pending and failed rows both count as unconfirmed. The 503 on their retry
    // does not change the balance.
    EXPECT_EQ(stored().balance, 75);
    settle();
    service.onBalance = [] { return FakeHttpReply::json(QJsonObject{{"balance", 10}}); };
    exec("DELETE FROM coin_transactions WHERE idempotency_key = 'f'");
    // With the failed row gone, only the -30 is left, and it is put back to pending whatever the
    // earlier retry made of it.
    exec("UPDATE coin_transactions SET sync_state = 'pending'");
    // Ten minutes outlast the window the 503 opened, which is at most 300 seconds when the answer
    // names no Retry-After.
    clock->advance(10min);
    runTask(wallet().refreshFromServer());
    // 10 - 30 would be -20; the stored balance stops at 0.
    EXPECT_EQ(stored().balance, 0);
}

TEST_F(WalletTest, ACappedAdIsRewrittenOnceAndTheDayIsFull)
{
    signIn();
    settle();
    // Only ad uploads get the refusal. Returning no reply leaves other uploads to the fake
    // service's usual answer, which the last part of this test needs.
    service.onSync = [](const QJsonObject &body) -> std::optional<FakeHttpReply> {
        if (body.value("reason").toString().startsWith("rewarded_ad"))
            return FakeHttpReply::json(QJsonObject{{"balance", 0}, {"accepted", false}, {"applied_delta", 0}});
        return std::nullopt;
    };
    // For a signed-in user the ad's result follows the service's answer: 30 was asked for, 0 was
    // applied, and 0 is returned.
    EXPECT_EQ(runTask(wallet().earn("rewarded_ad", 30, CoinConfig::defaults())), 0);
    const CoinTransactionLocal row = ledger().first();
    EXPECT_EQ(row.delta, 0);
    EXPECT_EQ(row.reason, "rewarded_ad:capped");
    EXPECT_EQ(row.syncState, "synced");
    // One ad was watched here, yet the counter jumps to the daily limit of 5. The service has said
    // the day is full, so the local rule must refuse further ads too.
    EXPECT_EQ(stored().adClaimsToday, 5);
    EXPECT_EQ(stored().balance, 0);
    // Capped again (a retried upload), the reason keeps one suffix.
    runTask(wallet().syncDeltaInBackground(0, "rewarded_ad:capped", row.idempotencyKey, std::nullopt));
    EXPECT_EQ(ledger().first().reason, "rewarded_ad:capped");
    // An answer without "accepted" and "applied_delta" keeps the row's delta.
    service.onSync = nullptr;
    runTask(wallet().earn("first_add_novel", 10));
    settle();
    // The upload runs in the background after the credit has returned, so the row is polled for
    // instead of being read at once.
    settleUntil([&] { return ledger().last().delta == 10; });
    EXPECT_EQ(ledger().last().delta, 10);
    EXPECT_EQ(ledger().last().syncState, "synced");
    EXPECT_EQ(service.syncs.last().value("occurred_at").toString().endsWith("Z"), true);
}

TEST(WalletBackoff, WindowsGrowAndHonourRetryAfter)
{
    // Each case is the attempts so far, the Retry-After in seconds and the expected wait. The wait
    // doubles from 2 and stops at 300: 7 attempts give 256, 8 would give 512. The longer of this
    // and Retry-After wins, so 3 attempts with 1 give 16, while 900 passes the 300 ceiling.
    const QList<std::tuple<int, std::optional<qint64>, qint64>> cases{
        {0, std::nullopt, 2}, {1, std::nullopt, 4}, {7, std::nullopt, 256}, {8, std::nullopt, 300}, {20, std::nullopt, 300},
        {0, 120, 120}, {3, 1, 16}, {8, 900, 900}};
    for (const auto &[attempts, retryAfter, seconds] : cases)
        EXPECT_EQ(WalletNotifier::backoffSeconds(attempts, retryAfter), seconds) << attempts;
}

TEST_F(WalletTest, TransientFailuresOpenTheWindowAndTheQueueRetriesAfterARefresh)
{
    signIn();
    settle();
    const auto fail = [this](int status, QByteArray retryAfter) {
        // The handler is called long after this helper has returned, so it holds the status and
        // header by value.
        service.onSync = [status, retryAfter](const QJsonObject &) {
            FakeHttpReply reply = FakeHttpReply::json(QJsonObject{{"detail", "busy"}}, status);
            if (!retryAfter.isEmpty())
                reply.headers.append({"Retry-After", retryAfter});
            return reply;
        };
    };
    // This dereferences an optional, so it may be called only after a failure has opened a window.
    const auto windowSeconds = [this] { return clock->now().secsTo(*wallet().syncBackoffUntil()); };
    fail(503, "120");
    EXPECT_EQ(runTask(wallet().syncDeltaInBackground(1, "a", "k1", std::nullopt)), WalletNotifier::SyncOutcome::busy);
    EXPECT_EQ(windowSeconds(), 120);
    // While the window is open an upload fails without a request.
    const int sent = service.syncCount();
    // A spend of 0 still writes a ledger row, which gives the closed window something to refuse
    // without touching the balance.
    runTask(wallet().spend(0, "chapter_download"));
    settle();
    settleUntil([&] { return service.syncCount() == sent; });
    EXPECT_EQ(service.syncCount(), sent);
    EXPECT_EQ(ledger().last().syncState, "failed");
    clock->advance(121s);
    fail(503, "");
    EXPECT_EQ(runTask(wallet().syncDeltaInBackground(1, "a", "k2", std::nullopt)), WalletNotifier::SyncOutcome::busy);
    // The second failure has no Retry-After, so its window comes from the doubling alone: one
    // earlier attempt gives 4 seconds.
    EXPECT_EQ(windowSeconds(), 4);
    clock->advance(5s);
    // A Retry-After written as a date is not used as a wait; the window falls back to the
    // doubling, 8 seconds after two earlier attempts.
    fail(503, "Wed, 21 Oct 2026 07:28:00 GMT");
    runTask(wallet().syncDeltaInBackground(1, "a", "k3", std::nullopt));
    EXPECT_EQ(windowSeconds(), 8);
    clock->advance(9s);
    fail(400, "");
    EXPECT_EQ(runTask(wallet().syncDeltaInBackground(1, "a", "k4", std::nullopt)), WalletNotifier::SyncOutcome::failed);
    // A refusal that a retry cannot cure opens no window.
    EXPECT_EQ(wallet().syncBackoffAttempts(), 3);

    // The retry queue takes the failed rows after a successful refresh, stopping at the first busy one.
    exec("DELETE FROM coin_transactions");
    exec("INSERT INTO coin_transactions (delta, reason, idempotency_key, created_at, sync_state) VALUES "
         "(1, 'a', 'q1', 1, 'failed'), (2, 'a', 'q2', 2, 'failed'), (3, 'a', 'q3', 3, 'failed'), (4, 'a', 'q4', 4, 'pending')");
    clock->advance(10min);
    int calls = 0;
    service.onSync = [&calls](const QJsonObject &) -> std::optional<FakeHttpReply> {
        // The second upload of the run is refused as busy, which must end the run before q3 is
        // tried.
        if (++calls == 2)
            return FakeHttpReply::json(QJsonObject{}, 503);
        return std::nullopt;
    };
    const int before = service.syncCount();
    runTask(wallet().refreshFromServer());
    // The long settle gives a wrong third request time to arrive; the poll below would be content
    // as soon as two were counted.
    settle(400);
    settleUntil([&] { return service.syncCount() - before == 2; });
    EXPECT_EQ(service.syncCount() - before, 2);
    QStringList states;
    for (const CoinTransactionLocal &row : ledger())
        states << row.syncState;
    // q1 went through, q2 met the 503 and q3 was not tried. q4 is pending, not failed, so this
    // queue leaves it alone.
    EXPECT_EQ(states, (QStringList{"synced", "failed", "failed", "pending"}));
}

TEST_F(WalletTest, FixedKeysBonusesAndAFreshSync)
{
    signIn();
    settle();
    // Two reports of the same rank, even at once, leave one row.
    auto first = wallet().recordProgressReward(50, 3);
    auto second = wallet().recordProgressReward(50, 3);
    runTask(first);
    runTask(second);
    runTask(wallet().recordProgressReward(50, 3));
    int rewards = 0;
    for (const CoinTransactionLocal &row : ledger())
        if (row.reason == "progress_reward") {
            ++rewards;
            // The key is built from the rank, not made at random, so a repeated report of rank 3
            // meets the row already there.
            EXPECT_EQ(row.idempotencyKey, "progress_reward:3");
            EXPECT_EQ(row.syncState, "synced");
        }
    EXPECT_EQ(rewards, 1);

    EXPECT_EQ(runTask(wallet().claimBonus("signup")), 30);
    EXPECT_TRUE(stored().signupBonusClaimed);
    const int rows = int(ledger().size());
    service.bonusesClaimed.insert("first_login");
    // The service had already granted this bonus, so nothing is paid and no row is written. The
    // local flag is still set, so the wallet agrees with the service.
    EXPECT_EQ(runTask(wallet().claimBonus("first_login")), 0);
    EXPECT_TRUE(stored().firstLoginBonusClaimed);
    EXPECT_EQ(ledger().size(), rows);

    // A notifier built within five minutes of the last sync asks nothing.
    const int requests = api.totalRequests();
    WalletNotifier fresh;
    settle();
    settleUntil([&] { return api.totalRequests() == requests; });
    EXPECT_EQ(api.totalRequests(), requests);
}

// Every "once" credit meeting a second claim in flight pays once: the flag is tested beside the credit, and a
// second claim while one runs gets that claim's answer.
TEST_F(WalletTest, OnceCreditsClaimedTogetherPayOnce)
{
    // A guest's welcome bonus, opened twice at once: one grant, both told its amount.
    auto opening = wallet().grantWalletOpenBonusIfEligible(CoinConfig::defaults());
    auto reopening = wallet().grantWalletOpenBonusIfEligible(CoinConfig::defaults());
    EXPECT_EQ(runTask(opening), 20);
    // The second caller is told 20 as well, though only one credit is made. Adding up the answers
    // would overstate the grant; the ledger holds the true count.
    EXPECT_EQ(runTask(reopening), 20);
    EXPECT_EQ(runTask(wallet().grantWalletOpenBonusIfEligible(CoinConfig::defaults())), 0) << "claimed";
    // A bonus reason credited twice together: its flag is tested in the credit's transaction.
    auto first = wallet().earn("signup_bonus", 30);
    auto second = wallet().earn("signup_bonus", 30);
    // Unlike the welcome bonus above, the second call here gets 0: one answer is 30, the other 0.
    EXPECT_EQ(runTask(first) + runTask(second), 30);
    // A caller's own "once": nothing when its claim finds the flag set, and a failing claim stores nothing.
    EXPECT_EQ(runTask(wallet().earn("first_add_novel", 10, std::nullopt, std::nullopt, [](SqlConnection &) { return false; })), 0);
    // The callback writes through the connection of the credit's own transaction. When it throws,
    // that write is rolled back together with the credit, and the task ends in failure.
    const TaskOutcome<int> failed = awaitTask(wallet().earn("first_add_novel", 10, std::nullopt, std::nullopt, [](SqlConnection &conn) -> bool {
        conn.execute(QStringLiteral("UPDATE coin_wallet SET login_nudge_shown = 1 WHERE id = 1"));
        throw std::runtime_error("the flag could not be written");
    }));
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(stored().loginNudgeShown) << "the claim's own write went with the failed credit";
    int welcome = 0, signup = 0, firstNovel = 0;
    for (const CoinTransactionLocal &row : ledger()) {
        welcome += row.reason == "wallet_open_bonus";
        signup += row.reason == "signup_bonus";
        firstNovel += row.reason == "first_add_novel";
    }
    EXPECT_EQ(welcome, 1);
    EXPECT_EQ(signup, 1);
    EXPECT_EQ(firstNovel, 0);
    // The welcome bonus of 20 and one signup bonus of 30; the refused and failed credits add
    // nothing.
    EXPECT_EQ(stored().balance, 50);

    // A member's service bonus claimed twice at once: one request, one row under the fixed key, both answers.
    signIn();
    settle();
    const auto bonusRequests = [this] {
        int n = 0;
        // Signing in causes requests of its own, so only those to the bonus path are counted.
        for (const FakeHttpRequest &request : api.requests(0))
            n += request.path.endsWith(QLatin1String("/wallet/bonus"));
        return n;
    };
    auto claiming = wallet().claimBonus("first_login");
    auto claimingAgain = wallet().claimBonus("first_login");
    EXPECT_EQ(runTask(claiming), 30);
    EXPECT_EQ(runTask(claimingAgain), 30);
    EXPECT_EQ(bonusRequests(), 1);
    // The service answering a grant again for a bonus already in the ledger: no second row, no new credit.
    service.bonusesClaimed.clear();
    // With its memory cleared the service would grant the bonus anew. The row already stored under
    // the fixed key stops a second credit, and the caller gets 0.
    EXPECT_EQ(runTask(wallet().claimBonus("first_login")), 0);
    int fixed = 0;
    for (const CoinTransactionLocal &row : ledger())
        fixed += row.idempotencyKey == "bonus:first_login:v1";
    EXPECT_EQ(fixed, 1);
}

TEST_F(WalletTest, RowsLeftPendingByAnEarlierRunAreRetriedWithTheirOwnKeys)
{
    exec("INSERT INTO coin_transactions (delta, reason, idempotency_key, created_at, sync_state) VALUES (7, 'reading_time', 'old-key', 1, 'pending')");
    exec("UPDATE coin_wallet SET balance = 7 WHERE id = 1");
    service.balance = 0;
    signIn();
    // A second notifier on the same database plays the part of the next program start, finding a
    // row whose upload was left unfinished.
    WalletNotifier restarted;
    settle(500);
    settleUntil([&] { return service.syncCount() == 1; });
    ASSERT_EQ(service.syncCount(), 1);
    // The stored key is sent, not a new one, so a service that had already received the upload can
    // recognise the repeat.
    EXPECT_EQ(service.syncs.first().value("idempotency_key").toString(), "old-key");
    EXPECT_EQ(service.balance, 7);
    // A guest's rows are the migration's: they stay pending.
    exec("INSERT INTO coin_transactions (delta, reason, idempotency_key, created_at, sync_state) VALUES (3, 'x', 'guest-key', 2, 'pending')");
    AppAuthState guestState;
    // Loaded with no account means a guest, as opposed to a sign-in state that is not known yet.
    guestState.loaded = true;
    AccountStateSource::instance().setState(guestState);
    WalletNotifier asGuest;
    settle(300);
    settleUntil([&] { return service.syncCount() == 1; });
    EXPECT_EQ(service.syncCount(), 1);
}

TEST_F(WalletTest, DownloadsPayTheBatchPriceAndGetItBackWhenTheyCannotStart)
{
    exec("UPDATE coin_wallet SET balance = 150 WHERE id = 1");
    // 101 chapters, both ends counted, cost the ceiling of 100 and leave 50 of the 150.
    const auto [price, paid] = runTask(wallet().payForChapters("wtr:veyl", 1, 101));
    EXPECT_EQ(price, 100);
    EXPECT_TRUE(std::holds_alternative<SpendOk>(paid));
    EXPECT_EQ(ledger().last().reason, "batch_download");
    EXPECT_EQ(ledger().last().refId, QString("novel:wtr:veyl:ch1-101"));
    const auto [one, single] = runTask(wallet().payForChapters("wtr:veyl", 7, 7));
    EXPECT_EQ(one, 1);
    EXPECT_EQ(ledger().last().reason, "chapter_download");
    // A single chapter is written as "ch7", without a range, and under its own reason. It costs 1
    // and leaves 49.
    EXPECT_EQ(ledger().last().refId, QString("novel:wtr:veyl:ch7"));
    const int rows = int(ledger().size());
    const auto [asked, refused] = runTask(wallet().payForChapters("wtr:veyl", 1, 60));
    // The price is returned even when the payment is refused, and the refusal reports the 49 coins
    // at hand.
    EXPECT_EQ(asked, 60);
    ASSERT_TRUE(std::holds_alternative<SpendInsufficient>(refused));
    EXPECT_EQ(std::get<SpendInsufficient>(refused).balance, 49);
    EXPECT_EQ(ledger().size(), rows);
    runTask(wallet().refundChapters("wtr:veyl", 7, 7));
    // The refund returns the 1 coin paid for chapter 7: 49 + 1 = 50. Its reference uses the range
    // form even for one chapter, hence "7–7" in the label.
    EXPECT_EQ(stored().balance, 50);
    EXPECT_EQ(transactionLook(ledger().last().reason, ledger().last().refId).label, "Refund — 1 chapter (ch. 7–7)");
    // A key holding an escape ("%2F") is stored as it is: the chapter numbers fill the reference's own places only.
    runTask(wallet().refundChapters("wtr:a%2Fb", 7, 7));
    // Chained QString::arg calls would take the "%2" inside the key for a place marker and put a
    // chapter number there, breaking the link to the novel.
    EXPECT_EQ(ledger().last().refId, QString("refund:novel:wtr:a%2Fb:ch7-7"));
}

TEST(WalletTiles, LabelsMilestonesAndTheWeek)
{
    const TransactionLook batch = transactionLook("batch_download", QString("novel:wtr:abc:ch3-12"));
    ASSERT_TRUE(batch.ref.has_value());
    // The novel key has a colon of its own, so the reference cannot simply be cut at each colon.
    EXPECT_EQ(batch.ref->novelKey, "wtr:abc");
    // Both ends count: 12 - 3 + 1 = 10.
    EXPECT_EQ(batch.ref->count(), 10);
    EXPECT_EQ(batch.label, "Downloaded 10 chapters (ch. 3\u201312)");
    EXPECT_EQ(transactionLook("refund", QString("refund:novel:k:ch1-1")).label, "Refund \u2014 1 chapter (ch. 1\u20131)");
    // A range whose start is not a number yields no reference at all, rather than one with a
    // made-up chapter.
    EXPECT_FALSE(transactionLook("batch_download", QString("novel:k:chx-3")).ref.has_value());
    // Without a readable chapter range the label falls back to the general wording for the reason;
    // an unknown reason is shown as it stands.
    EXPECT_EQ(transactionLook("batch_download", QString("novel:k")).label, "Chapter download");
    EXPECT_EQ(transactionLook("mystery", std::nullopt).label, "mystery");

    // 1500 seconds are 25 minutes. Mask 1 marks the first tier as paid, so the next target is 30
    // minutes for 10 coins; the total of 30 is the sum of the three tiers, not what has been
    // earned.
    const ReadingMilestones m = readingMilestones(1500, 1, {10, 30, 60}, {5, 10, 15}, 3);
    EXPECT_EQ(m.minutesRead, 25);
    EXPECT_EQ(m.targetMinutes, 30);
    EXPECT_EQ(m.targetCoins, 10);
    EXPECT_EQ(m.totalCoins, 30);
    EXPECT_TRUE(m.chips[0].claimed);
    EXPECT_FALSE(m.chips[1].reached);
    // Reading far beyond the last tier keeps the progress at 1.0, so a bar drawn from it does not
    // overrun.
    EXPECT_DOUBLE_EQ(readingMilestones(99999, 7, {10, 30, 60}, {5, 10, 15}, 3).progress, 1.0);

    // Day 8 with today claimed opens a new week: position 1, one stop completed and no line drawn
    // yet.
    const StreakCalendar eighth = streakCalendar(8, CoinConfig::defaults().streakDayCoins, true);
    EXPECT_EQ(eighth.position, 1);
    EXPECT_EQ(eighth.completed, 1);
    EXPECT_EQ(eighth.lineSlots, 0);
    const StreakCalendar seventh = streakCalendar(7, CoinConfig::defaults().streakDayCoins, false);
    // Stops are indexed from 0, so index 6 is day 7. It is still unclaimed, which makes it the
    // current stop and leaves six completed.
    EXPECT_TRUE(seventh.stops[6].current());
    EXPECT_EQ(seventh.completed, 6);
    const StreakCalendar none = streakCalendar(0, CoinConfig::defaults().streakDayCoins, false);
    // A streak of 0 points at the first stop, the one a first claim would fill.
    EXPECT_TRUE(none.stops[0].current());
}
