// Renders the reader screen in each state, width and palette and fails on any QML warning. The pictures land
// in $VELMORA_READER_SHOTS when it is set (run under xvfb-run to see them as a user would).
#include "core/state/app_scope.h"
#include "core/theme/theme_qml.h"
#include "features/reader/screen/chapter_drawer_model.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "features/reader/screen/reader_screen_qml.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "features/reader_screen/fake_reader_session.h"
#include "features/reader_surfaces/reader_fonts.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

QString sampleChapter()
{
    QStringList p;
    p << QStringLiteral("The lanterns of Veyl were lit one by one as the river fog came in, and Mara counted them the "
                        "way her mother had taught her, under her breath, so that the night would not notice.");
    p << QStringLiteral("\u201CYou are late,\u201D said the ferryman, without turning. \u201CThe tide does not wait "
                        "for apprentices.\u201D");
    for (int i = 0; i < 30; ++i)
        p << QStringLiteral("Far below, the water moved like a slow thought, carrying leaves and the reflections of "
                            "windows where other people were still awake, still arguing, still writing letters "
                            "they would never send.");
    return p.join(QLatin1Char('\n'));
}

QCoro::Task<QList<ChapterInfo>> sampleList(QString)
{
    QList<ChapterInfo> out;
    for (int i = 0; i < 250; ++i)
        out.append({i, QStringLiteral("The Ferryman, part %1").arg(i + 1), i < 12});
    co_return out;
}

struct NullWakeLock final : ReaderWakeLock {
    void acquire(const void *) override {}
    void release(const void *) override {}
};

} // namespace

TEST(ReaderScreenView, RendersEveryStateWithoutWarnings)
{
    TempDataDir data;
    ScopedAppScope scope;
    loadReaderTestFonts();
    registerL10nQml();
    registerThemeQml();
    registerComponentsQml();
    registerReaderSurfacesQml();
    registerReaderScreenQml();
    CurrentLocalizations::instance().setChosenLanguage(QString());
    CurrentLocalizations::instance().setSystemLocale(L10nLocale{QStringLiteral("en"), {}, {}});
    ChapterDrawerModel::listSource() = sampleList;
    const QString outDir = qEnvironmentVariable("VELMORA_READER_SHOTS");
    if (!outDir.isEmpty())
        QDir().mkpath(outDir);

    g_previous = qInstallMessageHandler(collectWarnings);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Screen/qml/ReaderScreen.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    ReaderSpeech speech;
    NullWakeLock lock;

    for (const char *theme : {"sepia", "dark"}) {
        for (int width : {420, 800, 1400}) {
            for (const char *state : {"reading", "drawer", "error", "skeleton"}) {
                QQuickWindow window;
                window.resize(width, 820);
                auto session = std::make_shared<FakeReaderSession>();
                auto *controller = new ReaderScreenController;
                controller->setSession(session);
                controller->setSpeech(&speech);
                controller->setWakeLock(&lock);
                ReaderPrefs prefs;
                prefs.theme = QString::fromLatin1(theme);
                prefs.scrollMode = QStringLiteral("paginated");
                prefs.pageTurnStyle = QStringLiteral("slide");
                controller->setPrefs(prefs);
                std::unique_ptr<QObject> root(component.createWithInitialProperties(
                    {{QStringLiteral("controller"), QVariant::fromValue(controller)}}));
                ASSERT_TRUE(root) << component.errorString().toStdString();
                controller->setParent(root.get());
                auto *item = qobject_cast<QQuickItem *>(root.get());
                item->setParentItem(window.contentItem());
                item->setSize(QSizeF(width, 820));
                item->setProperty("args", QVariantMap{{"novelKey", "n1"}, {"index", 2}});
                window.show();

                const QString name = QStringLiteral("%1-%2-%3").arg(QLatin1String(state)).arg(width).arg(QLatin1String(theme));
                if (QLatin1String(state) == QLatin1String("error")) {
                    ChapterParseException parse;
                    parse.reason = ChapterParseFailure::serverError;
                    parse.status = 502;
                    parse.chapterUrl = QStringLiteral("https://example.org/veyl/3");
                    parse.cached = true;
                    session->showError(2, QStringLiteral("parse"), parse);
                } else if (QLatin1String(state) != QLatin1String("skeleton")) {
                    session->showChapter(2, false, 250, QStringLiteral("The Ferryman of Veyl"));
                    auto &shown = const_cast<ReaderChapterState &>(*session->state());
                    shown.content = sampleChapter();
                    shown.savedScrollPercent = 0.3;
                    emit session->changed();
                    controller->setProgress(0.37);
                }
                if (QLatin1String(state) == QLatin1String("drawer"))
                    controller->openChapters();
                QTest::qWait(700);
                if (!outDir.isEmpty())
                    window.grabWindow().save(outDir + QLatin1Char('/') + name + QStringLiteral(".png"));
                EXPECT_TRUE(g_warnings.isEmpty()) << name.toStdString() << ": " << g_warnings.join("\n").toStdString();
                g_warnings.clear();
            }
        }
    }
    qInstallMessageHandler(g_previous);
    ChapterDrawerModel::listSource() = {};
}
