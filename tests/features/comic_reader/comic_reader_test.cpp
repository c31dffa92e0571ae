#include "shared/components/ui_switches.h"
#include "core/shortcuts/shortcuts.h"
#include "features/reader/comic/book_reader_route.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "features/reader/comic/comic_reader_controller.h"
#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/router/launch_resume.h"
#include "features/books/data/comic/comic_repository.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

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

// A reader over a session, saving into a list and reading the default key bindings; it slides unless told to
// curl.
struct Reader
{
    explicit Reader(ComicSession session, double width = 600, double height = 900,
                    const QString &turnStyle = QStringLiteral("slide"))
    {
        c.setBindings(std::make_shared<ShortcutBindings>());
        c.setSpreadMode(QStringLiteral("auto"));
        c.setPageTurnStyle(turnStyle);
        c.setSaver([this](QString, int page, int) -> QCoro::Task<> {
            saves.append(page);
            if (failing > 0) {
                --failing;
                throw std::runtime_error("disk I/O error");
            }
            co_return;
        });
        c.takeSession(QStringLiteral("local-k"), std::move(session));
        c.setSurfaceSize(width, height);
    }
    bool key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, bool repeat = false) { return c.handleKey(k, int(m), repeat); }
    // Declared first: the controller saves a pending page as it goes, into this list; the next `failing` writes
    // fail.
    QList<int> saves;
    int failing = 0;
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

// A screen reader attached (from the start or later) turns pages without the curl.
TEST(ComicReader, AScreenReaderTurnsPagesWithoutTheCurl)
{
    ScopedAppScope scope;
    UiSwitches::instance().setScreenReader(true);
    ComicReaderController attached;
    EXPECT_TRUE(attached.screenReader());
    UiSwitches::instance().setScreenReader(false);
    EXPECT_FALSE(attached.screenReader());
    UiSwitches::instance().setScreenReader(true);
    EXPECT_TRUE(attached.screenReader());
    EXPECT_FALSE(attached.curlStyle());
}

TEST(ComicReader, AFailedSaveIsWrittenAgainNotDropped)
{
    ScopedAppScope scope;
    auto *clock = new FakeClock();
    scope.scope().set<Clock>(std::unique_ptr<Clock>(clock));
    Reader r(sessionOf(20));
    // A failed write is tried again after the retry delay, and again, until it lands.
    r.failing = 2;
    r.c.step(1);
    r.c.flushSave();
    EXPECT_EQ(r.saves, QList<int>{1});
    clock->advance(PlaceWriteRetry::kDelay - std::chrono::seconds(1));
    EXPECT_EQ(r.saves, QList<int>{1});
    clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(r.saves, (QList<int>{1, 1}));
    clock->advance(PlaceWriteRetry::kDelay);
    EXPECT_EQ(r.saves, (QList<int>{1, 1, 1}));
    clock->advance(PlaceWriteRetry::kDelay * 3);
    EXPECT_EQ(r.saves, (QList<int>{1, 1, 1}));  // written: nothing more
    EXPECT_EQ(clock->pendingDelays(), 0);

    // A save before the retry's time writes the pending page at once, and the retry it replaced writes nothing.
    r.failing = 1;
    r.c.step(1);
    r.c.flushSave();
    r.c.setAppState(QStringLiteral("paused"));
    r.c.flushSave();
    EXPECT_EQ(r.saves, (QList<int>{1, 1, 1, 2, 2}));
    clock->advance(PlaceWriteRetry::kDelay * 2);
    EXPECT_EQ(r.saves, (QList<int>{1, 1, 1, 2, 2}));

    // A newer page takes the failed one's place: its own save writes it, once.
    r.failing = 1;
    r.c.setAppState(QStringLiteral("resumed"));
    r.c.step(1);
    r.c.flushSave();
    r.c.step(1);
    r.c.flushSave();
    clock->advance(PlaceWriteRetry::kDelay * 2);
    EXPECT_EQ(r.saves, (QList<int>{1, 1, 1, 2, 2, 3, 4}));
}

