// Renders every shared view in the light, dark, black and e-ink palettes and fails on any QML warning. The
// pictures land in $VELMORA_GALLERY_DIR (default: gallery/ beside the test binary) for a look by eye; run under
// xvfb-run for the GPU path (blur, shadows), offscreen for the software path.
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "l10n/localizations.h"
#include "shared/components/notification_count.h"
#include "shared/components/now_playing.h"
#include "shared/components/ui_switches.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"
#include "support/message_collector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !isToolkitTimerNoise(message))
        g_messages << message;
    if (g_previous)
        g_previous(type, context, message);
}

struct Palette {
    const char *name;
    AppThemeModeNotifier::Mode mode;
    bool eink;
    bool amoled;
    bool speaking;
};

void publishNowPlaying(bool speaking)
{
    CurrentReadInfo read;
    read.key = QStringLiteral("lantern-keeper");
    read.title = QStringLiteral("The Lantern Keeper");
    read.author = QStringLiteral("Mira Sol");
    read.position = 11;
    read.total = 48;
    read.chapterProgress = 0.62;
    read.overallFraction = 0.24;
    NowPlayingHub::instance().setCurrentRead(read);
    SpeechSnapshot speech;
    if (speaking) {
        speech.status = SpeechStatus::playing;
        speech.novelKey = read.key;
        speech.novelTitle = read.title;
        speech.chapterIdx = 11;
        speech.chapterTitle = QStringLiteral("The Tower Bell");
    }
    NowPlayingHub::instance().setSpeech(speech);
}

} // namespace

// Every view of the module compiles on its own (a broken one would otherwise only show as "X is not a type"
// where it is used).
TEST(ComponentGallery, EveryViewCompiles)
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        QQuickStyle::setStyle(QStringLiteral("Material"));
    TempDataDir dataDir;
    ScopedAppScope scope;
    registerThemeQml();
    registerL10nQml();
    registerComponentsQml();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QDir module(QStringLiteral(":/qt/qml/Velmora/Components"));
    const QStringList files = module.entryList({QStringLiteral("*.qml")});
    EXPECT_GT(files.size(), 40);
    for (const QString &file : files) {
        QFile source(module.filePath(file));
        if (source.open(QIODevice::ReadOnly) && source.readAll().contains("pragma Singleton"))
            continue; // a singleton is reached by its name, never created
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Components/") + file));
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
    }
}

TEST(ComponentGallery, RendersEveryPaletteWithoutWarnings)
{
    TempDataDir dataDir;
    ScopedAppScope scope;
    registerThemeQml();
    registerL10nQml();
    registerComponentsQml();
    UnreadNotifications::instance().setCount(3);

    const QString outDir = shotDirectory("VELMORA_GALLERY_DIR", QStringLiteral("gallery"));

    const Palette palettes[] = {
        {"light", AppThemeModeNotifier::Light, false, false, false},
        {"dark", AppThemeModeNotifier::Dark, false, false, true},
        {"black", AppThemeModeNotifier::Dark, false, true, false},
        {"eink", AppThemeModeNotifier::Dark, true, false, true},
    };
    // A tall picture for the viewer: it opens zoomed to the window's width at its top.
    const QString viewerImage = dataDir.filePath(QStringLiteral("strip.png"));
    {
        QImage strip(600, 1500, QImage::Format_RGB32);
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x)
                strip.setPixel(x, y, qRgb(40 + (y / 150) * 18, 70 + (x * 120) / 600, 110));
        strip.save(viewerImage);
    }
    // A web-comic strip taller than 4096 pixels, shown as tiles.
    const QString stripImage = dataDir.filePath(QStringLiteral("comic.png"));
    {
        QImage comic(500, 5000, QImage::Format_RGB32);
        for (int y = 0; y < comic.height(); ++y)
            for (int x = 0; x < comic.width(); ++x)
                comic.setPixel(x, y, (y / 400) % 2 ? qRgb(235, 225, 205) : qRgb(60 + x / 5, 90, 140));
        comic.save(stripImage);
    }
    g_previous = qInstallMessageHandler(collectWarnings);
    for (const Palette &palette : palettes) {
        g_messages.clear();
        AppThemeModeNotifier::instance().setMode(palette.mode);
        AppEinkModeNotifier::instance().setEnabled(palette.eink);
        AppAmoledModeNotifier::instance().setEnabled(palette.amoled);
        publishNowPlaying(palette.speaking);
        QTest::qWait(300); // the palette change animates over 200 ms

        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml")); // the modules' own prefix (a default from Qt 6.5 on)
        {
            QQmlComponent probe(&engine, QUrl::fromLocalFile(QStringLiteral(VELMORA_GALLERY_QML)));
            ASSERT_FALSE(probe.isError()) << probe.errorString().toStdString();
        }
        engine.load(QUrl::fromLocalFile(QStringLiteral(VELMORA_GALLERY_QML)));
        ASSERT_EQ(engine.rootObjects().size(), 1) << palette.name;
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        QTest::qWait(400); // asynchronous pictures and the live mascot's first frames
        window->setProperty("viewerImage", QUrl::fromLocalFile(viewerImage));
        window->setProperty("stripImage", QUrl::fromLocalFile(stripImage));
        const auto shoot = [&](const QString &suffix) {
            const QImage shot = window->grabWindow();
            EXPECT_FALSE(shot.isNull());
            if (shotsWanted())
                shot.save(outDir + QStringLiteral("/gallery-%1%2.png").arg(QLatin1String(palette.name), suffix));
        };
        shoot(QString());
        // The presented views: a sheet dialog, a dock panel beside the strip, a side panel and the viewer.
        for (const char *popup : {"openSheet", "openDock", "openSidePanel", "openViewer", "openStripViewer"}) {
            QMetaObject::invokeMethod(window, popup);
            QTest::qWait(600);
            shoot(QStringLiteral("-") + QString::fromLatin1(popup).mid(4).toLower());
            QMetaObject::invokeMethod(window, "closePopup");
            QTest::qWait(400);
        }
        // Drop keyboard focus before the window goes: Qt 6.4 can signal a focus change into an item that is
        // already being destroyed when a popup held focus.
        if (QQuickItem *focused = window->activeFocusItem())
            focused->setFocus(false);
        window->contentItem()->forceActiveFocus();
        QTest::qWait(50);
        delete window;
        EXPECT_TRUE(g_messages.isEmpty()) << palette.name << ":\n" << g_messages.join('\n').toStdString();
    }
    qInstallMessageHandler(g_previous);
}
