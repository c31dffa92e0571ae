#pragma once

#include "features/achievements/domain/achievement_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class AppDatabase;
class AppScope;
class QQmlEngine;
class QJSEngine;

// Shows badges that were unlocked and not celebrated yet, once nothing is in the way: after the launch prompts
// had their turn, on resume, when the reader closes and when a badge is earned live. The first pass after the
// first-run backfill shows the introduction instead. Unlocks are marked celebrated, and the introduction's
// counter cleared, only once their page is on screen; a pass that is blocked or has no page to show marks nothing.
class AchievementCelebrations : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // 0 nothing, 1 the introduction, 2 the celebration page.
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY pageChanged)
    Q_PROPERTY(bool presenterReady READ presenterReady WRITE setPresenterReady NOTIFY presenterReadyChanged)
public:
    enum Page { none = 0, intro = 1, earned = 2 };

    explicit AchievementCelebrations(std::function<AppDatabase &()> db);
    ~AchievementCelebrations() override;
    static AchievementCelebrations &instance();
    static std::unique_ptr<AchievementCelebrations> create(AppScope &);
    static AchievementCelebrations *create(QQmlEngine *, QJSEngine *);

    // Opens the slot (for the rest of the process) and runs a pass.
    QCoro::Task<> openLaunchSlot();
    // One pass when the slot is open and none runs; never fails.
    QCoro::Task<> maybeRun();
    bool slotOpen() const { return m_slotOpen; }
    bool running() const { return m_running; }

    int page() const { return m_page; }
    QVariantList entries() const { return m_entries; }
    bool presenterReady() const { return m_presenterReady; }
    void setPresenterReady(bool ready);
    // The view reports its page on screen, then closed or replaced by another page.
    Q_INVOKABLE void pageShown();
    Q_INVOKABLE void pageClosed();
    // The collection over the window, from anywhere (the entry card).
    Q_INVOKABLE void openCollection() { emit collectionRequested(); }

    // What may hold a pass back, each asked when it is tested. The daily check-in's run is waited for first.
    std::function<QCoro::Task<>()> waitForCheckIn;
    std::function<bool()> readerOpen;
    std::function<bool()> speechPlaying;
    std::function<bool()> onboarded;
    std::function<bool()> adShowing;
    std::function<QString()> location;

signals:
    void pageChanged();
    void presenterReadyChanged();
    // The page came on screen or went.
    void pageStateChanged();
    void collectionRequested();

private:
    struct Progression {
        bool enabled = false;
        bool revealed = false;
    };
    QCoro::Task<> show();
    QCoro::Task<Progression> progression();
    bool blocked(const Progression &progression) const;
    // Asks the view for the page; true once it is on screen, false when it went without showing.
    QCoro::Task<bool> present(Page page, QVariantList entries);
    QCoro::Task<> pageGone();

    std::function<AppDatabase &()> m_db;
    bool m_slotOpen = false;
    bool m_running = false;
    bool m_presenterReady = false;
    bool m_shown = false;
    int m_page = none;
    QVariantList m_entries;
};

// Installs the celebrations' blockers (reader, speech, onboarding, full-screen ads, the router's location) and
// triggers (each live unlock, the reader closing after 0.8 s).
void installAchievementCelebrations();