// Back and Escape leave from the first frame, also when the comic is the only page (opened by a link, or reopened
// at launch before anything is below it): to the page below, else to the library.
TEST(ComicReader, BackAndEscapeLeaveWithOrWithoutAPageBelow)
{
    for (const bool pageBelow : {true, false}) {
        SCOPED_TRACE(pageBelow);
        ScopedAppScope scope;
        AppRouter &router = AppRouter::instance();
        router.go(QStringLiteral("/"));
        if (pageBelow)
            router.push(QStringLiteral("/book/local-k"));
        else
            router.go(QStringLiteral("/book/local-k"));
        ASSERT_EQ(router.location(), QStringLiteral("/book/local-k"));
        ASSERT_EQ(router.canPop(), pageBelow);
        Reader r(sessionOf(3));
        QSignalSpy leaving(&r.c, &ComicReaderController::leaveRequested);
        EXPECT_TRUE(r.key(Qt::Key_Escape));
        EXPECT_EQ(leaving.size(), 1);
        EXPECT_EQ(router.location(), QStringLiteral("/"));
        // The reader's back button, before its session arrived.
        router.push(QStringLiteral("/book/local-k"));
        ComicReaderController waiting;
        waiting.leave();
        EXPECT_EQ(router.location(), QStringLiteral("/"));
    }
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
    // The page follows the scroll: a page is current once its top passes a quarter of the viewport below the top
    // edge (pages 900 high on a strip 600 wide, a viewport of 800).
    EXPECT_DOUBLE_EQ(strip.c.stripOffsetOf(3, 600), 2700);
    strip.c.onStripScroll(699, 800, 600);
    EXPECT_EQ(strip.c.page(), 0);
    strip.c.onStripScroll(700, 800, 600);
    EXPECT_EQ(strip.c.page(), 1);
    strip.c.onStripScroll(1e9, 800, 600);
    EXPECT_EQ(strip.c.page(), 9);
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
    // In spreads a chapter can start on the right page ([0] [1,2] [3,4] ...: "Two" at 4): the next chapter
    // shows that spread, and the next after it goes on instead of landing there again.
    Reader spread(sessionOf(12, {{"One", 0}, {"Two", 4}, {"Three", 8}}), 1400, 900);
    ASSERT_TRUE(spread.c.spreads());
    spread.c.stepChapter(1);
    EXPECT_EQ(spread.c.shownSecond(), 4);
    spread.c.stepChapter(1);
    EXPECT_EQ(spread.c.shownSecond(), 8);
    spread.c.stepChapter(-1);
    EXPECT_EQ(spread.c.shownSecond(), 4);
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

    // Mipmaps only for a page drawn smaller than it was decoded (its pages are 800 × 1200).
    ComicSession session = sessionOf(4);
    session.manifest.sizes[1] = std::nullopt;
    session.manifest.sizes[2] = ComicPageSize{100, 1000};  // decoded at most 819 pixels wide
    session.manifest.sizes.removeLast();
    const Reader r(std::move(session), 1400, 900);
    struct Case
    {
        int page;
        double width, height, ratio;
        bool hiRes;
        bool mipmapped;
    };
    for (const Case &c : std::initializer_list<Case>{
             {0, 600, 900, 1, false, false},       // a box of its shape (a page of a spread, the strip)
             {0, 600, 900, 2, false, false},
             {0, 600.4, 900, 1, false, false},     // within a pixel
             {0, 800, 900, 1, false, true},        // a single page on a wider surface: fitted, drawn 600 wide
             {0, 600, 900, 1, true, true},         // decoded for the zoom
             {1, 600, 924, 1, false, true},        // no size known
             {3, 600, 900, 1, false, true},        // past the sizes the manifest lists
             {2, 760, 7600, 2, false, false}}) {   // decoded smaller than shown: magnified
        EXPECT_EQ(r.c.pageMipmapped(c.page, c.width, c.height, c.ratio, c.hiRes), c.mipmapped)
            << c.page << " " << c.width << "x" << c.height << " @" << c.ratio << (c.hiRes ? " zoomed" : "");
    }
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

TEST(ComicReader, CurlTurnsByStepsAndStopsAtTheEnds)
{
    Reader r(sessionOf(3), 600, 900, QStringLiteral("curl"));
    ASSERT_TRUE(r.c.curlStyle());
    PageCurlController &curl = r.c.curl()->controller();
    r.c.step(1);
    ASSERT_TRUE(curl.active());
    EXPECT_EQ(curl.turn(), (CurlTurn{true, 0}));
    EXPECT_EQ(r.c.page(), 0);  // the page changes when the turn settles
    curl.finishNow();
    EXPECT_FALSE(curl.active());
    EXPECT_EQ(r.c.page(), 1);
    // Back turns the previous sheet; a second step completes the first at once.
    r.c.step(-1);
    EXPECT_EQ(curl.turn(), (CurlTurn{false, 0}));
    r.c.step(1);
    EXPECT_EQ(r.c.page(), 0);
    EXPECT_EQ(curl.turn(), (CurlTurn{true, 0}));
    curl.finishNow();
    r.c.jumpTo(2);
    r.c.step(1);  // the last sheet: nothing to turn
    EXPECT_FALSE(curl.active());
    r.c.jumpTo(0);
    r.c.step(-1);
    EXPECT_FALSE(curl.active());
    // A jump or a mode switch drops a turn in flight without reporting it.
    r.c.step(1);
    r.c.jumpTo(2);
    EXPECT_FALSE(curl.active());
    EXPECT_EQ(r.c.page(), 2);

    // E-ink and reduced motion jump instead.
    for (const bool eink : {true, false}) {
        Reader still(sessionOf(3), 600, 900, QStringLiteral("curl"));
        eink ? still.c.setEink(true) : still.c.setReduceMotion(true);
        EXPECT_TRUE(still.c.instant());
        EXPECT_FALSE(still.c.curlStyle());
        QSignalSpy pager(&still.c, &ComicReaderController::pagerTo);
        still.c.step(1);
        EXPECT_EQ(still.c.page(), 1);
        ASSERT_EQ(pager.count(), 1);
        EXPECT_FALSE(pager[0][1].toBool());  // not animated
        EXPECT_FALSE(still.c.curl()->controller().active());
    }
}

TEST(ComicReader, CurlDragsCompletePastTheThresholdOrByAFlick)
{
    // Single pages of 600 × 900 fill the 600 × 900 surface; a spread's book is 1200 × 900 at x 100 on 1400 × 900,
    // its leaf the right page. Grabbed near the right edge, the finger moves `travel` leftwards and is let go.
    struct Case
    {
        double width, grabX, travel, velocity;
        bool completes;
    };
    const Case cases[] = {
        {600, 590, 200, 0, false},    // progress 0.17, under 0.2
        {600, 590, 300, 0, true},     // 0.25
        {600, 590, 400, 500, false},  // a fast flick to the right lays it back flat
        {600, 590, 60, -500, true},   // a fast flick to the left turns it
        {1400, 1200, 350, 0, false},  // a spread: 0.32, under 0.35
        {1400, 1200, 450, 0, true},   // 0.41
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.width);
        SCOPED_TRACE(k.travel);
        Reader r(sessionOf(6), k.width, 900, QStringLiteral("curl"));
        const int start = k.width > 800 ? 1 : 0;
        r.c.jumpTo(start);
        const int sheet = r.c.sheetIndex();
        PageCurlController &curl = r.c.curl()->controller();
        r.c.curlDragStart(k.grabX, 450);
        r.c.curlDragUpdate(k.grabX - k.travel / 2, 450);
        ASSERT_TRUE(curl.active());
        EXPECT_DOUBLE_EQ(curl.leafLeft(), k.width > 800 ? 600 : 0);
        r.c.curlDragUpdate(k.grabX - k.travel, 450);
        r.c.curlDragEnd(k.velocity);
        curl.finishNow();
        EXPECT_EQ(r.c.sheetIndex(), k.completes ? sheet + 1 : sheet);
    }

    // On the last sheet a drag that starts leftwards turns nothing, even when it then goes right.
    Reader last(sessionOf(3), 600, 900, QStringLiteral("curl"));
    last.c.jumpTo(2);
    last.c.curlDragStart(300, 450);
    last.c.curlDragUpdate(290, 450);
    last.c.curlDragUpdate(500, 450);
    EXPECT_FALSE(last.c.curl()->controller().active());
    last.c.curlDragEnd(0);
    // A new drag rightwards turns the previous sheet back; cancelled, it goes back to where it started.
    last.c.curlDragStart(300, 450);
    last.c.curlDragUpdate(400, 450);
    EXPECT_EQ(last.c.curl()->controller().turn(), (CurlTurn{false, 1}));
    last.c.curlDragCancel();
    last.c.curl()->controller().finishNow();
    EXPECT_EQ(last.c.page(), 2);
}

