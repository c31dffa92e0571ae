// Renders the desktop views (caption strip, sidebar in its forms, the command palette, the keyboard shortcuts
// screen while recording and in conflict, a context menu) in dark and light. Pictures land in
// $VELMORA_DESKTOP_SHOTS (default: desktop-shots/ beside the test program); run under xvfb-run to see them as
// a user would.
#include "app/root_shell.h"
#include "app/root_view.h"
#include "app/splash_gate.h"
#include "core/desktop/sidebar_layout.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/shortcuts/app_shortcuts_host.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "features/command_palette/command_palette.h"
#include "features/settings/shortcuts/shortcut_editor.h"
#include "support/temp_data_dir.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString shotDirectory()
{
    const QString dir = qEnvironmentVariableIsSet("VELMORA_DESKTOP_SHOTS")
                            ? qEnvironmentVariable("VELMORA_DESKTOP_SHOTS")
                            : QCoreApplication::applicationDirPath() + QStringLiteral("/desktop-shots");
    QDir().mkpath(dir);
    return dir;
}

template <class T>
T *findObject(QQuickItem *item)
{
    if (T *direct = item->findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
        return direct;
    for (QQuickItem *child : item->childItems())
        if (T *found = findObject<T>(child))
            return found;
    return nullptr;
}

} // namespace

TEST(DesktopViews, CaptionSidebarPaletteAndShortcutsScreen)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    const QString out = shotDirectory();
    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));
    ScreenRegistry::instance().registerScreen(
        QStringLiteral("KeyboardShortcutsScreen"),
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Settings/Shortcuts/KeyboardShortcutsScreen.qml")));
    auto unregister = ShortcutDispatcher::instance().registerHandler(ShortcutScope::app, [](AppShortcut s) {
        return AppShortcutsRules::run(s);
    });

    QQuickWindow window;
    window.resize(1400, 860);
    RootView view(&window);
    ASSERT_TRUE(view.load());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view.splash()->animationComplete();
    QTest::qWait(400);

    for (const char *theme : {"light", "dark"}) {
        AppThemeModeNotifier::instance().setMode(QLatin1String(theme) == QLatin1String("dark") ? AppThemeModeNotifier::Dark
                                                                                               : AppThemeModeNotifier::Light);
        for (int width : {420, 800, 1000, 1280, 1400}) {
            window.resize(width, 860);
            QTest::qWait(350);
            window.grabWindow().save(out + QStringLiteral("/shell-%1-%2.png").arg(width).arg(QLatin1String(theme)));
        }
        window.resize(1400, 860);
        SidebarLayoutNotifier::instance().setEditing(true);
        QTest::qWait(300);
        window.grabWindow().save(out + QStringLiteral("/sidebar-editing-1400-%1.png").arg(QLatin1String(theme)));
        SidebarLayoutNotifier::instance().setEditing(false);
        QTest::qWait(200);

        // A context menu on the first sidebar row.
        QTest::mouseMove(&window, QPoint(80, 182));
        QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(80, 182));
        QTest::qWait(300);
        window.grabWindow().save(out + QStringLiteral("/sidebar-menu-1400-%1.png").arg(QLatin1String(theme)));
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(700, 600));
        QTest::qWait(300);

        window.resize(1000, 860);
        EXPECT_EQ(qmlEngine(view.rootItem())->singletonInstance<CommandPaletteLauncher *>(
                      qmlTypeId("Velmora.CommandPalette", 1, 0, "CommandPaletteLauncher")),
                  &CommandPaletteLauncher::instance());
        CommandPaletteLauncher::instance().show();
        QTest::qWait(400);
        window.grabWindow().save(out + QStringLiteral("/palette-1000-%1.png").arg(QLatin1String(theme)));
        for (const QChar c : QStringLiteral(">full"))
            QTest::keyClick(&window, c.toLatin1());
        QTest::qWait(300);
        window.grabWindow().save(out + QStringLiteral("/palette-commands-1000-%1.png").arg(QLatin1String(theme)));
        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::qWait(300);
        EXPECT_FALSE(CommandPaletteModel::isOpen());

        AppRouter::instance().go(QStringLiteral("/settings/shortcuts"));
        QTest::qWait(500);
        window.grabWindow().save(out + QStringLiteral("/shortcuts-1000-%1.png").arg(QLatin1String(theme)));
        ShortcutEditor *editor = findObject<ShortcutEditor>(window.contentItem());
        ASSERT_TRUE(editor);
        editor->startRecording(QStringLiteral("reader.find_in_book"));
        QTest::qWait(250);
        window.grabWindow().save(out + QStringLiteral("/shortcuts-recording-1000-%1.png").arg(QLatin1String(theme)));
        editor->recordKey(Qt::Key_K, int(Qt::ControlModifier), false);
        QTest::qWait(250);
        window.grabWindow().save(out + QStringLiteral("/shortcuts-conflict-1000-%1.png").arg(QLatin1String(theme)));
        editor->stopRecording();
        AppRouter::instance().go(QStringLiteral("/"));
        QTest::qWait(300);
    }
    unregister();
}
