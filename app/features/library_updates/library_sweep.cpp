/*
 * Chains the check for new chapters, the chapter sync and the automatic downloads, awaiting each
 * before the next begins. When no novel has grown, run() goes straight from the check to the
 * reload and returns an empty list.
 */
#include "features/library_updates/library_sweep.h"

#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/state/app_scope.h"
#include "features/downloads/data/chapter_listing_service.h"
#include "features/novel/chapters/data/chapter_sync_service.h"

LibrarySweepCoordinator &LibrarySweepCoordinator::instance()
{
    return AppScope::instance().get<LibrarySweepCoordinator>();
}

std::unique_ptr<LibrarySweepCoordinator> LibrarySweepCoordinator::create(AppScope &)
{
    return std::make_unique<LibrarySweepCoordinator>();
}

QCoro::Task<QList<NovelGrowth>> LibrarySweepCoordinator::run(bool force)
{
    auto checking = LibraryNotifier::checkNewChaptersWith(NewChapterService::instance(), force);
    const QList<NovelGrowth> growths = co_await checking;
    if (!growths.isEmpty()) {
        QStringList keys;
        QList<AutoDownloadGrowth> downloads;
        for (const NovelGrowth &growth : growths) {
            keys.append(growth.novelKey);
            downloads.append(AutoDownloadGrowth{growth.novelKey, growth.previousCount, growth.currentCount});
        }
        // The chapter rows first, so that the downloader finds the new chapters.
        auto syncing = ChapterSyncService::instance().syncNovels(keys);
        // Stands outside the try block, so an error here leaves run() before any download is asked
        // for.
        co_await syncing;
        // Caught here because the chapter rows are already synced by now and the shelf still has
        // to reload to show them.
        try {
            auto downloading = AutoDownloadManager::instance().onNewChapters(downloads);
            co_await downloading;
        } catch (...) {
            logLine(QStringLiteral("LibrarySweep"), QStringLiteral("auto-download after sweep failed: ")
                                                        + describeException(std::current_exception()) + QLatin1Char('\n')
                                                        + thrownStackTrace(std::current_exception()));
        }
    }
    // Reached without growth too, so a sweep that found nothing also reloads the lists.
    LibraryNotifier::invalidateAll();
    co_return growths;
}
