/*
 * Claims the daily coins at a suitable moment, shows the result, and plans the reminder for the
 * next claim. The launch slot must open before a run can start; from then on maybeRun lets one run
 * through at a time, and run checks the wallet and the environment before it earns. Waiters sleep
 * on runEnded and recheck the flags each time they wake. The reminder service works apart from
 * this, from the stored preferences and wallet rows.
 */
#include "features/wallet/presentation/check_in/daily_check_in.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/coin_wallet_table.h"
#include "core/database/tables/generated/notification_prefs_table.h"
#include "core/logging/log.h"
#include "core/notifications/notification_copy.h"
#include "core/notifications/notification_ids.h"
#include "core/notifications/notification_payload.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/coins.h"

#include "core/platform/signal_wait.h"

DailyCheckIn &DailyCheckIn::instance()
{
    return AppScope::instance().get<DailyCheckIn>();
}

std::unique_ptr<DailyCheckIn> DailyCheckIn::create(AppScope &)
{
    return std::make_unique<DailyCheckIn>();
}

QCoro::Task<> DailyCheckIn::openLaunchSlot()
{
    const OwnerGuard owner(this);
    // Set before the call, as maybeRun returns at once while the slot is closed.
    m_slotOpen = true;
    auto running = maybeRun();
    co_await running;
    // The object may be gone after the wait, so the guard is tested before any member is touched.
    if (!owner || m_launchRunOver)
        co_return;
    m_launchRunOver = true;
    // The run's own signal came while `m_launchRunOver` was still false, which left waitTurn
    // waiting; this second one releases it.
    emit runEnded();
}

QCoro::Task<> DailyCheckIn::waitIdle()
{
    const OwnerGuard owner(this);
    // Checked again after each signal, as another run may have started before this coroutine
    // resumes.
    while (owner && m_running) {
        auto ended = nextSignalOrGone(this, &DailyCheckIn::runEnded);
        co_await ended;
    }
}

QCoro::Task<> DailyCheckIn::waitTurn()
{
    const OwnerGuard owner(this);
    // Unlike waitIdle, this also waits while nothing runs, until the launch slot has had its run.
    while (owner && (!m_launchRunOver || m_running)) {
        auto ended = nextSignalOrGone(this, &DailyCheckIn::runEnded);
        co_await ended;
    }
}

QCoro::Task<> DailyCheckIn::maybeRun()
{
    if (!m_slotOpen || m_running)
        co_return;
    const OwnerGuard owner(this);
    m_running = true;
    try {
        auto running = run();
        co_await running;
    } catch (const std::exception &e) {
        // A failed run is logged and ends like any other; if the exception escaped, `m_running`
        // would stay true and block every later run.
        logLine(QStringLiteral("DailyCheckIn"), QStringLiteral("skipped: ") + QString::fromUtf8(e.what()));
    }
    if (!owner)
        co_return;
    // Cleared before the signal, so a waiter woken by it finds no run in progress.
    m_running = false;
    emit runEnded();
}

QCoro::Task<> DailyCheckIn::run()
{
    WalletNotifier &wallet = WalletNotifier::instance();
    const QDateTime now = AppScope::instance().clock().now();
    // A copy taken before the claim; the streak day below is worked out from it, not from the
    // state the claim leaves behind.
    const WalletState state = wallet.state();
    if (!wallet.loaded() || !state.isDailyClaimable(now) || !state.dailyClaimedAt)
        co_return;
    if (m_env.onboarded && !m_env.onboarded())
        co_return;
    if (m_env.readerOpen && m_env.readerOpen())
        co_return;
    if (m_env.fullScreenAdRecent && m_env.fullScreenAdRecent())
        co_return;
    if (m_env.routePath) {
        const QString path = m_env.routePath();
        // Matched as prefixes, so routes below these paths hold the check-in back too.
        for (const char *held : {"/onboarding", "/force-update", "/auth"})
            if (path.startsWith(QLatin1String(held)))
                co_return;
    }
    const CoinConfig config = wallet.config();
    // A live streak of 4 makes this day 5, and the dialog then announces the reward of day 6 for
    // tomorrow.
    const int streakDay = state.nextStreak(config.streakGraceHours, now);
    auto earning = wallet.earn(QStringLiteral("daily_login"), 0, config);
    const int coins = co_await earning;
    // The reader may have opened or the view gone while the claim was awaited, so both are asked
    // again. The claim has been made by then; only the dialog is dropped.
    if (coins <= 0 || (m_env.mounted && !m_env.mounted()) || (m_env.readerOpen && m_env.readerOpen()) || !m_env.showDialog)
        co_return;
    auto showing = m_env.showDialog(Dialog{coins, config.rewardForStreak(streakDay + 1), config.streakDayCoins, streakDay});
    co_await showing;
}