TEST(ComicReader, SpreadModeAndTurnStyleApplyAtOnce)
{
    Reader r(sessionOf(6), 1400, 900, QStringLiteral("curl"));
    r.c.jumpTo(3);
    ASSERT_TRUE(r.c.spreads());
    EXPECT_EQ(r.c.sheetIndex(), 2);  // [3, 4]
    r.c.step(1);
    ASSERT_TRUE(r.c.curl()->controller().active());
    const int revision = r.c.layoutRevision();
    QSignalSpy pager(&r.c, &ComicReaderController::pagerTo);
    r.c.setSpreadMode(QStringLiteral("one"));  // no resize
    EXPECT_FALSE(r.c.spreads());
    EXPECT_EQ(r.c.sheetCount(), 6);
    EXPECT_EQ(r.c.sheetIndex(), 3);  // the sheet of the current page
    EXPECT_GT(r.c.layoutRevision(), revision);
    EXPECT_FALSE(r.c.curl()->controller().active());
    ASSERT_EQ(pager.count(), 1);
    EXPECT_EQ(pager[0][0].toInt(), 3);
    // Leaving the curl style drops a turn in flight; the next step slides.
    r.c.step(1);
    ASSERT_TRUE(r.c.curl()->controller().active());
    r.c.setPageTurnStyle(QStringLiteral("slide"));
    EXPECT_FALSE(r.c.curlStyle());
    EXPECT_FALSE(r.c.curl()->controller().active());
    r.c.step(1);
    EXPECT_EQ(r.c.page(), 4);
    // The sheet rectangles: a page fitted inside the surface, or the open book about the middle.
    EXPECT_EQ(r.c.sheetRect(0), QRectF(400, 0, 600, 900));
    r.c.setSpreadMode(QStringLiteral("two"));
    EXPECT_EQ(r.c.sheetRect(1), QRectF(100, 0, 1200, 900));
    // Right to left: the cover lies left of the spine and the first page of a pair right of it.
    const QVariantList cover = r.c.layoutFor(0, 1400, 900, true);
    ASSERT_EQ(cover.size(), 1);
    EXPECT_DOUBLE_EQ(cover[0].toMap().value("x").toDouble() + cover[0].toMap().value("w").toDouble(), 700);
    const QVariantList pair = r.c.layoutFor(1, 1400, 900, true);
    ASSERT_EQ(pair.size(), 2);
    EXPECT_EQ(pair[0].toMap().value("page").toInt(), 1);
    EXPECT_DOUBLE_EQ(pair[0].toMap().value("x").toDouble(), 700);
}

