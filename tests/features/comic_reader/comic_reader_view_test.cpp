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
#include "support/wait_until.h"

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
        // As the page's host paints it.
        m_window.setColor(object->property("pageBackdrop").value<QColor>());
        controller(object.get())->takeSession(QStringLiteral("local-k"), std::move(session));
        controller(object.get())->setReduceMotion(true);
        controller(object.get())->setBindings(std::make_shared<ShortcutBindings>());
        controller(object.get())->setSaver([](QString, int, int) -> QCoro::Task<> { co_return; });
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window, kPatienceMs));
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

// The page views of one page (the page images) at or below `root`.
static void pageViewsOf(QQuickItem *root, int page, QList<QQuickItem *> &out)
{
    if (root->property("decodeWidth").isValid() && root->property("page").toInt() == page)
        out.append(root);
    for (QQuickItem *child : root->childItems())
        pageViewsOf(child, page, out);
}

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
        settleUntil([&] { return bool(findNamed(screen.get(), "comicPageCounter")); });
        auto *counter = findNamed(screen.get(), "comicPageCounter");
        ASSERT_TRUE(counter);
        EXPECT_EQ(counter->property("text").toString(), width >= 1400 ? QStringLiteral("4\u20135 / 12") : QStringLiteral("5 / 12"));
        EXPECT_EQ(c->chapterTitle(), width >= 1400 ? QStringLiteral("Prologue") : QStringLiteral("The Harbour"));  // a spread is its left page
        // A page of a spread, or alone on a surface of its shape, is drawn at the size it was decoded, without
        // mipmaps; alone on a wider surface it is decoded at the surface's width and drawn smaller, with them.
        QList<QQuickItem *> views;
        pageViewsOf(qobject_cast<QQuickItem *>(findNamed(screen.get(), "comicPager")), 4, views);
        ASSERT_EQ(views.size(), 1);
        EXPECT_EQ(views.first()->property("mipmap").toBool(), width == 800);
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
        settleUntil([&] { return bool(findNamed(screen.get(), "comicChaptersSheet")); });
        auto *sheet = findNamed(screen.get(), "comicChaptersSheet");
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->property("visible").toBool());
        {
            // Shown like every sheet on the desktop: a dialog centred in the window, not one standing on its
            // bottom edge.
            auto *overlay = qvariant_cast<QQuickItem *>(sheet->property("parent"));
            ASSERT_TRUE(overlay);
            const double top = sheet->property("y").toDouble();
            const double height = sheet->property("height").toDouble();
            EXPECT_LT(top + height, overlay->height() - 24) << "width " << width;
            EXPECT_NEAR(top + height / 2, overlay->height() / 2, 24) << "width " << width;
        }
        shoot(QStringLiteral("chapters"), width);
        QMetaObject::invokeMethod(sheet, "close");
        QTest::qWait(250);

        {
            // The reading-direction menu is drawn in the reader's own dark, as its chapter list is, in either
            // application theme: light entries over the black reader would glare.
            auto *button = qobject_cast<QQuickItem *>(findNamed(screen.get(), "comicModeButton"));
            ASSERT_TRUE(button);
            for (auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
                AppThemeModeNotifier::instance().setMode(mode);
                QTest::qWait(250);
                QTest::mouseClick(&m_window, Qt::LeftButton, {}, button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
                QObject *menu = findNamed(screen.get(), "comicModeMenu");
                ASSERT_TRUE(menu);
                ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
                QTest::qWait(250);
                // Its panel's colour (the offscreen platform leaves the style's elevated panel undrawn, so the
                // colour is read rather than grabbed), and its entries' text.
                auto *panel = qvariant_cast<QQuickItem *>(menu->property("background"));
                ASSERT_TRUE(panel);
                const QColor fill = panel->property("color").value<QColor>();
                EXPECT_LT(fill.lightnessF(), 0.25) << "theme " << int(mode) << " width " << width << " " << fill.name().toStdString();
                QQuickItem *entry = nullptr;
                ASSERT_TRUE(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, 0)));
                ASSERT_TRUE(entry);
                auto *label = qvariant_cast<QQuickItem *>(entry->property("contentItem"));
                ASSERT_TRUE(label);
                EXPECT_GT(label->property("color").value<QColor>().lightnessF(), 0.6) << "theme " << int(mode) << " width " << width;
                if (mode == AppThemeModeNotifier::Light)
                    saveThemeShots(m_window, shotDirectory("VELMORA_COMIC_SHOTS", QStringLiteral("comic_shots")), QStringLiteral("comic"),
                                   QStringLiteral("direction-menu"), width, 250);
                QMetaObject::invokeMethod(menu, "close");
                ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
            }
            AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
        }

        c->setMode(QStringLiteral("vertical"));
        QTest::qWait(400);
        settleUntil([&] { return findNamed(screen.get(), "comicStrip")->property("visible").toBool(); });
        EXPECT_TRUE(findNamed(screen.get(), "comicStrip")->property("visible").toBool());
        shoot(QStringLiteral("strip"), width);
    }
}

