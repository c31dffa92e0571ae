// Renders the shell at 420, 800 and 1400 logical pixels wide in dark and light, and fails on any QML warning.
// The pictures land in $VELMORA_SHELL_DIR (default: shell/ beside the test binary); run under xvfb-run for the
// GPU path (blur, shadows).
#include "app/root_shell.h"
#include "app/root_view.h"
#include "app/splash_gate.h"
#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "shared/components/now_playing.h"
#include "support/temp_data_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("GL context")))
        g_messages << message;
    if (g_previous)
        g_previous(type, context, message);
}

QQuickItem *findByType(QQuickItem *item, const char *typeName)
{
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(typeName)))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findByType(child, typeName))
            return found;
    return nullptr;
}

bool shownOnScreen(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() == 0)
            return false;
    return true;
}

} // namespace

TEST(ShellView, RendersEveryLayoutInDarkAndLightWithoutWarnings)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    const QString outDir = qEnvironmentVariableIsSet("VELMORA_SHELL_DIR")
                               ? qEnvironmentVariable("VELMORA_SHELL_DIR")
                               : QCoreApplication::applicationDirPath() + QStringLiteral("/shell");
    QDir().mkpath(outDir);

    CurrentReadInfo read;
    read.key = QStringLiteral("lantern-keeper");
    read.title = QStringLiteral("The Lantern Keeper");
    read.author = QStringLiteral("Mira Sol");
    read.position = 11;
    read.total = 48;
    read.chapterProgress = 0.62;
    read.overallFraction = 0.24;
    NowPlayingHub::instance().setCurrentRead(read);

    OnboardingStatus::instance().setRow(true);
    AppRouter::instance().go(QStringLiteral("/"));

    g_previous = qInstallMessageHandler(collectWarnings);
    QQuickWindow window;
    window.resize(420, 820);
    RootView view(&window);
    ASSERT_TRUE(view.load());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view.splash()->animationComplete();
    QTest::qWait(500);
    EXPECT_FALSE(view.splash()->present()) << "the splash fades and leaves";

    const struct {
        const char *name;
        AppThemeModeNotifier::Mode mode;
    } themes[] = {{"dark", AppThemeModeNotifier::Dark}, {"light", AppThemeModeNotifier::Light}};
    for (const auto &theme : themes) {
        AppThemeModeNotifier::instance().setMode(theme.mode);
        for (int width : {420, 800, 1400}) {
            window.resize(width, 820);
            QTest::qWait(450);
            QQuickItem *root = view.rootItem();
            QQuickItem *dock = findByType(root, "FloatingDock");
            QQuickItem *sidebar = findByType(root, "DesktopSidebar");
            ASSERT_TRUE(dock && sidebar);
            EXPECT_EQ(shownOnScreen(dock), width < 600) << width;
            EXPECT_EQ(shownOnScreen(sidebar), width >= 600) << width;
            if (width == 800) {
                EXPECT_LT(sidebar->width(), 100) << "collapsed below 960";
            }
            if (width == 1400) {
                EXPECT_GT(sidebar->width(), 200);
            }
            window.grabWindow().save(outDir + QStringLiteral("/shell-%1-%2.png").arg(width).arg(QLatin1String(theme.name)));
        }
    }
    // A page above the shell and a page inside a branch.
    AppRouter::instance().push(QStringLiteral("/settings/reader-prefs"));
    QTest::qWait(450);
    window.grabWindow().save(outDir + QStringLiteral("/shell-1400-light-settings-page.png"));
    window.resize(420, 820);
    AppRouter::instance().push(QStringLiteral("/novel/abc/reader/3?listen=1"));
    QTest::qWait(450);
    window.grabWindow().save(outDir + QStringLiteral("/shell-420-light-reader-placeholder.png"));

    if (QQuickItem *focused = window.activeFocusItem())
        focused->setFocus(false);
    qInstallMessageHandler(g_previous);
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join('\n').toStdString();
}
