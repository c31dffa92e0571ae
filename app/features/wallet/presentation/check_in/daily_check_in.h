#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class WalletNotifier;
struct CoinConfig;
struct WalletState;

// The day's coins claimed automatically when the application comes to the front, for a user who has claimed
// before (a first claim is always the user's own, from the daily reward card). One run at a time; the launch
// slot opens it once per process.
class DailyCheckIn : public QObject
{
    Q_OBJECT
public:
    struct Dialog {
        int coins = 0;
        int tomorrowCoins = 0;
        QList<int> streakDayCoins;
        int streakDay = 0;
    };
    // What a run looks at and shows; each empty member counts as the quiet answer (nothing in the way).
    struct Environment {
        std::function<bool()> onboarded;
        std::function<bool()> readerOpen;
        std::function<bool()> fullScreenAdRecent;
        std::function<QString()> routePath;
        std::function<bool()> mounted;
        std::function<QCoro::Task<>(Dialog)> showDialog;
    };

    static DailyCheckIn &instance();
    static std::unique_ptr<DailyCheckIn> create(AppScope &);
    DailyCheckIn() = default;

    void setEnvironment(Environment environment) { m_env = std::move(environment); }
    QCoro::Task<> openLaunchSlot();
    QCoro::Task<> maybeRun();
    bool running() const { return m_running; }
    bool slotOpen() const { return m_slotOpen; }
    // Completes when no run is in progress (at once when none is).
    QCoro::Task<> waitIdle();
    // Completes once the launch slot's own run is over and no run is in progress: the prompts that follow the
    // check-in at launch (the login nudge) take their turn after it, not before its slot opens.
    QCoro::Task<> waitTurn();

    // The dialog's streak line: the week complete, "Your streak has started", or the days in a row.
    static QString streakLine(int streakDay);

signals:
    void runEnded();

private:
    QCoro::Task<> run();

    Environment m_env;
    bool m_slotOpen = false;
    bool m_launchRunOver = false;
    bool m_running = false;
};

// The daily-coins reminder (id 800000002, coin-available channel): today at 09:00 when the reward can still
// be claimed and 09:00 is ahead, else tomorrow at 09:00; cancelled when the coin-available switch is off.
class CoinReminderService : public QObject
{
    Q_OBJECT
public:
    static CoinReminderService &instance();
    static std::unique_ptr<CoinReminderService> create(AppScope &);
    CoinReminderService() = default;

    QCoro::Task<> reschedule();
    static QDateTime reminderTime(const WalletState &wallet, const QDateTime &now);
};

// The daily reward card's countdown: "0m" when negative, "59m" below an hour, else "3h 7m".
QString formatCountdown(qint64 seconds);