TEST_F(ComicReaderView, ZoomedAndMissingPages)
{
    // A page of a spread is drawn at the size it was decoded, without mipmaps; zoomed in, it is decoded for the
    // zoom and drawn smaller than that, with them.
    {
        const std::unique_ptr<QObject> wide = show(1400, m_session);
        auto *pager = qobject_cast<QQuickItem *>(findNamed(wide.get(), "comicPager"));
        ASSERT_TRUE(pager);
        const auto cover = [&] {
            QList<QQuickItem *> views;
            pageViewsOf(pager, 0, views);
            return views.size() == 1 ? views.first() : nullptr;
        };
        ASSERT_TRUE(cover());
        EXPECT_EQ(cover()->property("status").toInt(), 1);  // Image.Ready
        EXPECT_FALSE(cover()->property("mipmap").toBool());
        QTest::mouseDClick(&m_window, Qt::LeftButton, Qt::NoModifier, QPoint(1000, 300));
        settleUntil([&] { return cover()->property("mipmap").toBool(); });
        EXPECT_TRUE(controller(wide.get())->zoomed());
        EXPECT_TRUE(cover()->property("hiRes").toBool());
        EXPECT_TRUE(cover()->property("mipmap").toBool());
    }
    const std::unique_ptr<QObject> screen = show(800, m_session);
    QObject *pager = findNamed(screen.get(), "comicPager");
    ASSERT_TRUE(pager);
    // Double tap in the middle of the page.
    QTest::mouseDClick(&m_window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
    QTest::qWait(400);
    settleUntil([&] { return controller(screen.get())->zoomed(); });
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
        settleUntil([&] { return c->curlStyle(); });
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
        settleUntil([&] { return findNamed(screen.get(), "comicCurlBeneath")->property("visible").toBool(); });
        EXPECT_TRUE(findNamed(screen.get(), "comicCurlBeneath")->property("visible").toBool());
        shoot(QStringLiteral("curl"), width);
        c->curlDragEnd(-1000);
        QTest::qWait(700);
        settleUntil([&] { return !(c->curl()->controller().active()); });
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

// The strip's black is its host's: the screen names black as the colour to paint under it and draws none of its
// own. Over a window painted that colour, as the page's host paints it: black beside the column, through a
// page's transparent parts, beside a picture of another shape than the manifest said, and below a strip that ends
// above the bottom; none over an opaque page that fills its box, whatever its file is named. Over a window of
// another colour, the margins show that colour: nothing fills them a second time.
TEST_F(ComicReaderView, StripShowsItsHostsBlackWhereNoPictureCovers)
{
    const QString pages = m_data.filePath(QStringLiteral("books/local-k/pages/"));
    QImage clear(600, 900, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QPainter(&clear).fillRect(0, 0, 600, 300, QColor(40, 110, 170));  // the lower two thirds transparent
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(clear.save(&buffer, "PNG"));
    struct Page
    {
        const char *name;
        QByteArray bytes;
        bool bare;  // black shows through it once decoded
        ComicPageSize size{600, 900};  // the manifest's
    };
    const QList<Page> files{{"s0.jpg", comicPage(600, 900, "JPG", QColor(190, 60, 50)), false},
                            {"s1.png", png, true},
                            {"s2.png", comicPage(600, 900, "JPG", QColor(60, 150, 90)), false},  // JPEG bytes
                            {"s3.jpg", comicPage(600, 600, "JPG", QColor(200, 150, 40)), true},  // square, not 2:3
                            // Its box 0.63 pixels taller than the picture at the column's width: stretched to it.
                            {"s4.jpg", comicPage(600, 900, "JPG", QColor(40, 110, 170)), false, {1200, 1801}}};
    ComicSession strip;
    strip.title = QStringLiteral("Strip");
    strip.manifest.mode = ComicReadingMode::vertical;
    for (const Page &page : files) {
        writeFile(pages + QLatin1String(page.name), page.bytes);
        strip.manifest.pages.append(QStringLiteral("local-k/pages/") + QLatin1String(page.name));
        strip.manifest.sizes.append(page.size);
    }
    std::unique_ptr<QObject> screen = show(1400, strip);
    EXPECT_EQ(screen->property("pageBackdrop").value<QColor>(), QColor(Qt::black));
    controller(screen.get())->toggleChrome();  // the bars off, so that every pixel read is the strip's
    m_window.setColor(Qt::white);
    QTest::qWait(100);
    settleUntil([&] { return m_window.grabWindow().pixelColor(100, 450) == QColor(Qt::white); });
    EXPECT_EQ(m_window.grabWindow().pixelColor(100, 450), QColor(Qt::white));
    m_window.setColor(screen->property("pageBackdrop").value<QColor>());
    auto *list = qobject_cast<QQuickItem *>(findNamed(screen.get(), "comicStrip"));
    ASSERT_TRUE(list);
    const auto pageView = [list](int page) -> QQuickItem * {
        for (QQuickItem *item : list->property("contentItem").value<QQuickItem *>()->childItems())
            if (item->property("page").isValid() && item->property("page").toInt() == page)
                return item;
        return nullptr;
    };
    // How often each page made from here on starts decoding its picture: once, at the column's width, but for the
    // square picture, which is decoded again to be fitted instead of stretched. Each decode is two changes of
    // its status (to Loading, then to Ready). No page, each drawn at the size it was decoded, has mipmaps.
    QQuickItem *column = list->property("contentItem").value<QQuickItem *>();
    const QList<QQuickItem *> made = column->childItems();
    QSet<QQuickItem *> watched(made.begin(), made.end());
    std::vector<std::pair<QPointer<QQuickItem>, std::unique_ptr<QSignalSpy>>> statusChanges;
    const QMetaObject::Connection watching = QObject::connect(column, &QQuickItem::childrenChanged, column, [&] {
        for (QQuickItem *item : column->childItems()) {
            if (watched.contains(item) || !item->property("page").isValid())
                continue;
            watched.insert(item);
            const QMetaObject *type = item->metaObject();
            statusChanges.emplace_back(item, std::make_unique<QSignalSpy>(
                                                 item, type->property(type->indexOfProperty("status")).notifySignal()));
        }
    });
    const auto isBlack = [](const QImage &shot, int x, int y) { return qGray(shot.pixel(x, y)) < 16; };
    // Each page in view in turn (1140 pixels tall in a 760-pixel column, 320 pixels of margin each side).
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        list->setProperty("contentY", 1140.0 * i);
        QQuickItem *view = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            view = pageView(i);
            return view && view->property("status").toInt() == 1;  // Image.Ready
        }));
        QTest::qWait(100);
        shoot(QStringLiteral("strip%1").arg(i), 1400);
        const QImage shot = m_window.grabWindow();
        EXPECT_TRUE(isBlack(shot, 100, 450) && isBlack(shot, 1300, 450));
        const QPoint inside = view->mapToScene(QPointF(380, i == 3 ? 100 : 800)).toPoint();
        EXPECT_EQ(isBlack(shot, inside.x(), inside.y()), files[i].bare) << inside.x() << "," << inside.y();
        EXPECT_FALSE(view->property("mipmap").toBool());
    }
    QSet<int> counted;
    for (const auto &[item, spy] : statusChanges) {
        if (!item)  // dropped from the cache since
            continue;
        const int page = item->property("page").toInt();
        counted.insert(page);
        EXPECT_EQ(spy->count(), page == 3 ? 4 : 2) << "page " << page;
    }
    EXPECT_TRUE(counted.contains(3) && counted.contains(4)) << "pages made while scrolling";
    QObject::disconnect(watching);

    screen.reset();

    // A strip of one wide page ends above the bottom: the column below it is black.
    ComicSession wide;
    wide.title = QStringLiteral("Wide");
    wide.manifest.mode = ComicReadingMode::vertical;
    writeFile(pages + QStringLiteral("w.jpg"), comicPage(1200, 600, "JPG", QColor(190, 60, 50)));
    wide.manifest.pages.append(QStringLiteral("local-k/pages/w.jpg"));
    wide.manifest.sizes.append(ComicPageSize{1200, 600});
    screen = show(1400, wide);
    controller(screen.get())->toggleChrome();
    QTest::qWait(300);
    shoot(QStringLiteral("stripShort"), 1400);
    const QImage shot = m_window.grabWindow();
    EXPECT_FALSE(isBlack(shot, 700, 200));  // the page, 380 pixels tall
    EXPECT_TRUE(isBlack(shot, 700, 600));
}

