#include "app/startup/app_main.h"

#include "app/lifecycle_conductor.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/ads/ads_manager.h"
#include "core/database/chapter_cache_eviction.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/app_review_service.h"
#include "core/analytics/analytics_service.h"
#include "core/notifications/notification_service.h"
#include "core/perf/perf_tier.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "core/storage/character_portrait_storage.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/presentation/account_lifecycle.h"
#include "features/backup/data/backup_reminder.h"
#include "features/backup/data/backup_writer.h"
#include "features/backup/presentation/backup_notifiers.h"
#include "features/backup/presentation/cloud_backup_notifier.h"
#include "features/books/data/import_leftovers.h"
#include "features/books/sync/book_sync_scheduler.h"
#include "features/byo/recipes/recipe_repository.h"
#include "features/circles/presentation/providers/circles_providers.h"
#include "features/community/profile/profile_notifier.h"
#include "features/cosmetics/clocks/cosmetics_clocks.h"
#include "features/cosmetics/painting/cached_pictures.h"
#include "features/downloads/data/auto_download_manager.h"
#include "features/downloads/data/client_batch_orchestrator.h"
#include "features/library_updates/library_sweep.h"
#include "features/notifications/presentation/notification_feed.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/settings/prefs/reading_reminder.h"
#include "features/tts/data/casting/novel_cast_repository.h"
#include "features/tts/data/installed_model_registry.h"
#include "features/tts/data/tts_startup_reconciler.h"
#include "features/wallet/presentation/wallet_wiring.h"

#include <QDir>
#include <QQuickWindow>
#include <QTimer>

namespace {

DecorationLifecycle decorationLifecycleOf(LifecycleConductor::State state)
{
    switch (state) {
    case LifecycleConductor::State::resumed: return DecorationLifecycle::resumed;
    case LifecycleConductor::State::inactive: return DecorationLifecycle::inactive;
    case LifecycleConductor::State::hidden: return DecorationLifecycle::hidden;
    case LifecycleConductor::State::paused: return DecorationLifecycle::paused;
    case LifecycleConductor::State::detached: return DecorationLifecycle::detached;
    }
    return DecorationLifecycle::paused;
}

} // namespace

QCoro::Task<> AppMain::topUpAutoDownloads()
{
    try {
        auto check = AutoDownloadManager::instance().onAppResume();
        co_await check;
    } catch (...) {
        logRaw(QStringLiteral("[App resume] auto-download top-up failed: ") + describeException(std::current_exception()));
    }
}

void AppMain::startHousekeeping()
{
    // The fetch recipes' manifest first: the first page fetched on the device then finds it fresh. The
    // recipe-first setting is read where it is used.
    m_background.push_back(guard(QStringLiteral("RecipeRepository.refreshManifest"), []() -> QCoro::Task<> {
        auto refresh = RecipeRepository::instance().refreshManifest();
        co_await refresh;
    }));
    // Analytics stays inert here (no backend).
    AnalyticsService::instance().init();
    // The store-review status answers whenever it is ready.
    m_background.push_back([]() -> QCoro::Task<> {
        auto review = AppReviewService::instance().init();
        co_await std::move(review);
    }());
    // The daily reading reminder, planned from the stored hour and the last reading.
    ReadingReminderService::instance().reschedule();
    // The daily-coins reminder; planned again after every claim.
    m_background.push_back(rescheduleCoinReminder());
    // The monthly backup reminder, once per start.
    m_background.push_back(BackupReminderService::checkOnLaunch(DatabaseService::instance().db(), AppScope::instance().prefs(),
                                                                QDateTime::currentDateTime()));
    // The chapter cache is trimmed once per launch, in a worker of its own.
    m_background.push_back(evictChapterCache());
    // Archives and working folders of backup jobs a killed run left behind.
    m_background.push_back(guard(QStringLiteral("sweepAbandonedBackups"), []() -> QCoro::Task<> {
        BackupJobDirs::sweepAbandoned();
        BackupWriter::sweepPartials(QDir::tempPath());
        co_return;
    }));
    // Portrait files no cast row names any more. The referenced set is read first; a failure to read it
    // (no database) skips the sweep instead of sweeping against an empty set.
    m_background.push_back(guard(QStringLiteral("CharacterPortraitStorage.sweep"), []() -> QCoro::Task<> {
        NovelCastRepository repository(DatabaseService::instance().db());
        auto referenced = repository.portraitFiles();
        QSet<QString> files = co_await referenced;
        auto sweep = CharacterPortraitStorage::sweep(std::move(files));
        co_await sweep;
    }));
    // Installed voices whose files went missing, an active voice that is gone, week-old interrupted downloads.
    m_background.push_back(guard(QStringLiteral("TtsStartupReconciler"), []() -> QCoro::Task<> {
        AppDatabase &db = DatabaseService::instance().db();
        InstalledModelRegistry registry(db);
        TtsStartupReconciler reconciler(db, registry, AppScope::instance().clock());
        auto run = reconciler.run();
        co_await run;
    }));
    // What a killed import left in the book root: temporary copies and book directories without rows.
    m_background.push_back(guard(QStringLiteral("sweepImportLeftovers"), []() -> QCoro::Task<> {
        auto sweep = sweepImportLeftovers(DatabaseService::instance().db());
        co_await sweep;
    }));
}

