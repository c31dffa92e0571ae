/*
 * Supplies start-up steps as coroutines that a caller can start together and await later. Failures
 * in the database and storage steps end as log text, so awaiting those steps does not throw. The
 * preference store step has no such guard, and its exception reaches whoever awaits it. The
 * version and shared-media steps finish without suspending.
 */
#include "core/startup/startup_steps.h"

#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/character_portrait_storage.h"
#include "core/storage/cover_storage.h"
#include "core/storage/reader_background_storage.h"
#include "core/storage/reader_font_storage.h"

#include <QCoreApplication>
#include <vector>

// The action is taken by value, so its captures live in this coroutine's frame until the awaited
// task ends.
QCoro::Task<> guardStartupStep(QString label, std::function<QCoro::Task<>()> action)
{
    try {
        // Called inside the try, so an action that throws before it returns a task is logged as
        // well.
        auto task = action();
        co_await std::move(task);
    } catch (...) {
        // The error, then where it was thrown.
        logRaw(QStringLiteral("[main] ") + label + QStringLiteral(" failed (continuing): ")
               + describeException(std::current_exception()) + QLatin1Char('\n')
               + thrownStackTrace(std::current_exception()));
    }
}

// The scope creates the store on the first request and keeps ownership; the pointer is valid only
// until the scope is reset or the store is replaced.
QCoro::Task<PreferenceStore *> obtainPreferenceStore()
{
    co_return &AppScope::instance().prefs();
}

QCoro::Task<> initDatabase()
{
    try {
        auto opening = DatabaseService::instance().init();
        co_await std::move(opening);
        logRaw(QStringLiteral("[main] DB init done"));
    } catch (...) {
        logRaw(QStringLiteral("[main] DB init failed (continuing to runApp): ")
               + describeException(std::current_exception()) + QLatin1Char('\n')
               + thrownStackTrace(std::current_exception()));
    }
}

QCoro::Task<> initStorageRoots()
{
    // Every awaited task is a named local: GCC 12 can destroy temporaries of a co_await expression twice.
    auto roots = guardStartupStep(QStringLiteral("storage roots"), []() -> QCoro::Task<> {
        std::vector<QCoro::Task<>> inits;
        inits.push_back(ChapterStorage::init());
        inits.push_back(BookStorage::init());
        inits.push_back(ReaderBackgroundStorage::init());
        inits.push_back(ReaderFontStorage::init());
        inits.push_back(NovelCoverStorage::init());
        inits.push_back(CharacterPortraitStorage::init());
        inits.push_back(RemoteBookCoverStorage::init());
        // Keeps the first failure in list order, not in time: if the second and fifth tasks fail,
        // the second's error is rethrown after the loop and the fifth's is dropped.
        std::exception_ptr first;
        for (QCoro::Task<> &init : inits) {
            try {
                // The try sits inside the loop so that one failure does not leave later tasks
                // unawaited.
                co_await std::move(init);
            } catch (...) {
                if (!first)
                    first = std::current_exception();
            }
        }
        if (first)
            std::rethrow_exception(first);
    });
    co_await std::move(roots);
}

QCoro::Task<std::optional<QString>> packageVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) {
        logRaw(QStringLiteral("[main] PackageInfo.fromPlatform failed: no version information"));
        co_return std::nullopt;
    }
    co_return version;
}

QCoro::Task<std::optional<QString>> initialSharedMedia()
{
    co_return std::nullopt;
}