QString DailyCheckIn::streakLine(int streakDay)
{
    // Days 7, 14 and so on complete a week; the lower bound keeps 0, also a multiple of 7, out.
    if (streakDay >= 1 && streakDay % 7 == 0)
        return L10n::coinsCheckInWeekDone();
    return L10n::coinsCheckInStreak(streakDay);
}

CoinReminderService &CoinReminderService::instance()
{
    return AppScope::instance().get<CoinReminderService>();
}

std::unique_ptr<CoinReminderService> CoinReminderService::create(AppScope &)
{
    return std::make_unique<CoinReminderService>();
}

QDateTime CoinReminderService::reminderTime(const WalletState &wallet, const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    const QDateTime nine(local.date(), QTime(9, 0), Qt::LocalTime);
    // The comparison is strict: at 09:00 exactly, today's slot counts as past even if the reward
    // is unclaimed.
    if (wallet.isDailyClaimable(local) && nine > local)
        return nine;
    return nine.addSecs(24 * 3600);
}

QCoro::Task<> CoinReminderService::reschedule()
{
    AppDatabase &db = DatabaseService::instance().db();
    struct Inputs {
        std::optional<NotificationPrefsLocal> prefs;
        std::optional<CoinWalletLocal> wallet;
    };
    // Both rows are read in one database job, and the table descriptions are captured by value for
    // it.
    auto reading = db.run([prefsTable = db.notificationPrefs(), walletTable = db.coinWallet()](SqlConnection &conn) {
        Inputs in;
        const auto prefs = conn.selectRows(prefsTable, QStringLiteral("SELECT * FROM \"notification_prefs\" WHERE \"id\" = 1"));
        if (!prefs.isEmpty())
            in.prefs = prefs.first();
        const auto wallet = conn.selectRows(walletTable, QStringLiteral("SELECT * FROM \"coin_wallet\" WHERE \"id\" = 1"));
        if (!wallet.isEmpty())
            in.wallet = wallet.first();
        return in;
    });
    const Inputs in = co_await reading;
    NotificationService &notices = NotificationService::instance();
    // A missing preferences row counts as switched on, and a missing wallet row becomes the zero
    // state, which is claimable.
    if (in.prefs && !in.prefs->coinAvailableEnabled) {
        notices.cancel(NotificationIds::coinReminder);
        co_return;
    }
    const QDateTime when = reminderTime(WalletState::fromRow(in.wallet), AppScope::instance().clock().now());
    notices.schedule(NotificationCopy::coinReminderTitle(), NotificationCopy::coinReminderBody(), NotificationChannel::CoinAvailable,
                     NotificationIds::coinReminder, NotificationPayload::wallet(), when);
}

QString formatCountdown(qint64 seconds)
{
    if (seconds < 0)
        return QStringLiteral("0m");
    // Leftover seconds are dropped, not rounded: 59 gives "0m" and 3599 gives "59m".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    if (hours < 1)
        return QString::number(minutes) + QLatin1Char('m');
    return QString::number(hours) + QStringLiteral("h ") + QString::number(minutes) + QLatin1Char('m');
}
