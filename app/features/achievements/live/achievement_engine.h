#pragma once

#include "features/achievements/data/achievement_store.h"
#include "core/platform/clock_timer.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class AppDatabase;
class AppScope;
class LiveCultivationTracker;

// Decides when achievements are evaluated: requests are gathered for 700 ms, one evaluation runs at a time, the
// first one ever records past reading quietly (the backfill), and badges earned while reading or listening are
// announced on earnedLive. It also marks night and dawn reading days and banks listening time.
class AchievementEngine : public QObject
{
    Q_OBJECT
public:
    explicit AchievementEngine(std::function<AppDatabase &()> db);
    ~AchievementEngine() override;
    static AchievementEngine &instance();
    static std::unique_ptr<AchievementEngine> create(AppScope &);

    static constexpr std::chrono::milliseconds debounce{700};
    static constexpr std::chrono::seconds bankEvery{60};

    AchievementStore store() const { return AchievementStore(m_db()); }

    // Asks for an evaluation 700 ms from now; a live request makes it live. Each request postpones it again.
    void request(bool live);
    // Runs what is asked for now: waits for a running evaluation, then runs the pending one, if any.
    QCoro::Task<> flush();
    // Follows the tracker's stored credits (once).
    void attach(LiveCultivationTracker &tracker);
    void onChapterFinished(const QDateTime &at);
    void setListening(bool listening);

    bool pending() const { return m_pending; }
    bool evaluating() const { return m_running; }

signals:
    // The badges a live evaluation newly recorded, in catalogue order.
    void earnedLive(const QStringList &ids);
    // An evaluation ended (run, failed or found nothing).
    void evaluated();

private:
    QCoro::Task<> drain();
    QCoro::Task<> evaluate(bool live);
    QCoro::Task<> markDay(QString kind, qint64 dayKey);
    QCoro::Task<> bankListening();
    qint64 listenedMs() const;
    void armBank();

    std::function<AppDatabase &()> m_db;
    ClockTimer m_debounce;
    ClockTimer m_bank;
    bool m_forced = false;
    bool m_pending = false;
    bool m_running = false;
    QPointer<LiveCultivationTracker> m_tracker;
    QMetaObject::Connection m_credits;
    qint64 m_listenedMs = 0;
    std::optional<qint64> m_listeningSince;
};

// Wires the engine at start-up: the tracker's credits, speech playback, resume and the statistics' cross-device
// revisions (quiet requests), the collections' fingerprint (live), then a first quiet evaluation.
void installAchievements();
