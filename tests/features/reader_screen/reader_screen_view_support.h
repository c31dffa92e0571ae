#pragma once

// What the view tests over the reader screen share: the warning collector, a wake lock that holds nothing and
// the QML modules the screen is built from.
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_qml.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "features/library/presentation/library_qml.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "features/reader/screen/reader_keep_awake.h"
#include "features/reader/screen/reader_screen_qml.h"
#include "support/message_collector.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "features/reader_surfaces/reader_fonts.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/run_task.h"

#include <QStringList>
#include <QtGlobal>

void qml_register_types_Velmora_Desktop();

// Every warning and critical message while installed (with qInstallMessageHandler(collectWarnings)).
inline QStringList g_warnings;
inline QtMessageHandler g_previous = nullptr;

inline void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !isToolkitTimerNoise(message))
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// The database and the reader settings the views write through.
inline void openPrefs(ScopedAppScope &scope)
{
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    auto notifier = std::make_unique<ReaderPrefsNotifier>();
    runTask(notifier->whenLoaded());
    scope.scope().set<ReaderPrefsNotifier>(std::move(notifier));
}

// The reader screen inside a side strip 64 px wide, given `controller` and `args`.
inline constexpr const char kScreenInStripQml[] = R"(
    import QtQuick
    import VelmoraComponentsImpl
    import Velmora.Reader.Screen
    SideStripScope {
        id: strip
        property var controller
        property var args
        stripWidth: 64
        ReaderScreen { anchors.fill: parent; controller: strip.controller; args: strip.args }
    })";

struct NullWakeLock final : ReaderWakeLock {
    void acquire(const void *) override {}
    void release(const void *) override {}
};

inline void registerScreenQml()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    loadReaderTestFonts();
    registerL10nQml();
    registerThemeQml();
    registerComponentsQml();
    registerReaderSurfacesQml();
    registerReaderSheetsQml();
    registerDownloadsQml();
    registerLibraryQml();
    registerReaderScreenQml();
    qml_register_types_Velmora_Desktop(); // the settings panel's file dialogs
}
