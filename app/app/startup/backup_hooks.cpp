#include "app/startup/app_main.h"

#include "core/logging/log.h"
#include "core/network/connectivity_guard.h"
#include "features/auth/data/cross_device_sync.h"
#include "features/auth/domain/library_sync.h"
#include "features/backup/presentation/backup_notifiers.h"
#include "features/reader/data/custom_font_registry.h"
#include "features/reader/presentation/providers/custom_fonts_notifier.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/settings/storage/storage_notifier.h"

void AppMain::installBackupHooks()
{
    BackupHooks &hooks = BackupHooks::instance();
    hooks.crossDeviceId = []() -> QCoro::Task<std::optional<QString>> {
        auto id = CrossDeviceId::get();
        co_return co_await id;
    };
    // The switch reads "Unmetered networks only", as the downloads' switch does: a wired desktop backs up.
    hooks.isOnUnmeteredNetwork = [] { return ConnectivityGuard::isOnUnmeteredNetwork(); };
    // A restore replaced files and rows: the storage figures, the reader's font, the reader's settings and the
    // account follow. The settings are read again once the font check (which may reset the face) is done: the
    // next change of a setting writes every column from them, which would put the old ones back.
    hooks.afterRestore = [] {
        StorageNotifier::instance().invalidate();
        CustomFontsNotifier::instance().invalidate();
        auto settings = []() -> QCoro::Task<> {
            auto checking = CustomFontRegistry::instance().afterBackupRestore();
            co_await checking;
            try {
                auto reload = ReaderPrefsNotifier::instance().reloadFromDb();
                co_await reload;
            } catch (const std::exception &error) {
                logLine(QStringLiteral("BackupRestore"), QStringLiteral("reader settings reload: ") + QString::fromUtf8(error.what()));
            }
        }();
        Q_UNUSED(settings);
        auto push = []() -> QCoro::Task<> {
            try {
                auto batch = LibrarySyncService::instance().pushBatch();
                co_await batch;
                LibrarySyncService::instance().pushAnnotations();
            } catch (const std::exception &error) {
                logLine(QStringLiteral("BackupRestore"), QStringLiteral("deferred library push: ") + QString::fromUtf8(error.what()));
            }
        }();
        Q_UNUSED(push);
    };
}