// The strip keeps one and a half screens of pages made and decoded beyond the view on each side, no more: at
// the top of a strip of tall pages, the page in view and the one the next one and a half screens reach.
TEST_F(ComicReaderView, TheStripKeepsOneAndAHalfScreensOfPagesBeyondTheView)
{
    const QString pages = m_data.filePath(QStringLiteral("books/local-k/pages/"));
    ComicSession strip;
    strip.title = QStringLiteral("Strip");
    strip.manifest.mode = ComicReadingMode::vertical;
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("t%1.jpg").arg(i);
        writeFile(pages + name, comicPage(600, 900, "JPG", QColor(20 * i, 80, 120)));
        strip.manifest.pages.append(QStringLiteral("local-k/pages/") + name);
        strip.manifest.sizes.append(ComicPageSize{600, 900});
    }
    std::unique_ptr<QObject> screen = show(1400, strip);
    controller(screen.get())->toggleChrome();
    auto *list = qobject_cast<QQuickItem *>(findNamed(screen.get(), "comicStrip"));
    ASSERT_TRUE(list);
    const auto made = [list] {
        int n = 0;
        for (QQuickItem *item : list->property("contentItem").value<QQuickItem *>()->childItems())
            n += item->property("page").isValid() ? 1 : 0;
        return n;
    };
    QTest::qWait(300);
    // Pages 1140 pixels tall in a 900-pixel view: the buffer's 1350 pixels below reach into the second page only.
    const double reach = list->height() * 2.5;
    const int expected = int(std::ceil(reach / 1140.0));
    settleUntil([&] { return made() == expected; });
    EXPECT_EQ(made(), expected) << "view height " << list->height();
}

