#include "core/shortcuts/shortcuts.h"
#include "features/reader/comic/book_reader_route.h"
#include "features/reader/comic/comic_reader_controller.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

ComicSession sessionOf(int pages, QList<ComicChapterMark> chapters = {}, ComicReadingMode mode = ComicReadingMode::leftToRight,
                       int start = 0)
{
    ComicSession s;
    s.title = QStringLiteral("Comic");
    for (int i = 0; i < pages; ++i) {
        s.manifest.pages.append(QStringLiteral("local-k/pages/%1.png").arg(i));
        s.manifest.sizes.append(ComicPageSize{800, 1200});
    }
    s.manifest.chapters = std::move(chapters);
    s.manifest.mode = mode;
    s.startPage = start;
    return s;
}

// A reader over a session, saving into a list and reading the default key bindings.
struct Reader
{
    explicit Reader(ComicSession session, double width = 600, double height = 900)
    {
        c.setBindings(std::make_shared<ShortcutBindings>());
        c.setSpreadMode(QStringLiteral("auto"));
        c.setSaver([this](const QString &, int page, int) { saves.append(page); });
        c.takeSession(QStringLiteral("local-k"), std::move(session));
        c.setSurfaceSize(width, height);
    }
    bool key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, bool repeat = false) { return c.handleKey(k, int(m), repeat); }
    // Declared first: the controller saves a pending page as it goes, into this list.
    QList<int> saves;
    ComicReaderController c;
};

}  // namespace

TEST(ComicReader, QuickTurnsAreSavedOnceAfterTheLast)
{
    Reader r(sessionOf(20));
    for (int i = 0; i < 10; ++i)
        r.c.step(1);
    EXPECT_EQ(r.c.page(), 10);
    EXPECT_TRUE(r.saves.isEmpty());
    QTest::qWait(ComicReaderController::kSaveDelayMs / 2);
    EXPECT_TRUE(r.saves.isEmpty());
    QTest::qWait(ComicReaderController::kSaveDelayMs);
    EXPECT_EQ(r.saves, QList<int>{10});
    // Leaving the application saves at once; nothing new, nothing written.
    r.c.step(1);
    r.c.flushSave();
    r.c.flushSave();
    EXPECT_EQ(r.saves, (QList<int>{10, 11}));
}

TEST(ComicReader, KeysFollowTheReadingDirection)
{
    Reader ltr(sessionOf(10));
    EXPECT_TRUE(ltr.key(Qt::Key_Right));
    EXPECT_EQ(ltr.c.page(), 1);
    EXPECT_TRUE(ltr.key(Qt::Key_Left));
    EXPECT_EQ(ltr.c.page(), 0);
    EXPECT_TRUE(ltr.key(Qt::Key_Left));  // at the first sheet: nothing, still consumed
    EXPECT_EQ(ltr.c.page(), 0);
    EXPECT_FALSE(ltr.key(Qt::Key_F, Qt::ControlModifier));  // find in book: not the comic reader's
    EXPECT_FALSE(ltr.key(Qt::Key_Shift));

    Reader rtl(sessionOf(10, {}, ComicReadingMode::rightToLeft, 5));
    EXPECT_TRUE(rtl.key(Qt::Key_Right));
    EXPECT_EQ(rtl.c.page(), 4);
    EXPECT_TRUE(rtl.key(Qt::Key_Left));
    EXPECT_EQ(rtl.c.page(), 5);
    EXPECT_TRUE(rtl.key(Qt::Key_Space));
    EXPECT_EQ(rtl.c.page(), 6);
    EXPECT_TRUE(rtl.key(Qt::Key_Down));
    EXPECT_EQ(rtl.c.page(), 7);

    // Bars, chapters (consumed also without any) and repeats of a shortcut that does not repeat.
    QSignalSpy chapters(&ltr.c, &ComicReaderController::chaptersRequested);
    EXPECT_TRUE(ltr.key(Qt::Key_G, Qt::ControlModifier));
    EXPECT_EQ(chapters.count(), 0);
    EXPECT_TRUE(ltr.key(Qt::Key_Return));
    EXPECT_FALSE(ltr.c.chromeShown());
    EXPECT_TRUE(ltr.key(Qt::Key_Return, Qt::NoModifier, true));
    EXPECT_EQ(ltr.c.chromeShown(), shortcutInfo(AppShortcut::toggleToolbars).repeatable ? true : false);
}

TEST(ComicReader, TapsByZoneModeAndZoom)
{
    struct Case
    {
        ComicReadingMode mode;
        double x, y;
        int page;     // after the tap, from page 5
        bool chrome;  // bars shown after the tap
    };
    const Case cases[] = {
        {ComicReadingMode::leftToRight, 100, 450, 4, true},
        {ComicReadingMode::leftToRight, 500, 450, 6, true},
        {ComicReadingMode::leftToRight, 300, 450, 5, false},
        {ComicReadingMode::rightToLeft, 100, 450, 6, true},
        {ComicReadingMode::rightToLeft, 500, 450, 4, true},
    };
    for (const Case &c : cases) {
        Reader r(sessionOf(10, {}, c.mode, 5));
        r.c.tap(c.x, c.y, 600, 900);
        EXPECT_EQ(r.c.page(), c.page) << c.x;
        EXPECT_EQ(r.c.chromeShown(), c.chrome) << c.x;
    }
    // The strip: top quarter back by 85 % of the viewport, bottom quarter forward, exactly a quarter toggles.
    Reader strip(sessionOf(10, {}, ComicReadingMode::vertical, 5));
    QSignalSpy scrolls(&strip.c, &ComicReaderController::stripBy);
    strip.c.tap(300, 100, 600, 900);
    strip.c.tap(300, 800, 600, 900);
    strip.c.tap(300, 225, 600, 900);
    ASSERT_EQ(scrolls.count(), 2);
    EXPECT_DOUBLE_EQ(scrolls[0][0].toDouble(), -0.85);
    EXPECT_DOUBLE_EQ(scrolls[1][0].toDouble(), 0.85);
    EXPECT_FALSE(strip.c.chromeShown());
    // Zoomed, a tap anywhere toggles the bars only and the wheel turns nothing.
    Reader zoomed(sessionOf(10, {}, ComicReadingMode::leftToRight, 5));
    zoomed.c.setZoomed(true);
    zoomed.c.tap(580, 450, 600, 900);
    EXPECT_EQ(zoomed.c.page(), 5);
    EXPECT_FALSE(zoomed.c.chromeShown());
    EXPECT_FALSE(zoomed.c.wheel(0, 120, 1000));
    EXPECT_EQ(zoomed.c.page(), 5);
}

