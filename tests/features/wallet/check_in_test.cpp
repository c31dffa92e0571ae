// The automatic daily check-in (its conditions, one run at a time, the dialog's figures) and the coin
// reminder's time.
#include "wallet_fixture.h"

#include "core/notifications/notification_ids.h"
#include "core/notifications/notification_service.h"
#include "features/wallet/presentation/check_in/daily_check_in.h"
#include "support/wait_until.h"

#include <QCoro/QCoroTimer>

namespace {

struct Shown {
    QList<DailyCheckIn::Dialog> dialogs;
    bool readerOpen = false;
    QString path = QStringLiteral("/tab/library");
};

DailyCheckIn::Environment environmentFor(Shown &shown)
{
    DailyCheckIn::Environment env;
    env.onboarded = [] { return true; };
    env.readerOpen = [&shown] { return shown.readerOpen; };
    env.routePath = [&shown] { return shown.path; };
    env.showDialog = [&shown](DailyCheckIn::Dialog dialog) -> QCoro::Task<> {
        shown.dialogs.append(dialog);
        co_return;
    };
    return env;
}

} // namespace

TEST_F(WalletTest, TheCheckInClaimsForReturningUsersOnly)
{
    Shown shown;
    DailyCheckIn &checkIn = DailyCheckIn::instance();
    checkIn.setEnvironment(environmentFor(shown));
    settle();
    // Before the slot opens nothing runs; a user who never claimed sees nothing.
    runTask(checkIn.maybeRun());
    runTask(checkIn.openLaunchSlot());
    EXPECT_TRUE(shown.dialogs.isEmpty());
    EXPECT_TRUE(ledger().isEmpty());

    // Four earlier days claimed: the fifth pays 20 and tomorrow shows 25.
    for (int day = 0; day < 4; ++day) {
        setLocal(QDate(2026, 2, 1).addDays(day), QTime(9, 30));
        runTask(wallet().earn("daily_login"));
    }
    setLocal(QDate(2026, 2, 5), QTime(7, 0));
    settle();
    shown.path = "/auth/sign-in";
    runTask(checkIn.maybeRun());
    shown.path = "/tab/library";
    shown.readerOpen = true;
    runTask(checkIn.maybeRun());
    EXPECT_TRUE(shown.dialogs.isEmpty());
    shown.readerOpen = false;
    // Two triggers at once make one run.
    auto a = checkIn.maybeRun();
    auto b = checkIn.maybeRun();
    runTask(a);
    runTask(b);
    ASSERT_EQ(shown.dialogs.size(), 1);
    EXPECT_EQ(shown.dialogs[0].coins, 20);
    EXPECT_EQ(shown.dialogs[0].streakDay, 5);
    EXPECT_EQ(shown.dialogs[0].tomorrowCoins, 25);
    EXPECT_EQ(DailyCheckIn::streakLine(5), "5 days in a row");
    EXPECT_EQ(DailyCheckIn::streakLine(7), "Week complete, bonus included");

    // After a lapse the claim starts the streak again.
    setLocal(QDate(2026, 2, 9), QTime(7, 0));
    settle();
    runTask(checkIn.maybeRun());
    ASSERT_EQ(shown.dialogs.size(), 2);
    EXPECT_EQ(shown.dialogs[1].coins, 5);
    EXPECT_EQ(DailyCheckIn::streakLine(shown.dialogs[1].streakDay), "Your streak has started");
}

TEST_F(WalletTest, PromptsAfterTheCheckInWaitForItsLaunchRunAndSeeItsCoins)
{
    // A returning user: yesterday claimed, so the launch run pays today's coins and shows its dialog.
    setLocal(QDate(2026, 2, 4), QTime(9, 30));
    runTask(wallet().earn("daily_login"));
    setLocal(QDate(2026, 2, 5), QTime(9, 30));
    settle();
    Shown shown;
    QList<qint64> balanceWhenTurnCame;
    bool releaseDialog = false;
    DailyCheckIn::Environment env = environmentFor(shown);
    env.showDialog = [&shown, &releaseDialog](DailyCheckIn::Dialog dialog) -> QCoro::Task<> {
        shown.dialogs.append(dialog);
        while (!releaseDialog) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
            co_await std::move(pause);
        }
    };
    DailyCheckIn &checkIn = DailyCheckIn::instance();
    checkIn.setEnvironment(env);

    // Asked for before the slot opens (the wallet loads first at start): the turn waits for the launch run.
    auto turn = [&]() -> QCoro::Task<> {
        auto waiting = checkIn.waitTurn();
        co_await waiting;
        balanceWhenTurnCame.append(wallet().state().balance);
    }();
    settle();
    EXPECT_FALSE(turn.isReady());
    auto launch = checkIn.openLaunchSlot();
    ASSERT_TRUE(waitUntil([&] { return shown.dialogs.size() == 1; }));
    settle();
    EXPECT_FALSE(turn.isReady()) << "the check-in's dialog is still showing";
    releaseDialog = true;
    runTask(launch);
    ASSERT_TRUE(waitUntil([&] { return turn.isReady(); }));
    EXPECT_EQ(balanceWhenTurnCame, QList<qint64>{5 + 8});

    // Once the launch run is over the turn is there at once while no run is in progress.
    auto later = checkIn.waitTurn();
    EXPECT_TRUE(later.isReady());
}

TEST_F(WalletTest, TheReminderWaitsForNineAndFollowsItsSwitch)
{
    WalletState unclaimed;
    const QDate today(2026, 2, 5);
    const auto local = [&](int hour) { return QDateTime(today, QTime(hour, 0), Qt::LocalTime); };
    EXPECT_EQ(CoinReminderService::reminderTime(unclaimed, local(8)), local(9));
    EXPECT_EQ(CoinReminderService::reminderTime(unclaimed, local(10)), local(9).addDays(1));
    WalletState claimed;
    claimed.dailyClaimedAt = local(7);
    EXPECT_EQ(CoinReminderService::reminderTime(claimed, local(8)), local(9).addDays(1));

    setLocal(today, QTime(8, 0));
    runTask(CoinReminderService::instance().reschedule());
    EXPECT_EQ(NotificationService::instance().scheduledAt(NotificationIds::coinReminder), local(9));
    exec("UPDATE notification_prefs SET coin_available_enabled = 0 WHERE id = 1");
    runTask(CoinReminderService::instance().reschedule());
    EXPECT_FALSE(NotificationService::instance().scheduledAt(NotificationIds::coinReminder).has_value());

    EXPECT_EQ(formatCountdown(-5), "0m");
    EXPECT_EQ(formatCountdown(59 * 60 + 59), "59m");
    EXPECT_EQ(formatCountdown(3 * 3600 + 7 * 60), "3h 7m");
}
