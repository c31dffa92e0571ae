/*
 * Runs one celebration pass at a time and hands its page to a view through properties and signals.
 * A pass waits for the check-in, flushes the engine, and then show() picks either the introduction
 * or the pending unlocks. present() publishes the page and sleeps until the view answers with
 * pageShown() or pageClosed(); pageGone() then holds the pass until the page is closed. m_running
 * stays set all that time, so further triggers return at once. Coroutines here outlive their
 * caller, so those that use members after a wait test a QPointer first.
 */
#include "features/achievements/presentation/achievement_celebrations.h"

#include "features/achievements/data/achievement_store.h"
#include "features/achievements/live/achievement_engine.h"
#include "features/achievements/presentation/achievements_model.h"

#include "core/ads/ads_frequency_guard.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "features/cultivation/data/cultivation_store.h"
#include "features/reader/screen/reader_screen_seams.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace {
const QString kTag = QStringLiteral("Achievements");
}

// The database comes as a callable, so it is looked up when a pass needs it and not when this
// object is built.
AchievementCelebrations::AchievementCelebrations(std::function<AppDatabase &()> db) : m_db(std::move(db)) {}

AchievementCelebrations::~AchievementCelebrations() = default;

AchievementCelebrations &AchievementCelebrations::instance()
{
    return AppScope::instance().get<AchievementCelebrations>();
}

std::unique_ptr<AchievementCelebrations> AchievementCelebrations::create(AppScope &)
{
    return std::make_unique<AchievementCelebrations>([]() -> AppDatabase & { return DatabaseService::instance().db(); });
}