TEST(ComicReader, WheelTurnsOneSheetPerGesture)
{
    Reader r(sessionOf(10));
    EXPECT_TRUE(r.c.wheel(0, 20, 1000));
    EXPECT_EQ(r.c.page(), 0);
    EXPECT_TRUE(r.c.wheel(0, 20, 1050));
    EXPECT_EQ(r.c.page(), 1);
    r.c.wheel(0, 120, 1200);  // within the pause after a turn
    EXPECT_EQ(r.c.page(), 1);
    r.c.wheel(-40, 10, 2000);  // mostly horizontal: left goes back
    EXPECT_EQ(r.c.page(), 0);
}

TEST(ComicReader, ChaptersStepToStartsThenBack)
{
    Reader r(sessionOf(30, {{"One", 0}, {"Two", 10}, {"Three", 20}}, ComicReadingMode::leftToRight, 15));
    EXPECT_EQ(r.c.chapterTitle(), QStringLiteral("Two"));
    r.c.stepChapter(-1);
    EXPECT_EQ(r.c.page(), 10);
    r.c.stepChapter(-1);
    EXPECT_EQ(r.c.page(), 0);
    r.c.stepChapter(-1);
    EXPECT_EQ(r.c.page(), 0);
    r.c.stepChapter(1);
    r.c.stepChapter(1);
    r.c.stepChapter(1);
    EXPECT_EQ(r.c.page(), 20);
    Reader late(sessionOf(30, {{"Late", 10}}, ComicReadingMode::leftToRight, 3));
    late.c.stepChapter(-1);
    EXPECT_EQ(late.c.page(), 10);
    // The keys: Ctrl+Right is the next chapter, on the screen's side in right-to-left mode.
    Reader rtl(sessionOf(30, {{"One", 0}, {"Two", 10}}, ComicReadingMode::rightToLeft, 0));
    EXPECT_TRUE(rtl.key(Qt::Key_Left, Qt::ControlModifier));
    EXPECT_EQ(rtl.c.page(), 10);
}

TEST(ComicReader, SpreadsModesAndDecodeWidths)
{
    Reader wide(sessionOf(6), 1400, 900);
    EXPECT_TRUE(wide.c.spreads());
    EXPECT_EQ(wide.c.sheetCount(), 4);  // [0] [1,2] [3,4] [5]
    wide.c.jumpTo(4);
    EXPECT_EQ(wide.c.sheetIndex(), 2);
    EXPECT_EQ(wide.c.shownFirst(), 3);
    EXPECT_EQ(wide.c.shownSecond(), 4);
    EXPECT_EQ(wide.c.page(), 3);
    const QVariantList leaves = wide.c.layoutFor(2, 1400, 900);
    ASSERT_EQ(leaves.size(), 2);
    EXPECT_DOUBLE_EQ(leaves[0].toMap().value("x").toDouble() + leaves[0].toMap().value("w").toDouble(), 700);

    Reader narrow(sessionOf(6), 420, 800);
    EXPECT_FALSE(narrow.c.spreads());
    narrow.c.setMode(QStringLiteral("vertical"));
    narrow.c.onPage(4);
    QSignalSpy pager(&narrow.c, &ComicReaderController::pagerTo);
    narrow.c.setMode(QStringLiteral("ltr"));
    ASSERT_EQ(pager.count(), 1);
    EXPECT_EQ(pager[0][0].toInt(), 4);
    EXPECT_EQ(narrow.c.mode(), ComicReadingMode::leftToRight);

    EXPECT_EQ(ComicReaderController::decodeWidthFor(760, 2, 10), 819);
    EXPECT_EQ(ComicReaderController::decodeWidthFor(760, 2, 1.5), 1520);
    EXPECT_EQ(ComicReaderController::decodeWidthFor(0.1, 1, 1.5), 1);
}

TEST(ComicReader, MissingPagesAndTheRouteChoice)
{
    ComicReaderController c;
    c.takeSession(QStringLiteral("local-x"), std::nullopt);
    EXPECT_TRUE(c.pagesMissing());
    EXPECT_FALSE(c.ready());

    struct Case
    {
        std::optional<QString> format;
        bool comic;
    };
    for (const Case &k : {Case{QStringLiteral("cbz"), true}, Case{QStringLiteral("cbr"), true}, Case{QStringLiteral("pdf"), false},
                          Case{std::nullopt, false}}) {
        BookReaderChoice choice;
        EXPECT_FALSE(choice.decided());  // nothing is shown while the format loads
        choice.decide(k.format);
        EXPECT_TRUE(choice.decided());
        EXPECT_EQ(choice.comic(), k.comic) << k.format.value_or("none").toStdString();
    }
}