// Leaving the strip keeps the page read: the strip emptied as the screen goes (hidden by the route, then torn
// down) scrolls back to its top, which is no page the reader turned to.
TEST_F(ComicReaderView, LeavingTheStripSavesThePageReadNotItsTop)
{
    m_session.manifest.mode = ComicReadingMode::vertical;
    std::unique_ptr<QObject> screen = show(1000, m_session);
    QList<int> saved;
    controller(screen.get())->setSaver([&saved](QString, int page, int) -> QCoro::Task<> { saved << page; co_return; });
    auto *list = qobject_cast<QQuickItem *>(findNamed(screen.get(), "comicStrip"));
    ASSERT_TRUE(list);
    settleUntil([&] { return list->property("contentHeight").toDouble() > 3000; });
    // Pages 1140 pixels tall: the third one's top well above a quarter of the view.
    list->setProperty("contentY", list->property("originY").toDouble() + 2 * 1140 + 10);
    settleUntil([&] { return controller(screen.get())->page() == 2; });
    ASSERT_EQ(controller(screen.get())->page(), 2);
    qobject_cast<QQuickItem *>(screen.get())->setVisible(false);
    QTest::qWait(50);
    screen.reset();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.last(), 2) << "saved " << saved.size() << " times";
}

// A click on the page slider jumps and leaves the keys with the reader: the arrow keys turn whole spreads after
// it (a focused slider would step its value by one page, which stays inside the shown spread).
TEST_F(ComicReaderView, ArrowsTurnSpreadsAfterAClickOnThePageSlider)
{
    const std::unique_ptr<QObject> screen = show(1400, m_session);
    ComicReaderController *c = controller(screen.get());
    ASSERT_TRUE(c->ready());
    ASSERT_TRUE(c->spreads());
    if (!c->chromeShown())
        c->toggleChrome();
    m_window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window, kPatienceMs));
    settleUntil([&] { return bool(findNamed(screen.get(), "comicPageSlider")); });
    auto *slider = qobject_cast<QQuickItem *>(findNamed(screen.get(), "comicPageSlider"));
    ASSERT_TRUE(slider);
    QTest::qWait(300);
    QTest::mouseClick(&m_window, Qt::LeftButton, {}, slider->mapToScene(QPointF(slider->width() / 2, slider->height() / 2)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return c->sheetIndex() > 0; })) << "the click jumps";
    const int jumped = c->sheetIndex();
    QTest::keyClick(&m_window, Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&] { return c->sheetIndex() == jumped + 1; }))
        << "at spread " << c->sheetIndex() << ", jumped to " << jumped;
}