AchievementCelebrations *AchievementCelebrations::create(QQmlEngine *, QJSEngine *)
{
    AchievementCelebrations *self = &instance();
    // The object comes from AppScope; without this call the QML engine would own the singleton it
    // was handed and delete it on shutdown.
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

void AchievementCelebrations::setPresenterReady(bool ready)
{
    if (ready == m_presenterReady)
        return;
    m_presenterReady = ready;
    emit presenterReadyChanged();
    // With the view gone nobody would report the page closed, and a pass waiting in present() or
    // pageGone() would keep m_running set for good.
    if (!ready && m_page != none)
        pageClosed();
}

QCoro::Task<> AchievementCelebrations::openLaunchSlot()
{
    m_slotOpen = true;
    auto pass = maybeRun();
    co_await std::move(pass);
}

QCoro::Task<> AchievementCelebrations::maybeRun()
{
    // A trigger that arrives during a pass is dropped, not queued.
    if (!m_slotOpen || m_running)
        co_return;
    QPointer<AchievementCelebrations> self(this);
    m_running = true;
    try {
        if (waitForCheckIn) {
            // The check-in's dialog always comes first.
            auto checkIn = waitForCheckIn();
            co_await std::move(checkIn);
        }
        if (self) {
            auto flushing = AchievementEngine::instance().flush();
            co_await std::move(flushing);
        }
        if (self) {
            auto showing = show();
            co_await std::move(showing);
        }
    } catch (...) {
        // A failure ends this pass only: it is logged, and the reset below lets the next trigger
        // try again.
        logLine(kTag, QStringLiteral("celebration skipped: ") + describeException(std::current_exception()) + QLatin1Char('\n')
                          + thrownStackTrace(std::current_exception()));
    }
    if (self)
        m_running = false;
}

QCoro::Task<AchievementCelebrations::Progression> AchievementCelebrations::progression()
{
    auto job = [](SqlConnection &conn) {
        // Without a state row the result is enabled but not revealed, which blocked() treats as a
        // reason to stop.
        const std::optional<CultivationStateRow> row = CultivationStore::stateOn(conn);
        return Progression{row ? row->enabled : true, row ? row->revealed : false};
    };
    auto task = m_db().run(std::move(job));
    co_return co_await std::move(task);
}

// The progression is passed in because reading it needs a query, while the other conditions are
// asked on the spot. A callback that was not set holds nothing back.
bool AchievementCelebrations::blocked(const Progression &p) const
{
    if (!achievementsEnabled(p.enabled))
        return true;
    if (!p.revealed)
        return true;
    if (onboarded && !onboarded())
        return true;
    if (readerOpen && readerOpen())
        return true;
    if (speechPlaying && speechPlaying())
        return true;
    if (adShowing && adShowing())
        return true;
    if (location) {
        const QString at = location();
        for (const char *prefix : {"/onboarding", "/force-update", "/auth"}) {
            // Matched by prefix, so routes below these count too: "/auth/x" blocks a pass just as
            // "/auth" does.
            if (at.startsWith(QLatin1String(prefix)))
                return true;
        }
    }
    return false;
}

QCoro::Task<bool> AchievementCelebrations::present(Page page, QVariantList entries)
{
    // Without a view there would be no answer to wait for.
    if (!m_presenterReady)
        co_return false;
    QPointer<AchievementCelebrations> self(this);
    // Reset before the page is published; a leftover true from an earlier page would end the wait
    // below at once.
    m_shown = false;
    m_entries = std::move(entries);
    m_page = page;
    // The view may answer inside this emit. The loop tests the state before it waits, so such an
    // answer is not lost.
    emit pageChanged();
    // Until the page is on screen or gone without showing.
    while (self && m_page != none && !m_shown) {
        auto changed = nextSignalOrGone(this, &AchievementCelebrations::pageStateChanged);
        co_await std::move(changed);
    }
    // pageClosed() leaves m_shown set, so a page that was shown and closed before this resumes
    // still counts as shown.
    co_return self && m_shown;
}

QCoro::Task<> AchievementCelebrations::pageGone()
{
    QPointer<AchievementCelebrations> self(this);
    while (self && m_page != none) {
        auto changed = nextSignalOrGone(this, &AchievementCelebrations::pageStateChanged);
        co_await std::move(changed);
    }
}

void AchievementCelebrations::pageShown()
{
    // Ignores a report without a page and a second report for the same one.
    if (m_page == none || m_shown)
        return;
    m_shown = true;
    emit pageStateChanged();
}

void AchievementCelebrations::pageClosed()
{
    if (m_page == none)
        return;
    // The state changes before the signals go out, so a coroutine woken by pageStateChanged
    // already finds no page.
    m_page = none;
    m_entries.clear();
    emit pageChanged();
    emit pageStateChanged();
}

QCoro::Task<> AchievementCelebrations::show()
{
    QPointer<AchievementCelebrations> self(this);
    auto reading = progression();
    const Progression before = co_await std::move(reading);
    // Tested before anything is written: a pass stopped here leaves the counter and the pending
    // unlocks as they were.
    if (!self || blocked(before))
        co_return;
    AchievementStore store(m_db());
    auto introCount = store.counter(QStringLiteral("retro_intro"));
    const qint64 intro = co_await std::move(introCount);
    if (!self)
        co_return;
    if (intro >= 1) {
        // The introduction is offered once: cleared before it is shown, also when no window can show it now.
        auto clearing = store.setCounter(QStringLiteral("retro_intro"), 0);
        co_await std::move(clearing);
        if (!self)
            co_return;
        auto presenting = present(Page::intro, {});
        const bool shown = co_await std::move(presenting);
        if (shown) {
            auto closing = pageGone();
            co_await std::move(closing);
        }
        // The introduction takes up the whole pass, shown or not; pending unlocks are left for a
        // later trigger.
        co_return;
    }
    auto loading = store.pendingCelebrations();
    const QList<AchievementUnlockLocal> pending = co_await std::move(loading);
    if (!self || pending.isEmpty())
        co_return;
    QStringList ids;
    for (const AchievementUnlockLocal &row : pending)
        ids << row.id;
    // Marked celebrated in one go before anything is shown, so no badge is ever celebrated twice; a pass that
    // finds itself blocked from here on shows nothing and leaves them celebrated.
    auto marking = store.markCelebrated(ids);
    co_await std::move(marking);
    if (!self)
        co_return;
    // Ids of no family can never be shown.
    const QList<DisplayEntry> display = earnedForDisplay(ids);
    if (display.isEmpty())
        co_return;
    // The reader, an ad or the settings may have changed during the waits above, so all conditions
    // are tested again on a fresh reading.
    auto again = progression();
    const Progression now = co_await std::move(again);
    if (!self || blocked(now))
        co_return;
    QVariantList entries;
    // AchievementsModel::earnedPage() reads these same keys and takes the first entry as the main
    // badge, so the order matters.
    for (const DisplayEntry &e : display)
        entries.append(QVariantMap{{"familyId", e.family->id}, {"tier", e.tier}});
    auto presenting = present(Page::earned, entries);
    const bool shown = co_await std::move(presenting);
    if (shown) {
        auto closing = pageGone();
        co_await std::move(closing);
    }
}

void installAchievementCelebrations()
{
    AchievementCelebrations &c = AchievementCelebrations::instance();
    c.readerOpen = [] { return ReaderScreenHooks::instance().readerActive(); };
    c.speechPlaying = [] { return ReaderSpeech::instance().state().status == ReaderSpeechState::Status::playing; };
    c.onboarded = [] { return OnboardingStatus::instance().onboarded(); };
    c.adShowing = [] { return FullscreenAdGate::instance().isActiveOrRecentlyDismissed(); };
    c.location = [] { return AppRouter::instance().location(); };
    QObject::connect(&AchievementEngine::instance(), &AchievementEngine::earnedLive, &c, [&c] {
        // A QCoro task starts at once and goes on after its handle is dropped, so nothing needs to
        // keep it.
        auto pass = c.maybeRun();
        Q_UNUSED(pass);
    });
    // A badge earned while reading waits for the reader to close.
    auto wasOpen = std::make_shared<bool>(ReaderScreenHooks::instance().readerActive());
    QObject::connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::readerActiveChanged, &c, [&c, wasOpen] {
        const bool open = ReaderScreenHooks::instance().readerActive();
        // Only the step from open to closed counts; a signal that finds the reader closed as
        // before starts nothing.
        const bool closed = *wasOpen && !open;
        *wasOpen = open;
        if (!closed)
            return;
        // The pointer is a parameter and not a capture: parameters are copied into the coroutine,
        // while captures would die with this temporary lambda during the delay.
        auto later = [](QPointer<AchievementCelebrations> self) -> QCoro::Task<> {
            auto wait = AppScope::instance().clock().delay(std::chrono::milliseconds(800), self.data());
            co_await std::move(wait);
            if (self) {
                // If the reader was opened again within the 800 ms, blocked() stops this pass.
                auto pass = self->maybeRun();
                co_await std::move(pass);
            }
        }(&c);
        Q_UNUSED(later);
    });
}