TEST(ComicReader, TurnsNotifyOnceAndLeaveTheLayoutAndTheChapterListAlone)
{
    // Views laid out from the sheets follow layoutChanged, the chapters sheet chaptersChanged: a plain turn must
    // set off neither, or every turn lays out every sheet view again.
    Reader r(sessionOf(20, {{"One", 0}, {"Two", 3}}), 1400, 900);
    QSignalSpy layout(&r.c, &ComicReaderController::layoutChanged);
    QSignalSpy chapters(&r.c, &ComicReaderController::chaptersChanged);
    r.c.step(1);  // [1, 2], still in "One"
    EXPECT_EQ(layout.count(), 0);
    EXPECT_EQ(chapters.count(), 0);
    r.c.step(1);  // [3, 4]: "Two" begins
    EXPECT_EQ(chapters.count(), 1);
    r.c.setSurfaceSize(1500, 900);  // the same spreads, rescaled
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(r.c.sheetIndex(), 2);
    // One change notice a turn, given once the sheet and its page agree: what is bound to the place is read once.
    QList<std::pair<int, int>> seen;
    QObject::connect(&r.c, &ComicReaderController::changed, [&] { seen.append({r.c.sheetIndex(), r.c.page()}); });
    r.c.step(1);  // [5, 6]
    EXPECT_EQ(seen, (QList<std::pair<int, int>>{{3, 5}}));
}

// A comic reader of the same book that took another's place (a link to another page opens before the old page
// goes) keeps the stored session when the first closes; the last one to close clears it.
TEST(ComicReader, AReaderReplacedByOneOfTheSameBookKeepsTheSession)
{
    TempDataDir data;
    ScopedAppScope scope;
    AppDatabase db(data.filePath(AppDatabase::fileName()));
    ComicRepository repository(db);
    PreferenceStore &store = AppScope::instance().prefs();
    const auto opened = [&] {
        auto reader = std::make_unique<ComicReaderController>();
        reader->setRepository(&repository);
        reader->open({{QStringLiteral("bookKey"), QStringLiteral("b1")}});
        return reader;
    };
    auto first = opened();
    auto replacing = opened();
    ASSERT_TRUE(waitUntil([&] { return ReaderSessionStore::read(store) == QStringLiteral("book:b1"); }));
    first->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(ReaderSessionStore::read(store), QStringLiteral("book:b1"));
    replacing->close();
    EXPECT_TRUE(waitUntil([&] { return !ReaderSessionStore::read(store); }));
    closeDatabase(db);
}