// The page slider is white on a track of white at 24 % (the control style's own track is its accent at a third).
TEST_F(ComicReaderView, ThePageSliderIsWhiteOnAFaintWhiteTrack)
{
    const std::unique_ptr<QObject> screen = show(1400, m_session);
    ComicReaderController *c = controller(screen.get());
    ASSERT_TRUE(c->ready());
    settleUntil([&] { return bool(findNamed(screen.get(), "comicPageSlider")); });
    QObject *track = findNamed(screen.get(), "comicSliderTrack");
    QObject *fill = findNamed(screen.get(), "comicSliderFill");
    ASSERT_TRUE(track && fill) << "the slider draws the style's own track";
    const QColor trackColour = track->property("color").value<QColor>();
    EXPECT_EQ(trackColour.rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(trackColour.alphaF(), 0.24, 0.005);
    EXPECT_EQ(fill->property("color").value<QColor>(), QColor(Qt::white));
}

// The reader stays in the stack while Settings changes the language: a page's spoken name follows it.
TEST_F(ComicReaderView, APageNameFollowsALanguageChosenWhileTheReaderStays)
{
    const std::unique_ptr<QObject> screen = show(800, m_session);
    ComicReaderController *c = controller(screen.get());
    ASSERT_TRUE(c->ready());
    c->jumpTo(4);
    QTest::qWait(300);
    QList<QQuickItem *> views;
    pageViewsOf(qobject_cast<QQuickItem *>(findNamed(screen.get(), "comicPager")), 4, views);
    ASSERT_EQ(views.size(), 1);
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(views.first());
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Page 5 of 12"));

    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    QTest::qWait(50);
    const QString french = spoken->text(QAccessible::Name);
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_EQ(french, QStringLiteral("Page 5 sur 12"));
}
