#include "core/shortcuts/shortcuts.h"
#include "core/state/app_scope.h"
#include "core/storage/book_storage.h"
#include "core/theme/theme_mode.h"
#include "core/theme/theme_qml.h"
#include "features/reader/comic/comic_reader_controller.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/books/book_fixtures.h"
#include "support/books/comic_fixtures.h"
#include "support/find_named.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

void qml_register_types_Velmora_Reader_Comic();

namespace {

// The reader's views over a stored comic of generated pages, under the offscreen platform (xvfb-run for real
// pictures); pictures go to $VELMORA_COMIC_SHOTS (else "comic_shots" beside the test program).
class ComicReaderView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerThemeQml();
        registerComponentsQml();
        registerL10nQml();
        qml_register_types_Velmora_Reader_Comic();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                if (!e.toString().contains(QStringLiteral("pages/5.png")))  // the page made undecodable on purpose
                    m_warnings << e.toString();
        });
        const QString root = m_data.filePath(QStringLiteral("books"));
        BookStorage::setRootForTests(root);
        QDir().mkpath(root + QStringLiteral("/local-k/pages"));
        const QList<QColor> colours{QColor(190, 60, 50), QColor(40, 110, 170), QColor(60, 150, 90), QColor(200, 150, 40)};
        for (int i = 0; i < 12; ++i) {
            const bool wide = i == 7;
            writeFile(root + QStringLiteral("/local-k/pages/%1.png").arg(i),
                      comicPage(wide ? 1200 : 600, wide ? 600 : 900, "PNG", colours[i % colours.size()]));
            m_session.manifest.pages.append(QStringLiteral("local-k/pages/%1.png").arg(i));
            m_session.manifest.sizes.append(wide ? ComicPageSize{1200, 600} : ComicPageSize{600, 900});
        }
        // A page whose file cannot be decoded.
        writeFile(root + QStringLiteral("/local-k/pages/5.png"), "not a picture");
        m_session.manifest.chapters = {{"Prologue", 0}, {"The Harbour", 4}, {"Night Market", 8}};
        m_session.title = QStringLiteral("Harbour Lights #3: The Night Market");
        m_session.startPage = 0;
    }
    void TearDown() override
    {
        AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
        BookStorage::setRootForTests(QString());
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join("\n").toStdString();
    }
    std::unique_ptr<QObject> show(int width, std::optional<ComicSession> session)
    {
        m_window.resize(width, 900);
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Velmora.Reader.Comic\nComicReaderScreen { anchors.fill: parent }",
                          QUrl(QStringLiteral("qrc:/test/Comic.qml")));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        auto *item = qobject_cast<QQuickItem *>(object.get());
        item->setParentItem(m_window.contentItem());
        controller(object.get())->takeSession(QStringLiteral("local-k"), std::move(session));
        controller(object.get())->setReduceMotion(true);
        controller(object.get())->setBindings(std::make_shared<ShortcutBindings>());
        controller(object.get())->setSaver([](QString, int, int) -> QCoro::Task<> { co_return; });
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        QTest::qWait(300);
        return object;
    }
    static ComicReaderController *controller(QObject *screen)
    {
        return qobject_cast<ComicReaderController *>(screen->property("controller").value<QObject *>());
    }
    void shoot(const QString &name, int width)
    {
        saveThemeShots(m_window, shotDirectory("VELMORA_COMIC_SHOTS", QStringLiteral("comic_shots")), QStringLiteral("comic"),
                       name, width, 250);
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    ComicSession m_session;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QStringList m_warnings;
};

}  // namespace