void AppMain::followForeground()
{
    // The tier probe decides and starts watching frame times.
    PerfTierNotifier::instance().watchWindow(m_window);
    PerfTierNotifier::instance().runProbe();
    // The decorations' clocks pause off the foreground, and hidden or paused empties their image caches.
    CosmeticsClocks::instance();
    // The account screen's name-effect row says when the chosen effect is paused by that setting.
    if (ProfileNotifier *profile = ProfileNotifier::installed())
        profile->followNameEffectsMode(CosmeticsClocks::instance().nameEffectsMode());
    LifecycleConductor::instance().onStateChange([](LifecycleConductor::State state) {
        if (CosmeticsClocks *clocks = AppScope::instance().find<CosmeticsClocks>())
            clocks->applyLifecycle(decorationLifecycleOf(state));
    });
    // The painters draw moving frames and names' rest frames from the byte-budgeted caches.
    useCachedCosmeticPictures();
    // The inbox feed publishes the unread count to the bell.
    NotificationFeed::instance().pollWatchers();
    // The circles' inbox sweep, after the first frame and on every return (its throttle and the one sweep at a
    // time are its own); not awaited, never fails.
    auto circleSweep = Circles::instance().inboxWatcher().poll();
    Q_UNUSED(circleSweep);
    // On every return to the foreground: the circles' inbox sweeps and the tier re-reads the battery saver;
    // unless a full-screen ad is up or just closed, the watchers poll again, a tap kept in the pending slot
    // routes after the next frame and the ad caches refill.
    LifecycleConductor::instance().onResume([] {
        auto sweep = Circles::instance().inboxWatcher().poll();
        Q_UNUSED(sweep);
        PerfTierNotifier::instance().onResume();
    });
    LifecycleConductor::instance().onResumeOutsideAds([] {
        NotificationFeed::instance().pollWatchers();
        if (const std::optional<NotificationPayload> pending = NotificationService::instance().takePendingPayload())
            QTimer::singleShot(0, [payload = *pending] { NotificationRouter::handleTap(AppRouter::instance(), payload); });
        AdsManager::instance().refillIfEmpty();
        // Not awaited; the throttle keeps these to one per 30 minutes.
        []() -> QCoro::Task<> {
            try {
                auto sweep = LibrarySweepCoordinator::instance().run(false);
                co_await sweep;
            } catch (...) {
                logLine(QStringLiteral("LibrarySweep"), QStringLiteral("resume sweep failed: ") + describeException(std::current_exception()));
            }
        }();
        // The automatic downloads of the novel read last top up on their own, whether or not the download
        // engine's own resume went well.
        auto topUp = topUpAutoDownloads();
        Q_UNUSED(topUp);
    });
    // A signed-in account's library and settings sync again on every return; the reader's open novel keeps
    // its place meanwhile.
    LifecycleConductor::instance().onResume([] {
        const bool reading = ReaderScreenHooks::instance().readerActive();
        AccountLifecycle::instance().resumed(reading);
        // A signed-in library outside the reader asks the scheduler, at most once an hour, whether a cloud
        // backup is due (the scheduler decides from the user's settings); not awaited, never throws.
        if (!reading && AccountStateSource::instance().current().signedIn()) {
            auto check = CloudBackupJobNotifier::instance().maybeRunAutoBackup();
            Q_UNUSED(check);
        }
    });
}

void AppMain::followForegroundTransfers()
{
    // Leaving the window sends the book shelf's and book places' pending changes now (the book sync decides
    // what is pending and whether it may send).
    LifecycleConductor::instance().onPause([] {
        []() -> QCoro::Task<> {
            try {
                auto flushing = BookSyncScheduler::instance().flush();
                co_await flushing;
            } catch (...) {
                logLine(QStringLiteral("AppMain"), QStringLiteral("book sync flush failed: ") + describeException(std::current_exception()));
            }
        }();
    });
    // The download engine follows the window away and back; coming back also re-runs the automatic downloads
    // of the novel read last.
    LifecycleConductor::instance().onPause([] { ClientBatchOrchestrator::instance().pause(); });
    LifecycleConductor::instance().onResume([] {
        []() -> QCoro::Task<> {
            try {
                auto resume = ClientBatchOrchestrator::instance().resume();
                co_await resume;
            } catch (const std::exception &e) {
                logLine(QStringLiteral("AppMain"), QStringLiteral("download resume failed: ") + QString::fromUtf8(e.what()));
            }
        }();
    });
    // Device download jobs a previous run left queued or running go on.
    m_background.push_back(guard(QStringLiteral("ClientBatchOrchestrator.takeUpAtStartup"), []() -> QCoro::Task<> {
        auto takeUp = ClientBatchOrchestrator::instance().takeUpAtStartup();
        co_await takeUp;
    }));
}