TEST_F(ComicReaderView, PagesSpreadsStripChaptersAndBars)
{
    for (const int width : {420, 800, 1400}) {
        SCOPED_TRACE(width);
        const std::unique_ptr<QObject> screen = show(width, m_session);
        ComicReaderController *c = controller(screen.get());
        ASSERT_TRUE(c->ready());
        EXPECT_EQ(c->spreads(), width >= 1400);
        shoot(QStringLiteral("first"), width);

        c->jumpTo(4);  // a pair on a wide window, beside the broken page 5
        QTest::qWait(300);
        auto *counter = findNamed(screen.get(), "comicPageCounter");
        ASSERT_TRUE(counter);
        EXPECT_EQ(counter->property("text").toString(), width >= 1400 ? QStringLiteral("4\u20135 / 12") : QStringLiteral("5 / 12"));
        EXPECT_EQ(c->chapterTitle(), width >= 1400 ? QStringLiteral("Prologue") : QStringLiteral("The Harbour"));  // a spread is its left page
        shoot(QStringLiteral("spread"), width);

        c->jumpTo(5);  // the page that cannot be decoded
        QTest::qWait(300);
        shoot(QStringLiteral("broken"), width);

        c->jumpTo(7);  // the wide page
        QTest::qWait(300);
        shoot(QStringLiteral("wide"), width);

        c->toggleChrome();
        QTest::qWait(250);
        shoot(QStringLiteral("nobars"), width);
        c->toggleChrome();

        EXPECT_TRUE(c->handleKey(Qt::Key_G, Qt::ControlModifier, false));
        QTest::qWait(300);
        auto *sheet = findNamed(screen.get(), "comicChaptersSheet");
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->property("visible").toBool());
        shoot(QStringLiteral("chapters"), width);
        QMetaObject::invokeMethod(sheet, "close");

        c->setMode(QStringLiteral("vertical"));
        QTest::qWait(400);
        EXPECT_TRUE(findNamed(screen.get(), "comicStrip")->property("visible").toBool());
        shoot(QStringLiteral("strip"), width);
    }
}

TEST_F(ComicReaderView, ZoomedAndMissingPages)
{
    const std::unique_ptr<QObject> screen = show(800, m_session);
    QObject *pager = findNamed(screen.get(), "comicPager");
    ASSERT_TRUE(pager);
    // Double tap in the middle of the page.
    QTest::mouseDClick(&m_window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
    QTest::qWait(400);
    EXPECT_TRUE(controller(screen.get())->zoomed());
    shoot(QStringLiteral("zoomed"), 800);

    for (const int width : {420, 1400}) {
        const std::unique_ptr<QObject> missing = show(width, std::nullopt);
        EXPECT_TRUE(findNamed(missing.get(), "comicPagesMissing")->property("visible").toBool());
        shoot(QStringLiteral("missing"), width);
    }
}

TEST_F(ComicReaderView, CurlHalfTurned)
{
    for (const int width : {420, 800, 1400}) {
        SCOPED_TRACE(width);
        const std::unique_ptr<QObject> screen = show(width, m_session);
        ComicReaderController *c = controller(screen.get());
        c->setReduceMotion(false);
        c->setPageTurnStyle(QStringLiteral("curl"));
        QTest::qWait(200);
        ASSERT_TRUE(c->curlStyle());
        EXPECT_TRUE(findNamed(screen.get(), "comicCurlStage")->property("visible").toBool());
        EXPECT_FALSE(findNamed(screen.get(), "comicPager")->property("visible").toBool());
        c->jumpTo(1);
        QTest::qWait(300);
        // A forward turn held about half way, with the next sheet showing where the leaf lifted off.
        const QRectF rect = c->sheetRect(c->sheetIndex());
        c->curlDragStart(rect.right() - 10, rect.bottom() - 80);
        c->curlDragUpdate(rect.right() - 20, rect.bottom() - 60);
        c->curlDragUpdate(rect.right() - rect.width() * (c->spreads() ? 0.5 : 0.8), rect.bottom() - 40);
        QTest::qWait(300);
        EXPECT_TRUE(findNamed(screen.get(), "comicCurlBeneath")->property("visible").toBool());
        shoot(QStringLiteral("curl"), width);
        c->curlDragEnd(-1000);
        QTest::qWait(700);
        EXPECT_FALSE(c->curl()->controller().active());
        EXPECT_EQ(c->sheetIndex(), 2);
        // Right to left: the stage is mirrored, the turn lifts the left-hand leaf on screen.
        c->setMode(QStringLiteral("rtl"));
        QTest::qWait(300);
        c->curlDragStart(rect.right() - 10, rect.bottom() - 80);
        c->curlDragUpdate(rect.right() - 20, rect.bottom() - 60);
        c->curlDragUpdate(rect.right() - rect.width() * (c->spreads() ? 0.5 : 0.8), rect.bottom() - 40);
        QTest::qWait(300);
        shoot(QStringLiteral("curlRtl"), width);
        c->curlDragCancel();
        QTest::qWait(700);
    }
}
