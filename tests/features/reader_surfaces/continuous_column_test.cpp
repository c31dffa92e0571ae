#include "features/reader/domain/reader_prefs.h"
#include "features/reader/domain/reader_theme.h"
#include "core/storage/book_storage.h"
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/images/chapter_image_item.h"
#include "features/reader/surfaces/paragraph/reader_selection_actions.h"
#include "features/reader/surfaces/reader_surfaces_qml.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"
#include "features/reader/surfaces/selection/reader_selection_scope.h"
#include "core/theme/theme_qml.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "reader_fonts.h"
#include "support/quick_items.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

namespace {
QString chapter(int paragraphs, const QString &word = QStringLiteral("river"))
{
    QStringList p;
    for (int i = 0; i < paragraphs; ++i)
        p << QStringLiteral("Paragraph %1 of the %2 story, with enough words to fill a line or two of the column.")
                 .arg(i)
                 .arg(word);
    return p.join(QLatin1Char('\n'));
}

struct Column {
    ContinuousReaderColumn view;
    Column(double w = 420, double h = 820)
    {
        loadReaderTestFonts();
        view.setSize(QSizeF(w, h));
    }
    // Runs layout passes until the column settles (each pass stands for one frame).
    void frames(int n = 3)
    {
        for (int i = 0; i < n; ++i)
            view.layoutNow();
    }
};

// An entry's item's top in the column's own coordinates (where the viewport starts at 0).
double columnY(const ContinuousReaderColumn &v, const QQuickItem *item)
{
    return item->mapToItem(&v, QPointF(0, 0)).y();
}

// Every built paragraph lies inside the cache extent (plus the release slack) and follows the one before it.
void expectLazyAndOrdered(const ContinuousReaderColumn &v)
{
    QList<const QQuickItem *> built;
    for (const QQuickItem *child : v.contentItem()->childItems())
        if (qobject_cast<const ReaderParagraphItem *>(child))
            built << child;
    ASSERT_FALSE(built.isEmpty());
    std::sort(built.begin(), built.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
    double lastBottom = -1e9;
    for (const QQuickItem *p : built) {
        const double top = columnY(v, p);
        EXPECT_GE(top + p->height(), -ContinuousReaderColumn::kCacheExtent - 200);
        EXPECT_LE(top, v.height() + ContinuousReaderColumn::kCacheExtent + 200);
        EXPECT_GE(top, lastBottom - 0.01) << "paragraphs overlap";
        lastBottom = top + p->height();
    }
}

QCoro::Task<std::optional<ContinuousChapterBody>> ready(std::optional<ContinuousChapterBody> body)
{
    co_return body;
}
} // namespace

TEST(ContinuousReaderColumn, BuildsLazilyAroundACentreAndLaysTheTextAboveItUpward)
{
    Column c;
    QSignalSpy progress(&c.view, &ContinuousReaderColumn::progress);
    c.view.open(4, QStringLiteral("The Ferry"), chapter(300), 10, 0.5);
    c.frames();
    ASSERT_TRUE(c.view.restored());
    // A far saved place is reached by re-centring, not by building everything above it.
    ASSERT_TRUE(c.view.topParagraph());
    EXPECT_EQ(c.view.topParagraph()->paragraphIdx, 150);
    EXPECT_EQ(c.view.paragraphItem({4, 0}), nullptr);
    EXPECT_LT(c.view.builtParagraphCount(), 60);
    expectLazyAndOrdered(c.view);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last().at(1).toDouble(), 0.5);

    // Scrolling up builds the paragraphs before the centre from the last to the first, in reading order.
    for (int i = 0; i < 10; ++i)
        c.view.scrollTo(c.view.contentY() - 400);
    c.frames();
    EXPECT_LT(c.view.topParagraph()->paragraphIdx, 150);
    expectLazyAndOrdered(c.view);
    EXPECT_LT(c.view.builtParagraphCount(), 60) << "items that left the cache extent are released";
}

TEST(ContinuousReaderColumn, RestoresReportsAndJumpsByParagraph)
{
    Column c;
    QSignalSpy progress(&c.view, &ContinuousReaderColumn::progress);
    c.view.open(0, QStringLiteral("One"), chapter(100), 3, 0.29);
    c.frames();
    EXPECT_EQ(c.view.topParagraph()->paragraphIdx, 29) << "0.29 × 100 computes to just under 29";
    EXPECT_DOUBLE_EQ(progress.last().at(1).toDouble(), 0.29);

    c.view.jumpWithinChapter(0, 0.8);
    c.frames();
    EXPECT_EQ(c.view.topParagraph()->paragraphIdx, 80);

    // 0 % of the first block goes to the very top, heading included, and drops the centre.
    c.view.jumpWithinChapter(0, 0);
    c.frames();
    EXPECT_DOUBLE_EQ(c.view.contentY(), c.view.minExtent());
    ASSERT_TRUE(c.view.revealOffset({0, 0}));
    EXPECT_GT(*c.view.revealOffset({0, 0}), c.view.contentY()) << "the chapter heading sits above paragraph 0";
    EXPECT_DOUBLE_EQ(progress.last().at(1).toDouble(), 0);

    // Scrolled to the very end of the last loaded chapter reads as 100 %.
    c.view.setProperty("seamlessScroll", false);
    for (int i = 0; i < 200 && c.view.contentY() < c.view.maxExtent(); ++i)
        c.view.scrollTo(c.view.contentY() + 2000);
    c.frames();
    EXPECT_DOUBLE_EQ(progress.last().at(1).toDouble(), 1);
}

// One paragraph of a chapter carries the drop cap: its first, when that is prose; under a heading line the
// paragraph below it; a title page (two heading lines) and a numbered heading carry none.
TEST(ContinuousReaderColumn, TheDropCapGoesToTheChaptersOpeningProseOnly)
{
    struct Case {
        const char *name;
        QString content;
        int capped; // -1: none
    } cases[] = {
        {"prose first", chapter(4), 0},
        {"a heading line", QStringLiteral("Chapter 3: The Bridge\n") + chapter(4), 1},
        {"a numbered heading", QStringLiteral("11. Patents\n") + chapter(3), 1},
        {"a title page", QStringLiteral("The Lantern Keeper\nA. Writer"), -1},
        {"a title page over prose", QStringLiteral("The Lantern Keeper\nA. Writer\n") + chapter(2), -1},
        {"prose opening with a digit", QStringLiteral("1999 was the year the river froze over, and nobody in the town forgot it.\n") + chapter(2), -1},
    };
    for (const Case &k : cases) {
        Column c;
        c.view.setDropCap(true);
        c.view.open(0, QStringLiteral("Chapter"), k.content, 1, 0);
        c.frames();
        for (int para = 0; para < 3; ++para) {
            QQuickItem *item = c.view.paragraphItem({0, para});
            if (!item)
                continue;
            EXPECT_EQ(item->property("dropCap").toBool(), para == k.capped) << k.name << ", paragraph " << para;
        }
        if (k.capped >= 0) {
            c.view.setDropCap(false);
            c.frames();
            EXPECT_FALSE(c.view.paragraphItem({0, k.capped})->property("dropCap").toBool()) << k.name;
        }
    }
}

// The speech settings' "follow at the top" keeps the spoken paragraph in the upper quarter; otherwise centred.
TEST(ContinuousReaderColumn, TheSpokenParagraphIsBroughtWhereTheSettingsSay)
{
    Column c;
    ReaderPrefs prefs;
    for (const auto &[setting, alignment] : {std::pair{"top", 0.25}, std::pair{"center", 0.5}, std::pair{"top", 0.25}}) {
        prefs.ttsFollowAlignment = QString::fromLatin1(setting);
        c.view.applyPrefs(prefs);
        EXPECT_DOUBLE_EQ(c.view.property("ttsFollowViewportAlignment").toDouble(), alignment) << setting;
    }
}

TEST(ContinuousReaderColumn, NothingIsReportedBeforeTheRestoreAndAChapterWithoutParagraphsGivesUp)
{
    Column c;
    QSignalSpy progress(&c.view, &ContinuousReaderColumn::progress);
    c.view.open(0, QStringLiteral("Empty"), QStringLiteral("\n \n"), 3, 0.4);
    for (int i = 0; i < 30; ++i) {
        c.view.layoutNow();
        EXPECT_FALSE(c.view.restored());
    }
    c.view.layoutNow();
    EXPECT_TRUE(c.view.restored());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last().at(1).toDouble(), 0);
}

TEST(ContinuousReaderColumn, AppendsStoredChaptersNearTheEndThenOffersThePull)
{
    Column c;
    QList<int> asked;
    c.view.setChapterLoader([&](int n) {
        asked << n;
        return ready(n == 3 ? std::optional<ContinuousChapterBody>({QStringLiteral("Three"), chapter(20, "sea")})
                            : std::nullopt);
    });
    QSignalSpy active(&c.view, &ContinuousReaderColumn::activeChapterChanged);
    QSignalSpy boundary(&c.view, &ContinuousReaderColumn::chapterBoundary);
    QSignalSpy prefetch(&c.view, &ContinuousReaderColumn::prefetchFrom);
    QSignalSpy open(&c.view, &ContinuousReaderColumn::openChapterRequested);

    c.view.setProperty("seamlessScroll", false);
    c.view.open(2, QStringLiteral("Two"), chapter(40), 6, 0);
    c.frames();
    for (int i = 0; i < 50 && !c.view.maxExtentKnown(); ++i)
        c.view.scrollTo(c.view.contentY() + 800);
    const double end = c.view.maxExtent();
    c.view.setProperty("seamlessScroll", true);
    // Appending starts 1.5 viewports before the end, not earlier.
    c.view.scrollTo(end - 1.5 * 820 - 30);
    c.frames();
    EXPECT_TRUE(asked.isEmpty());
    c.view.scrollTo(end - 1.5 * 820 + 30);
    c.frames();
    ASSERT_EQ(asked, QList<int>{3});
    EXPECT_EQ(c.view.blockCount(), 2);
    EXPECT_EQ(prefetch.size(), 1);
    EXPECT_TRUE(boundary.isEmpty());

    // Entering the appended chapter: reported active, its boundary once the heading passes mid-viewport.
    for (int i = 0; i < 20 && c.view.activeChapterIdx() != 3; ++i)
        c.view.scrollTo(c.view.contentY() + 300);
    c.frames();
    ASSERT_FALSE(active.isEmpty());
    EXPECT_EQ(active.last().at(0).toInt(), 3);
    EXPECT_EQ(active.last().at(1).toString(), QStringLiteral("Three"));
    EXPECT_EQ(boundary.size(), 1);
    EXPECT_EQ(boundary.last().at(0).toInt(), 3);

    // Chapter 4 is not stored: no further appends, and a pull past the end opens it.
    for (int i = 0; i < 40 && !c.view.canPullForNext(); ++i)
        c.view.scrollTo(c.view.contentY() + 800);
    ASSERT_TRUE(c.view.canPullForNext());
    EXPECT_EQ(asked.last(), 4);
    c.view.dragOverscroll(60, false);
    EXPECT_DOUBLE_EQ(c.view.pullProgress(), 0.6);
    EXPECT_FALSE(c.view.pullArmed());
    c.view.dragOverscroll(60, true);
    EXPECT_TRUE(open.isEmpty()) << "60 px does nothing";
    c.view.dragOverscroll(100, false);
    EXPECT_TRUE(c.view.pullArmed());
    c.view.dragOverscroll(100, true);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.last().at(0).toInt(), 4);
    EXPECT_EQ(c.view.pullProgress(), 0);
    c.view.dragOverscroll(120, false);
    c.view.dragOverscroll(120, true);
    EXPECT_EQ(open.size(), 1) << "the pull fires once";
}

// Stopped with the next chapter's heading at the top (the gap and the heading above its first paragraph), the
// place reported is that chapter's start, not the end of the chapter above: reopening there shows what was
// shown. With the last paragraph of a chapter at the top, the place stays in that chapter.
TEST(ContinuousReaderColumn, TheNextChaptersHeadingAtTheTopIsThatChaptersStart)
{
    Column c;
    c.view.setChapterLoader([&](int n) {
        return ready(n == 3 ? std::optional<ContinuousChapterBody>({QStringLiteral("1. Source Code"), chapter(20, "sea")})
                            : std::nullopt);
    });
    QSignalSpy progress(&c.view, &ContinuousReaderColumn::progress);
    c.view.open(2, QStringLiteral("0. Definitions"), chapter(40), 6, 0);
    c.frames();
    for (int i = 0; i < 50 && c.view.blockCount() < 2; ++i) {
        c.view.scrollTo(c.view.contentY() + 800);
        c.frames();
    }
    ASSERT_EQ(c.view.blockCount(), 2);
    // Bring the next chapter's start into the built range, then stand at its heading and just above it.
    std::optional<double> start;
    for (int i = 0; i < 40 && !(start = c.view.revealOffset({3, 0})); ++i) {
        c.view.scrollTo(c.view.contentY() + 300);
        c.frames();
    }
    ASSERT_TRUE(start);
    const std::optional<double> lastOfTwo = c.view.revealOffset({2, 39});
    ASSERT_TRUE(lastOfTwo);
    struct Case {
        double offset;
        int chapter;
        double percent;
    };
    QQuickItem *last = c.view.paragraphItem({2, 39});
    ASSERT_TRUE(last);
    const double gapTop = *lastOfTwo + last->height() + 2; // past the last paragraph: the gap, then the heading
    for (const Case &k : {Case{*lastOfTwo + 1, 2, 39.0 / 40}, Case{gapTop, 3, 0}, Case{*start - 40, 3, 0},
                          Case{*start - 1, 3, 0}, Case{*start, 3, 0}}) {
        SCOPED_TRACE(k.offset);
        c.view.scrollTo(k.offset);
        c.frames();
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last().at(0).toInt(), k.chapter);
        EXPECT_DOUBLE_EQ(progress.last().at(1).toDouble(), k.percent);
    }

    // Reopened at the stored place: the chapter's heading is at the top again.
    Column again;
    again.view.open(3, QStringLiteral("1. Source Code"), chapter(20, "sea"), 6, 0);
    again.frames();
    ASSERT_TRUE(again.view.restored());
    EXPECT_DOUBLE_EQ(again.view.contentY(), again.view.minExtent());
    EXPECT_EQ(again.view.topParagraph()->chapterIdx, 3);
}

TEST(ContinuousReaderColumn, ChaptersTooShortToFillTheViewAreAppendedOneAfterAnother)
{
    // Nothing scrolls while the column is shorter than the view: each append must ask for the next itself.
    Column c;
    QList<int> asked;
    c.view.setChapterLoader([&](int n) {
        asked << n;
        return ready(n < 5 ? std::optional<ContinuousChapterBody>({QStringLiteral("Ch %1").arg(n), chapter(1)})
                           : std::nullopt);
    });
    c.view.open(2, QStringLiteral("Two"), chapter(1), 8, 0);
    for (int i = 0; i < 20 && asked.size() < 3; ++i)
        c.frames();
    EXPECT_EQ(asked, (QList<int>{3, 4, 5}));
    EXPECT_EQ(c.view.blockCount(), 3);
}

TEST(ContinuousReaderColumn, AChapterShownByItselfDropsTheAppendedOnesUntilItIsShownInItsOwnTextAgain)
{
    Column c;
    QList<int> asked;
    c.view.setChapterLoader([&](int n) {
        asked << n;
        return ready(ContinuousChapterBody{QStringLiteral("Ch %1").arg(n), chapter(8, "source")});
    });
    // A short chapter: the next stored one is appended at once, before its translation arrives.
    c.view.open(1, QStringLiteral("One"), chapter(8), 5, 0);
    c.frames();
    ASSERT_EQ(c.view.blockCount(), 2);
    const int askedBefore = int(asked.size());

    // The translation of chapter 1 arrives: it stands alone, nothing follows in its source text.
    c.view.chapterStateChanged(1, QStringLiteral("One"), chapter(8, "translated"), 5, 0, true, {}, true);
    c.frames();
    EXPECT_EQ(c.view.blockCount(), 1);
    EXPECT_EQ(c.view.activeChapterIdx(), 1);
    for (int i = 0; i < 10; ++i)
        c.view.scrollTo(c.view.contentY() + 800);
    c.frames();
    EXPECT_EQ(c.view.blockCount(), 1);
    EXPECT_EQ(int(asked.size()), askedBefore) << "no stored chapter is read while one is shown by itself";
    EXPECT_TRUE(c.view.canPullForNext()) << "the next chapter comes by the pull";

    // Back to the source text: appending resumes.
    c.view.chapterStateChanged(1, QStringLiteral("One"), chapter(8), 5, 0, true, {}, false);
    c.frames();
    c.view.scrollTo(c.view.contentY() + 1);
    c.frames();
    EXPECT_GE(c.view.blockCount(), 2); // the top line kept where it was: near the end, one or two follow
}

TEST(ContinuousReaderColumn, AFailingStoreReadIsRetriedOnTheNextScroll)
{
    Column c;
    int calls = 0;
    c.view.setChapterLoader([&](int) -> QCoro::Task<std::optional<ContinuousChapterBody>> {
        ++calls;
        throw std::runtime_error("disk gone");
    });
    c.view.open(0, QStringLiteral("One"), chapter(20), 4, 0);
    c.frames();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(c.view.appending());
    c.view.scrollTo(c.view.contentY() + 1);
    c.frames();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(c.view.blockCount(), 1);
}

TEST(ContinuousReaderColumn, ASizeChangeKeepsThePinchedPointAndOtherwiseTheTopLine)
{
    Column c;
    c.view.open(0, QStringLiteral("One"), chapter(200), 1, 0.3);
    c.frames();
    // Without a pinch the line at the top stays at the top.
    const std::optional<ContinuousAnchor> top = c.view.anchorAt(1);
    ASSERT_TRUE(top);
    c.view.setProperty("lineHeight", 2.0);
    c.view.layoutNow();
    const QQuickItem *topItem = c.view.paragraphItem(top->key);
    ASSERT_NE(topItem, nullptr);
    EXPECT_NEAR(columnY(c.view, topItem) + top->fraction * topItem->height(), 1, 0.5);

    for (double size : {24.0, 30.0, 17.0}) {
        c.view.beginPinch(300);
        const std::optional<ContinuousAnchor> a = c.view.anchorAt(300);
        ASSERT_TRUE(a);
        c.view.setPreviewFontSize(size); // the live size of the pinch
        c.view.layoutNow(); // the correction belongs to the pass that lays out the new size
        const QQuickItem *p = c.view.paragraphItem(a->key);
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(columnY(c.view, p) + a->fraction * p->height(), 300, 0.5) << "font size " << size;
        c.view.endPinch();
    }
    // The gesture ends by saving the last size: nothing moves.
    const double before = c.view.contentY();
    c.view.setFontSize(17);
    c.view.setPreviewFontSize(0);
    c.view.layoutNow();
    EXPECT_EQ(c.view.contentY(), before);
}

// At the chapter's top the heading above the first paragraph stays in view when the layout changes under it (a
// style change here; a picture arriving takes the same road): the list's top is held, not the first paragraph
// pulled up to the viewport's edge.
TEST(ContinuousReaderColumn, AtTheTopALayoutChangeKeepsTheHeadingInView)
{
    Column c;
    c.view.open(0, QStringLiteral("One"), chapter(40), 1, 0.0);
    c.frames();
    const QQuickItem *first = c.view.paragraphItem({0, 0});
    ASSERT_NE(first, nullptr);
    const double headingRoom = columnY(c.view, first);
    ASSERT_GT(headingRoom, 20) << "the heading stands above the first paragraph";
    const double top = c.view.contentY();
    c.view.setProperty("lineHeight", 2.0);
    c.frames();
    EXPECT_EQ(c.view.contentY(), top) << "the list stays at its top";
    EXPECT_GT(columnY(c.view, c.view.paragraphItem({0, 0})), 20) << "the heading is still in view";
}

// When the in-layout correction cannot reach the held point (its paragraph is not built), the frames after it
// move towards it a view at a time and settle it where it must stand.
TEST(ContinuousReaderColumn, AHeldPointTheLayoutMissedIsSettledOnTheFramesAfter)
{
    Column c;
    c.view.open(0, QStringLiteral("One"), chapter(200), 1, 0);
    c.frames();
    ASSERT_EQ(c.view.paragraphItem({0, 120}), nullptr) << "far below the built range";
    c.view.keepAnchor(ContinuousAnchor{{0, 120}, 0, 200});
    c.view.layoutNow(); // the pass that holds it cannot correct
    c.frames(30);
    const QQuickItem *p = c.view.paragraphItem({0, 120});
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(columnY(c.view, p), 200, 0.5);
    const double settled = c.view.contentY();
    c.frames(5);
    EXPECT_EQ(c.view.contentY(), settled) << "settled once, then left alone";
}

TEST(ContinuousReaderColumn, ReplacedTextKeepsTheTopParagraphInPlace)
{
    Column c;
    c.view.open(1, QStringLiteral("One"), chapter(200), 3, 0.5);
    c.frames();
    const ContinuousKey top = *c.view.topParagraph();
    QStringList changed = chapter(200).split(QLatin1Char('\n'));
    changed[5] = QStringLiteral("A much shorter line.");
    c.view.chapterStateChanged(1, QStringLiteral("One"), changed.join(QLatin1Char('\n')), 3, 0.5);
    c.frames();
    EXPECT_EQ(*c.view.topParagraph(), top);
}

TEST(ContinuousReaderColumn, AutoScrollMovesWholePixelsPerFrame)
{
    Column c;
    c.view.open(0, QStringLiteral("One"), chapter(200), 1, 0);
    c.frames();
    const double start = c.view.contentY();
    c.view.setScrollSpeed(30);
    for (int frame = 0; frame <= 60; ++frame) {
        c.view.autoScrollTick(1 + frame * 1000 / 60);
        EXPECT_EQ(c.view.contentY(), std::floor(c.view.contentY()));
    }
    EXPECT_NEAR(c.view.contentY() - start, 30, 1);
}

// Paragraphs are drawn on whole pixels wherever the column stands: after a heading, and at any scroll offset.
TEST(ContinuousReaderColumn, ParagraphsStandOnWholePixels)
{
    Column c;
    c.view.open(0, QStringLiteral("A Title Long Enough To Wrap Over Two Lines Of The Column"), chapter(40), 0, 0);
    c.frames();
    for (const double offset : {0.0, 13.37, 250.5, 401.75}) {
        SCOPED_TRACE(offset);
        c.view.scrollTo(offset);
        c.frames();
        int seen = 0;
        for (const QQuickItem *child : c.view.contentItem()->childItems()) {
            if (!qobject_cast<const ReaderParagraphItem *>(child) || !child->isVisible())
                continue;
            const QPointF at = child->mapToItem(&c.view, QPointF(0, 0));
            EXPECT_EQ(at.y(), std::round(at.y()));
            EXPECT_EQ(at.x(), std::round(at.x()));
            ++seen;
        }
        EXPECT_GT(seen, 3);
    }
}

// A book's links are drawn and opened through the scope: one over a web address takes its place, and without
// links the address is the paragraph's own link again.
TEST(ContinuousReaderColumn, BookLinksOfTheScopeAreDrawnAndOpenThroughIt)
{
    loadReaderTestFonts();
    QQuickWindow window;
    window.resize(420, 820);
    ContinuousReaderColumn view(window.contentItem());
    view.setSize(QSizeF(420, 820));
    // "see https://a.b/c. now and a note": the address is [4, 17), "a note" [27, 33).
    view.open(0, QString(), QStringLiteral("see https://a.b/c. now and a note\n") + chapter(80), 1, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    view.layoutNow();
    QSignalSpy unscoped(&view, &ContinuousReaderColumn::linkActivated);

    BookLinkScope scope;
    QList<int> opened;
    QList<int> openedIn;
    QStringList web;
    scope.onOpen = [&](int chapterIdx, int id) {
        openedIn << chapterIdx;
        opened << id;
    };
    scope.onOpenWebLink = [&](const QString &url, bool) { web << url; };
    view.setLinkScope(&scope);
    scope.setLinks(0, {{27, 33, 8}, {4, 17, 7}});
    auto *first = qobject_cast<ReaderParagraphItem *>(view.paragraphItem({0, 0}));
    ASSERT_NE(first, nullptr);
    auto linkRuns = [&] {
        QList<std::pair<int, int>> out;
        for (const auto &run : first->currentSpec().runs)
            if (run.link)
                out << std::pair{run.start, run.end};
        return out;
    };
    EXPECT_EQ(linkRuns(), (QList<std::pair<int, int>>{{4, 17}, {27, 33}}));
    const QPoint onAddress = first->mapToScene(QPointF(60, 10)).toPoint();
    QTest::mouseClick(&window, Qt::LeftButton, {}, onAddress);
    EXPECT_EQ(opened, QList<int>{7});
    EXPECT_TRUE(web.isEmpty());

    // The screen moved on to the chapter below while this one is still on screen: its links stay drawn and
    // open as this chapter's, not as a tap on the page.
    QSignalSpy bars(&view, &ContinuousReaderColumn::toolbarToggleRequested);
    scope.setLinks(1, {{4, 17, 9}}, {{0, {{27, 33, 3}}}});
    EXPECT_EQ(linkRuns(), (QList<std::pair<int, int>>{{4, 17}, {27, 33}}))
        << "the address is the paragraph's own link again, \"a note\" the chapter's";
    const QPoint onNote = first->mapToScene(first->layout()->rangeRects(28, 32).first().center()).toPoint();
    QTest::qWait(350);
    QTest::mouseClick(&window, Qt::LeftButton, {}, onNote);
    EXPECT_EQ(opened, (QList<int>{7, 3}));
    EXPECT_EQ(openedIn, (QList<int>{0, 0}));
    EXPECT_TRUE(bars.isEmpty()) << "a link click turns no page";

    // Another chapter's links do not reach this one; the address is a web link again and opens through the scope.
    scope.setLinks(3, {{4, 17, 9}});
    EXPECT_EQ(linkRuns(), (QList<std::pair<int, int>>{{4, 17}}));
    QTest::qWait(350);
    QTest::mouseClick(&window, Qt::LeftButton, {}, onAddress);
    EXPECT_EQ(web, QStringList{QStringLiteral("https://a.b/c")});
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(unscoped.isEmpty()) << "with a scope the link is the scope's to open";

    // Rules that change the text move it away from the stored offsets: the links of a chapter around the shown
    // one leave, the web address the text still holds stays a link.
    scope.setLinks(1, {}, {{0, {{27, 33, 8}}}});
    EXPECT_EQ(linkRuns(), (QList<std::pair<int, int>>{{4, 17}, {27, 33}}));
    view.setTransformText([](const QString &t) { return QString(t).replace(QStringLiteral("see"), QStringLiteral("look at")); }, 1);
    view.layoutNow();
    first = qobject_cast<ReaderParagraphItem *>(view.paragraphItem({0, 0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(linkRuns(), (QList<std::pair<int, int>>{{8, 21}}));
    // The shown chapter's links come in the offsets of the text as shown: they stay.
    scope.setLinks(0, {{31, 37, 8}});
    EXPECT_EQ(linkRuns(), (QList<std::pair<int, int>>{{8, 21}, {31, 37}}));
}

TEST(ContinuousReaderColumn, TapsScrollOrToggleTheBarsButALinkClickIsNoTap)
{
    loadReaderTestFonts();
    QQuickWindow window;
    window.resize(420, 820);
    ContinuousReaderColumn view(window.contentItem());
    view.setSize(QSizeF(420, 820));
    view.open(0, QString(), QStringLiteral("see https://a.b/c. now\n") + chapter(80), 1, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    view.layoutNow();
    QSignalSpy bars(&view, &ContinuousReaderColumn::toolbarToggleRequested);
    QSignalSpy link(&view, &ContinuousReaderColumn::linkActivated);

    QQuickItem *first = view.paragraphItem({0, 0});
    ASSERT_NE(first, nullptr);
    const QPointF onLink = first->mapToScene(QPointF(60, 10));
    QTest::mouseClick(&window, Qt::LeftButton, {}, onLink.toPoint());
    EXPECT_EQ(link.size(), 1);
    EXPECT_TRUE(bars.isEmpty()) << "a click on a link is no reader tap";
    QTest::qWait(350);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(210, 400));
    EXPECT_EQ(bars.size(), 1) << "the next click elsewhere is";

    // With speech running and tap-to-jump on, a tap on another paragraph restarts speech there instead.
    SpeechPosition speech;
    view.setSpeech(&speech);
    view.setProperty("ttsTapToJump", true);
    speech.set(true, 0, 0);
    QSignalSpy readFrom(&view, &ContinuousReaderColumn::readFromParagraph);
    QQuickItem *third = view.paragraphItem({0, 3});
    ASSERT_NE(third, nullptr);
    QTest::qWait(350);
    QTest::mouseClick(&window, Qt::LeftButton, {}, third->mapToScene(QPointF(200, 5)).toPoint());
    ASSERT_EQ(readFrom.size(), 1);
    EXPECT_EQ(readFrom.last().at(1).toInt(), 3);
    EXPECT_EQ(bars.size(), 1);
    speech.set(false, -1, -1);

    // The bottom 28 % scrolls forward by the tap share of the viewport.
    QTest::qWait(350);
    const double before = view.contentY();
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(210, 700));
    EXPECT_TRUE(waitUntil([&] { return view.contentY() >= before + 0.9 * 820 - 1; }));
    EXPECT_NEAR(view.contentY() - before, 0.9 * 820, 1);
}

namespace {
void wheel(ContinuousReaderColumn &view, int dy)
{
    QWheelEvent ev(QPointF(200, 400), QPointF(200, 400), QPoint(0, dy), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &ev);
}

// Runs layout passes and the event loop (animations) until `done` or a second passes.
bool settle(Column &c, const std::function<bool()> &done)
{
    return waitUntil([&] {
        c.view.layoutNow();
        return done();
    });
}

double topOnScreen(const ContinuousReaderColumn &v, ContinuousKey key)
{
    const QQuickItem *p = v.paragraphItem(key);
    return p ? columnY(v, p) : std::numeric_limits<double>::quiet_NaN();
}
} // namespace

TEST(ContinuousReaderColumn, SpeechFollowRevealsTheSpokenParagraphAndSeeksFarOnes)
{
    Column c;
    SpeechPosition speech;
    c.view.setSpeech(&speech);
    c.view.open(0, QStringLiteral("One"), chapter(200), 1, 0);
    c.frames();

    speech.set(true, 0, 5);
    EXPECT_TRUE(settle(c, [&] { return std::abs(topOnScreen(c.view, {0, 5}) - 410) < 1; }))
        << "centre alignment: " << topOnScreen(c.view, {0, 5});
    EXPECT_TRUE(c.view.paragraphItem({0, 5})->property("spoken").toBool());
    c.view.setProperty("ttsFollowViewportAlignment", 0.25);
    speech.set(true, 0, 8);
    EXPECT_TRUE(settle(c, [&] { return std::abs(topOnScreen(c.view, {0, 8}) - 205) < 1; }))
        << "top alignment: " << topOnScreen(c.view, {0, 8});

    // An ordinary step to a paragraph that is not built waits a few frames, then gives up...
    speech.set(true, 0, 170);
    c.frames(20);
    EXPECT_EQ(c.view.paragraphItem({0, 170}), nullptr);
    // ...while the pill's jump seeks it out by re-centring.
    c.view.jumpToSpoken();
    EXPECT_TRUE(settle(c, [&] { return std::abs(topOnScreen(c.view, {0, 170}) - 205) < 1; }));
}

// With a screen reader on the list is never rebuilt around a far paragraph (the reader's focus would be lost):
// seeking, restoring and a highlight get there by a jump in proportion and steps of the view instead. A list
// rebuilt around a centre starts that centre at offset 0, so a far place reached without one lies far down.
TEST(ContinuousReaderColumn, WithAScreenReaderFarPlacesAreReachedWithoutReCentring)
{
    {
        Column c;
        c.view.setAccessibleNavigation(true);
        SpeechPosition speech;
        c.view.setSpeech(&speech);
        c.view.open(0, QStringLiteral("One"), chapter(200), 1, 0);
        c.frames();
        speech.set(true, 0, 170);
        c.view.jumpToSpoken();
        EXPECT_TRUE(settle(c, [&] { return std::abs(topOnScreen(c.view, {0, 170}) - 410) < 1; }))
            << "seeking: " << topOnScreen(c.view, {0, 170});
        EXPECT_GT(c.view.contentY(), 5000);
    }
    {
        Column c;
        c.view.setAccessibleNavigation(true);
        c.view.open(0, QStringLiteral("One"), chapter(200), 1, 0.75);
        EXPECT_TRUE(settle(c, [&] { return c.view.restored() && c.view.topParagraph(); }));
        EXPECT_NEAR(c.view.topParagraph()->paragraphIdx, 150, 1) << "restoring";
        EXPECT_GT(c.view.contentY(), 5000);
    }
    {
        Column c;
        c.view.setAccessibleNavigation(true);
        const QString text = chapter(200);
        c.view.open(0, QStringLiteral("One"), text, 1, 0);
        c.frames();
        c.view.showPendingHighlight(int(text.indexOf(QStringLiteral("Paragraph 150 ")) + 20));
        EXPECT_TRUE(settle(c, [&] { return std::abs(topOnScreen(c.view, {0, 150}) - 410) < 1; }))
            << "a highlight: " << topOnScreen(c.view, {0, 150});
        EXPECT_GT(c.view.contentY(), 5000);
    }
}

// The spacing between paragraphs. In a bilingual chapter each line is followed by its translation: the two sit
// close together, and speech, which reads them as one paragraph, marks both (so the translation of the spoken line
// is not dimmed).
TEST(ContinuousReaderColumn, ABilingualPairSitsTogetherAndIsSpokenAsOneParagraph)
{
    Column c;
    SpeechPosition speech;
    c.view.setSpeech(&speech);
    c.view.setProperty("paragraphSpacing", 20.0);
    c.view.setProperty("pairSpacing", 20.0 * 0.35);
    c.view.setProperty("dimInactiveText", true);
    const QString t(QChar(0x2063));
    c.view.open(0, QStringLiteral("One"),
                QStringList{"The first line of the story.", t + "Die erste Zeile.", "The second line.", t + "Die zweite."}
                    .join(QLatin1Char('\n')),
                1, 0);
    c.frames();
    QList<QQuickItem *> lines;
    for (int i = 0; i < 4; ++i)
        lines << c.view.paragraphItem({0, i});
    ASSERT_FALSE(lines.contains(nullptr));
    const auto gapAbove = [&](int i) { return columnY(c.view, lines[i]) - columnY(c.view, lines[i - 1]) - lines[i - 1]->height(); };
    // Within a pixel: the lines stand on whole pixels.
    EXPECT_NEAR(gapAbove(1), 7, 1) << "a line and its translation: 0.35 of the paragraph spacing";
    EXPECT_NEAR(gapAbove(2), 20, 1) << "a translation and the next line: the whole spacing";
    EXPECT_NEAR(gapAbove(3), 7, 1);

    speech.set(true, 0, 2);
    const QList<bool> spoken{false, false, true, true};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i]->property("spoken").toBool(), spoken[i]) << i;
        EXPECT_EQ(lines[i]->property("dimmed").toBool(), !spoken[i]) << i;
    }

    // The chapter's end follows its last paragraph directly: a wider spacing adds one gap between each two of
    // six paragraphs, none below the last.
    Column tall(420, 200);
    tall.view.setProperty("paragraphSpacing", 20.0);
    tall.view.open(0, QStringLiteral("One"), chapter(6), 1, 0);
    tall.frames();
    const double narrow = tall.view.maxExtent();
    tall.view.setProperty("paragraphSpacing", 60.0);
    tall.frames();
    EXPECT_NEAR(tall.view.maxExtent() - narrow, 5 * 40, 0.01);
}

namespace {
// A 200-paragraph chapter whose paragraph 10 is being spoken and has been brought to the middle of the view.
void followSpeechAtTen(Column &c, SpeechPosition &speech)
{
    c.view.setSpeech(&speech);
    c.view.open(0, QStringLiteral("One"), chapter(200), 1, 0);
    c.frames();
    speech.set(true, 0, 10);
    settle(c, [&] { return std::abs(topOnScreen(c.view, {0, 10}) - 410) < 1; });
}

// Where the view stands once speech went on to paragraph 11 and any scrolling that follows it had its time.
double offsetOnceSpeechMovesOn(Column &c, SpeechPosition &speech)
{
    speech.set(true, 0, 11);
    c.frames();
    QTest::qWait(400);
    c.frames();
    return c.view.contentY();
}
} // namespace

// A picture stands 8 px inside its entry above and below, and the paragraph spacing follows it as it follows
// text.
TEST(ContinuousReaderColumn, APictureIsSpacedLikeAParagraph)
{
    Column c;
    c.view.setProperty("paragraphSpacing", 20.0);
    const QString picture = QStringLiteral("<img src=\"https://example.invalid/map.png\">");
    c.view.open(0, QStringLiteral("One"),
                QStringList{"The first line of the story.", picture, "The line under the picture.", picture}
                    .join(QLatin1Char('\n')),
                1, 0);
    c.frames();
    QList<QQuickItem *> entries;
    for (int i = 0; i < 4; ++i)
        entries << c.view.paragraphItem({0, i});
    ASSERT_FALSE(entries.contains(nullptr));
    ASSERT_TRUE(qobject_cast<ChapterImageItem *>(entries[1]));
    const auto gapAbove = [&](int i) {
        return columnY(c.view, entries[i]) - columnY(c.view, entries[i - 1]) - entries[i - 1]->height();
    };
    EXPECT_NEAR(gapAbove(1), 28, 1) << "the spacing, then the picture's own 8 px";
    EXPECT_NEAR(gapAbove(2), 28, 1) << "the picture's 8 px, then the spacing";
    EXPECT_NEAR(gapAbove(3), 28, 1);
}

TEST(ContinuousReaderColumn, ScrollingAwayByHandShowsThePillAndStopsFollowing)
{
    Column c;
    SpeechPosition speech;
    followSpeechAtTen(c, speech);
    EXPECT_EQ(c.view.spokenPillDirection(), 0);

    for (int i = 0; i < 8; ++i)
        wheel(c.view, -480);
    c.frames();
    EXPECT_TRUE(c.view.detachedFromSpeech());
    EXPECT_EQ(c.view.spokenPillDirection(), -1) << "the spoken paragraph lies above";
    const double offset = c.view.contentY();
    EXPECT_EQ(offsetOnceSpeechMovesOn(c, speech), offset) << "detached: speech no longer moves the text";

    c.view.jumpToSpoken();
    EXPECT_TRUE(settle(c, [&] { return std::abs(topOnScreen(c.view, {0, 11}) - 410) < 1; }));
    EXPECT_EQ(c.view.spokenPillDirection(), 0);
    EXPECT_FALSE(c.view.detachedFromSpeech());
}

// A place asked for while speech plays (a contents entry, a search hit) is where the reader wants to be: the next
// spoken paragraph does not pull the view back, and the pill points to where speech is.
TEST(ContinuousReaderColumn, AJumpWhileSpeechPlaysIsNotUndoneByTheNextSpokenParagraph)
{
    Column c;
    SpeechPosition speech;
    followSpeechAtTen(c, speech);

    // Near enough that the next spoken paragraph is built: following it would scroll back at once.
    c.view.jumpWithinChapter(0, 0.1);
    c.frames();
    ASSERT_TRUE(c.view.topParagraph());
    EXPECT_EQ(c.view.topParagraph()->paragraphIdx, 20);
    ASSERT_NE(c.view.paragraphItem({0, 11}), nullptr);
    EXPECT_TRUE(c.view.detachedFromSpeech());
    EXPECT_EQ(c.view.spokenPillDirection(), -1) << "the spoken paragraph lies above";
    const double offset = c.view.contentY();
    EXPECT_EQ(offsetOnceSpeechMovesOn(c, speech), offset) << "speech pulled the view back from the place asked for";
}

TEST(ContinuousReaderColumn, SpeechInALaterStoredChapterAppendsTheChaptersBetween)
{
    Column c;
    c.view.setChapterLoader([](int n) { return ready(ContinuousChapterBody{QStringLiteral("Ch %1").arg(n), chapter(30)}); });
    SpeechPosition speech;
    c.view.setSpeech(&speech);
    c.view.open(0, QStringLiteral("One"), chapter(30), 5, 0);
    c.frames();
    speech.set(true, 3, 4);
    c.view.jumpToSpoken(); // the pill: seeks the spoken paragraph three chapters on
    EXPECT_TRUE(settle(c, [&] { return std::abs(topOnScreen(c.view, {3, 4}) - 410) < 1; }));
    EXPECT_GE(c.view.blockCount(), 4);
}

TEST(ContinuousReaderColumn, APendingHighlightIsShownOnceInTheMiddle)
{
    Column c;
    QSignalSpy shown(&c.view, &ContinuousReaderColumn::highlightShown);
    const QString text = chapter(200);
    c.view.open(0, QStringLiteral("One"), text, 1, 0);
    c.frames();
    const int offset = int(text.indexOf(QStringLiteral("Paragraph 150 ")) + 20);
    c.view.showPendingHighlight(offset);
    EXPECT_TRUE(settle(c, [&] { return std::abs(topOnScreen(c.view, {0, 150}) - 410) < 1; }));
    EXPECT_EQ(shown.size(), 1);
    c.view.scrollTo(c.view.contentY() - 3000);
    const double away = c.view.contentY();
    c.view.showPendingHighlight(offset);
    c.frames();
    EXPECT_EQ(shown.size(), 1) << "the same offset is not scrolled to twice";
    EXPECT_EQ(c.view.contentY(), away);

    // A past-the-end offset goes to the last paragraph.
    c.view.showPendingHighlight(int(text.size()) + 5);
    EXPECT_TRUE(settle(c, [&] { return c.view.paragraphItem({0, 199}) != nullptr && shown.size() == 2; }));
}

TEST(ContinuousReaderColumn, AChapterOpenedForAPlaceShowsItInItsFirstLayoutPass)
{
    const QString text = chapter(300);
    const int offset = int(text.indexOf(QStringLiteral("Paragraph 220 ")) + 12);
    struct Case {
        double saved; // the chapter's saved position, which the place replaces
        int offset;
        ContinuousKey expected;
    };
    for (const Case k : {Case{0, offset, {3, 220}}, Case{0.8, offset, {3, 220}}, Case{0, int(text.size()) + 99, {3, 299}},
                         Case{0.5, 0, {3, 0}}}) {
        Column c;
        QSignalSpy shown(&c.view, &ContinuousReaderColumn::highlightShown);
        QSignalSpy progress(&c.view, &ContinuousReaderColumn::progress);
        c.view.open(3, QStringLiteral("Three"), text, 10, k.saved);
        c.view.showPendingHighlight(k.offset);
        c.view.layoutNow(); // one pass: no frame shows the top or the saved place first
        ASSERT_TRUE(c.view.restored()) << k.offset;
        const double y = topOnScreen(c.view, k.expected);
        ASSERT_FALSE(std::isnan(y)) << k.offset;
        EXPECT_GE(y, 0);
        EXPECT_LT(y + c.view.paragraphItem(k.expected)->height(), c.view.height()) << k.offset;
        EXPECT_EQ(shown.size(), 1);
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_NEAR(progress.first().at(1).toDouble(), k.expected.paragraphIdx / 300.0, 0.02)
            << "the first report is the shown place";
        // From there the place glides to the middle of the view (as far as the list allows).
        if (k.expected.paragraphIdx == 220) {
            EXPECT_TRUE(c.view.turnPending()) << "animated, not placed at once";
            EXPECT_TRUE(settle(c, [&] { return std::abs(topOnScreen(c.view, k.expected) - 410) < 1; }))
                << topOnScreen(c.view, k.expected);
        }
    }
}

TEST(ContinuousReaderColumn, AOneParagraphChapterIsPaintedInBoundedPiecesCountedAsItsParagraph)
{
    Column c;
    QString text;
    for (int i = 0; i < 6000; ++i)
        text += QStringLiteral("word%1 ").arg(i % 50) + (i % 11 == 10 ? QStringLiteral("Then. ") : QString());
    text = text.trimmed();
    QSignalSpy top(&c.view, &ContinuousReaderColumn::topParagraphChanged);
    QSignalSpy readFrom(&c.view, &ContinuousReaderColumn::readFromParagraph);
    c.view.open(0, QStringLiteral("One"), text, 1, 0);
    c.frames();
    ASSERT_GT(c.view.builtParagraphCount(), 1);
    for (const QQuickItem *child : c.view.contentItem()->childItems())
        if (qobject_cast<const ReaderParagraphItem *>(child))
            EXPECT_LT(child->height(), 2 * c.view.height()) << "no item grows past a bounded height";

    // Scrolling moves the position through the pieces; the screen hears of paragraph 0 throughout.
    c.view.scrollTo(20000);
    c.frames();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.last().at(0).toInt(), 0);
    ASSERT_TRUE(c.view.topParagraph());
    EXPECT_GT(c.view.topParagraph()->paragraphIdx, 5);

    // A highlight lands on the piece holding its chapter offsets; speech marks every piece of the paragraph.
    int mark = -1;
    for (QQuickItem *child : c.view.contentItem()->childItems())
        if (auto *p = qobject_cast<ReaderParagraphItem *>(child); p && p->property("sliceStart").toInt() > 0)
            mark = p->property("sliceStart").toInt() + 30;
    ASSERT_GT(mark, 0);
    c.view.setBlockHighlights(0, QVariantList{QVariantMap{{"start", mark}, {"end", mark + 10}, {"color", "#ffe08a"}}});
    bool highlighted = false;
    SpeechPosition speech;
    c.view.setSpeech(&speech);
    speech.set(true, 0, 0);
    c.frames();
    for (QQuickItem *child : c.view.contentItem()->childItems())
        if (auto *p = qobject_cast<ReaderParagraphItem *>(child)) {
            EXPECT_TRUE(p->property("spoken").toBool());
            for (const ParagraphRun &run : p->currentSpec().runs)
                highlighted = highlighted || (run.highlight.isValid() && p->property("sliceStart").toInt() + run.start == mark);
            c.view.readFromSlice(0, p->property("sliceStart").toInt());
        }
    EXPECT_TRUE(highlighted);
    ASSERT_FALSE(readFrom.isEmpty());
    for (const QList<QVariant> &args : readFrom)
        EXPECT_EQ(args.at(1).toInt(), 0);
}

TEST(ChapterImages, ModesAndHeightsByHeaderSize)
{
    struct Case {
        QSize size;
        bool allowTall;
        bool asset;
        ChapterImageMode mode;
        double height; // at width 400 on an 820 px screen
    };
    const QList<Case> cases = {
        {{1000, 1800}, true, false, ChapterImageMode::capped, 0.82 * 820},
        {{1000, 2000}, true, false, ChapterImageMode::fullLength, 800},
        {{1000, 5000}, true, false, ChapterImageMode::tiles, 2000},
        {{1000, 5000}, false, false, ChapterImageMode::capped, 0.82 * 820},
        {{1000, 5000}, true, true, ChapterImageMode::capped, 0.82 * 820},
        {{800, 400}, true, false, ChapterImageMode::capped, 200},
    };
    for (const Case &c : cases) {
        const ChapterImageMode mode = chapterImageMode(c.size, c.allowTall, c.asset);
        EXPECT_EQ(mode, c.mode) << c.size.width() << "x" << c.size.height();
        EXPECT_DOUBLE_EQ(chapterImageHeight(c.size, 400, 820, mode), c.height);
    }
}

TEST(ChapterImages, SourcesStayInsideTheBookRootAndOnTheWeb)
{
    TempDataDir data;
    BookStorage::setRootForTests(data.filePath("books"));
    QDir().mkpath(data.filePath("books/b1/images"));
    struct Case {
        QString path, url;
        ChapterImageSource::Kind kind;
    };
    const QList<Case> cases = {
        {"b1/images/a.png", "", ChapterImageSource::file},
        {"../../etc/passwd", "", ChapterImageSource::refused},
        {"", "https://a.b/c.png", ChapterImageSource::web},
        {"", "http://a.b/c.png", ChapterImageSource::web},
        {"", "ftp://a.b/c.png", ChapterImageSource::refused},
        {"", "file:///etc/passwd", ChapterImageSource::refused},
        {"", "asset://assets/covers/x.png", ChapterImageSource::asset},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveChapterImage(c.path, c.url).kind, c.kind) << qPrintable(c.path + c.url);

    // The welcome guide's pictures on the chapter CDN come from the application's own copy; anything else there
    // stays a web image.
    const QString cdn = QStringLiteral("https://chapters.example");
    const ChapterImageSource picture = resolveChapterImage("", cdn + "/welcome_novel/img/lantern.png", cdn);
    EXPECT_EQ(picture.kind, ChapterImageSource::asset);
    EXPECT_EQ(picture.location, ":/assets/welcome_novel/img/lantern.png");
    EXPECT_EQ(resolveChapterImage("", cdn + "/welcome_novel/img/de/map.png", cdn).location,
              ":/assets/welcome_novel/img/en/map.png");
    EXPECT_EQ(resolveChapterImage("", cdn + "/welcome_novel/img/../x.png", cdn).kind, ChapterImageSource::web);
    EXPECT_EQ(resolveChapterImage("", cdn + "/covers/x.png", cdn).kind, ChapterImageSource::web);
    BookStorage::setRootForTests(QString());
}

TEST(ChapterImages, AStoredImageTakesItsPlaceInTheColumnAndARefusedOneCollapses)
{
    TempDataDir data;
    BookStorage::setRootForTests(data.filePath("books"));
    QDir().mkpath(data.filePath("books/b1/images"));
    QImage tall(40, 120, QImage::Format_RGB32);
    tall.fill(Qt::darkGreen);
    ASSERT_TRUE(tall.save(data.filePath("books/b1/images/a.png")));

    Column c;
    const QString marker(kImageMarker);
    c.view.open(0, QString(), QStringLiteral("Before the picture.\n") + marker + QStringLiteral("b1/images/a.png\n")
                                  + marker + QStringLiteral("../../outside.png\nAfter the picture."),
                1, 0);
    c.frames();
    auto *image = qobject_cast<ChapterImageItem *>(c.view.paragraphItem({0, 1}));
    auto *refused = qobject_cast<ChapterImageItem *>(c.view.paragraphItem({0, 2}));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(refused, nullptr);
    ASSERT_TRUE(waitUntil([&] { return image->status() != ChapterImageItem::Loading
                                              && refused->status() != ChapterImageItem::Loading; }));
    EXPECT_EQ(image->status(), ChapterImageItem::Ready);
    EXPECT_EQ(refused->status(), ChapterImageItem::Failed);
    c.frames();
    const double width = 420 - 2 * 24;
    EXPECT_NEAR(image->height(), 3 * width, 0.5) << "a tall picture flows at full length";
    EXPECT_DOUBLE_EQ(refused->height(), 0);
    const QQuickItem *after = c.view.paragraphItem({0, 3});
    ASSERT_NE(after, nullptr);
    EXPECT_GE(after->y(), image->y() + image->height()) << "the text after the picture moved below it";
    BookStorage::setRootForTests(QString());
}

namespace {
QCoro::Task<> done()
{
    co_return;
}
QCoro::Task<QVariantList> rows(QVariantList list)
{
    co_return list;
}
} // namespace

TEST(ContinuousReaderColumn, SelectionEditsRefreshTheHighlightsOfTheRightBlocks)
{
    Column c;
    c.view.setChapterLoader([](int n) { return ready(ContinuousChapterBody{QStringLiteral("Ch %1").arg(n), chapter(5)}); });
    c.view.open(0, QStringLiteral("One"), chapter(5), 3, 0);
    c.frames();
    ASSERT_GE(c.view.blockCount(), 2);

    QList<int> loaded;
    QList<std::pair<int, int>> readFrom;
    ReaderSelectionHost host;
    host.addHighlight = [](int, int, int, QString, std::optional<QString>) { return done(); };
    host.removeHighlight = [](qint64) { return done(); };
    host.loadHighlights = [&](int chapterIdx) {
        loaded << chapterIdx;
        return rows({QVariantMap{{"start", 0}, {"end", 5}, {"color", "#ffcc00"}}});
    };
    host.readFromParagraph = [&](int chapterIdx, int p) { readFrom.append({chapterIdx, p}); };
    const ReaderSelectionActions actions = continuousSelectionActions(&c.view, host);
    EXPECT_FALSE(actions.speedRead.has_value()) << "speed reading unavailable: not offered";

    actions.createHighlight(1, 0, 5, QStringLiteral("gold"), std::nullopt);
    EXPECT_EQ(loaded, QList<int>{1}) << "only the edited chapter's block is refreshed";
    EXPECT_EQ(c.view.blocks()[1].highlights.size(), 1);
    EXPECT_TRUE(c.view.blocks()[0].highlights.isEmpty());

    loaded.clear();
    actions.deleteHighlight(7);
    QList<int> all;
    for (const ContinuousBlock &b : c.view.blocks())
        all << b.chapterIdx;
    EXPECT_EQ(loaded, all) << "a removal refreshes every loaded block, one after another";

    actions.readFromHere(1, c.view.blocks()[1].slices[3]);
    ASSERT_EQ(readFrom.size(), 1);
    EXPECT_EQ(readFrom.first(), std::make_pair(1, 3));
}

TEST(ContinuousReaderColumn, AutoScrollAtTheEndOpensAnUnstoredNextChapterOnce)
{
    Column c;
    c.view.setChapterLoader([](int) { return ready(std::nullopt); });
    QSignalSpy open(&c.view, &ContinuousReaderColumn::openChapterRequested);
    c.view.open(0, QStringLiteral("One"), chapter(12), 4, 0);
    c.frames();
    c.view.setScrollSpeed(3000);
    c.view.setProperty("autoScrolling", true);
    for (int frame = 0; frame < 400 && open.isEmpty(); ++frame)
        c.view.autoScrollTick(1 + frame * 16);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.last().at(0).toInt(), 1);
    for (int frame = 400; frame < 440; ++frame)
        c.view.autoScrollTick(1 + frame * 16);
    EXPECT_EQ(open.size(), 1) << "opened once";
}

TEST(ContinuousReaderColumn, FingersLandingTogetherHoldTheListUntilBothLift)
{
    QQuickWindow window;
    window.resize(420, 820);
    Column c;
    c.view.setParentItem(window.contentItem());
    c.view.open(0, QStringLiteral("The Ferry"), chapter(120), 3, 0.3);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    c.frames();
    QSignalSpy started(&c.view, &ContinuousReaderColumn::twoFingerStarted);
    QSignalSpy ended(&c.view, &ContinuousReaderColumn::twoFingerEnded);
    // One touch device for the whole program, as Qt Test suggests, instead of one left behind per test.
    static QPointingDevice *const touch = QTest::createTouchDevice();

    // 250 ms apart: two separate touches.
    QTest::touchEvent(&window, touch).press(0, QPoint(200, 300));
    QTest::qWait(250);
    QTest::touchEvent(&window, touch).stationary(0).press(1, QPoint(200, 500));
    QTest::touchEvent(&window, touch).release(0, QPoint(200, 300)).release(1, QPoint(200, 500));
    EXPECT_TRUE(started.isEmpty());

    // Together: a two-finger gesture; a drag does not scroll the list until both fingers are up.
    QTest::touchEvent(&window, touch).press(0, QPoint(200, 300));
    QTest::touchEvent(&window, touch).stationary(0).press(1, QPoint(200, 500));
    ASSERT_EQ(started.size(), 1);
    EXPECT_NEAR(started.first().at(1).toDouble(), 400, 3);
    const double before = c.view.contentY();
    QTest::touchEvent(&window, touch).move(0, QPoint(200, 200)).move(1, QPoint(200, 400));
    c.frames();
    EXPECT_DOUBLE_EQ(c.view.contentY(), before);
    QTest::touchEvent(&window, touch).release(1, QPoint(200, 400)).stationary(0);
    EXPECT_TRUE(ended.isEmpty());
    QTest::touchEvent(&window, touch).release(0, QPoint(200, 200));
    EXPECT_EQ(ended.size(), 1);
}

namespace {
// A column made in QML with every card slot filled by a plain item that shows its context.
struct CardColumn {
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    ContinuousReaderColumn *view = nullptr;

    explicit CardColumn(bool withDelegates = true)
    {
        loadReaderTestFonts();
        QQmlComponent component(&engine);
        const QByteArray cards = withDelegates ? R"(
                lastTimeCardDelegate: Component { Item { implicitHeight: 60; property string key: familyKey; property real share: scrollShare; property int words: content.length } }
                finishedCardDelegate: Component { Item { implicitHeight: 40 } }
                endNoteDelegate: Component { Item { implicitHeight: 30; property string chapterTitle: title } }
                endCommentsDelegate: Component { Item { implicitHeight: 30 } }
                autoAdvanceDelegate: Component { Item { implicitHeight: 50; signal activated() } }
            )" : "";
        component.setData("import QtQuick\nimport Velmora.Reader.Surfaces\nContinuousReaderColumn {\n"
                          "width: 420; height: 820\n" + cards + "}",
                          QUrl(QStringLiteral("qrc:/test/Cards.qml")));
        root.reset(component.create());
        view = qobject_cast<ContinuousReaderColumn *>(root.get());
    }
    void frames(int n = 3)
    {
        for (int i = 0; i < n; ++i)
            view->layoutNow();
    }
};
} // namespace

TEST(ContinuousReaderColumn, CardSlotsFollowTheChapterTheSettingsAndTheScreenReader)
{
    registerReaderSurfacesQml();
    struct Case {
        const char *name;
        QString familyKey;
        int chapterIdx;
        double percent;
        bool recap;
        bool screenReader;
        QStringList filled;
    };
    const QList<Case> cases{
        {"opened at the top with a recap", "n1", 0, 0.02, true, false, {"lastTime:0", "endNote:0", "endComments:0"}},
        {"no recap past 3 %", "n1", 0, 0.03, true, false, {"endNote:0", "endComments:0"}},
        {"last chapter", "n1", 2, 0.5, false, false, {"finished:2", "endNote:2", "endComments:2"}},
        {"a book has no comments", "book:b1", 1, 0, false, false, {"endNote:1"}},
        {"nor a local novel (the welcome novel)", "local:welcome", 1, 0, false, false, {"endNote:1"}},
        {"screen reader: no note or comments", "n1", 2, 0, false, true, {"finished:2"}},
    };
    for (const Case &c : cases) {
        CardColumn col;
        ASSERT_NE(col.view, nullptr);
        col.view->setFamilyKey(c.familyKey);
        col.view->setProperty("showRecap", c.recap);
        col.view->setAccessibleNavigation(c.screenReader);
        col.view->open(c.chapterIdx, QStringLiteral("The Ferry"), chapter(6), 3, c.percent);
        col.frames();
        EXPECT_EQ(col.view->cardSlots(), c.filled) << c.name;
    }

    CardColumn col;
    col.view->setFamilyKey(QStringLiteral("n1"));
    col.view->setProperty("showRecap", true);
    col.view->open(0, QStringLiteral("The Ferry"), chapter(6), 3, 0);
    col.frames();
    QQuickItem *recap = col.view->cardItem(QStringLiteral("lastTime"), 0);
    ASSERT_NE(recap, nullptr);
    EXPECT_EQ(recap->property("key").toString(), QStringLiteral("n1"));
    EXPECT_EQ(recap->property("words").toInt(), chapter(6).size()) << "the card gets the chapter's displayed text";
    QQuickItem *note = col.view->cardItem(QStringLiteral("endNote"), 0);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->property("chapterTitle").toString(), QStringLiteral("The Ferry"));
    EXPECT_GT(note->y(), col.view->paragraphItem({0, 5})->y()) << "the note follows the chapter's text";

    // Switching settings rebuilds the slots in place; turning the end note off empties its slot.
    col.view->setShowChapterEndNote(false);
    col.frames();
    EXPECT_EQ(col.view->cardSlots(), (QStringList{"lastTime:0", "endComments:0"}));

    CardColumn empty(false);
    empty.view->open(2, QStringLiteral("The Ferry"), chapter(6), 3, 0);
    empty.frames();
    EXPECT_TRUE(empty.view->cardSlots().isEmpty()) << "unfilled slots take no room";
}

// Where the page is wide enough to centre a narrower text column, a chapter's opening, its end navigation and its
// cards stand in that column (inset by what the centring adds); on a narrow page they run to its sides.
TEST(ContinuousReaderColumn, TheViewsAroundTheTextStandInTheCentredTextColumn)
{
    registerReaderSurfacesQml();
    CardColumn col;
    col.view->setFamilyKey(QStringLiteral("n1"));
    col.view->setPrefsMap({{QStringLiteral("margin"), QStringLiteral("normal")}});
    const double own = ReaderTheme::paddingFor(QStringLiteral("normal")).left;
    for (const double width : {1200.0, 420.0}) {
        SCOPED_TRACE(width);
        col.view->setWidth(width);
        col.view->open(0, QStringLiteral("The Ferry"), chapter(6), 3, 0);
        col.frames();
        const double inset = ReaderTheme::paddingFor(QStringLiteral("normal"), width).left - own;
        if (width > 1000)
            EXPECT_GT(inset, 0);
        for (const char *slot : {"endNote", "endComments"}) {
            QQuickItem *card = col.view->cardItem(QString::fromLatin1(slot), 0);
            ASSERT_NE(card, nullptr) << slot;
            EXPECT_DOUBLE_EQ(card->x(), inset) << slot;
            EXPECT_DOUBLE_EQ(card->width(), width - 2 * inset) << slot;
        }
    }
}

TEST(ContinuousReaderColumn, BetweenChaptersAScreenReaderGetsANextChapterButtonThatRevealsItsStart)
{
    registerReaderSurfacesQml();
    CardColumn col;
    col.view->setFamilyKey(QStringLiteral("n1"));
    col.view->setAccessibleNavigation(true);
    col.view->setChapterLoader([](int n) {
        return ready(n == 1 ? std::optional<ContinuousChapterBody>({QStringLiteral("One"), chapter(30, "sea")})
                            : std::nullopt);
    });
    col.view->open(0, QStringLiteral("The Ferry"), chapter(4), 3, 0);
    for (int i = 0; i < 20 && col.view->blockCount() < 2; ++i) {
        col.frames();
        QCoreApplication::processEvents();
    }
    ASSERT_GE(col.view->blockCount(), 2) << "a short stored chapter is appended";
    EXPECT_EQ(col.view->cardSlots().first(), QStringLiteral("autoAdvance:0"));
    EXPECT_FALSE(col.view->cardSlots().contains(QStringLiteral("endNav:0")));

    col.view->scrollTo(col.view->minExtent());
    col.frames();
    QQuickItem *button = col.view->cardItem(QStringLiteral("autoAdvance"), 0);
    ASSERT_NE(button, nullptr);
    QMetaObject::invokeMethod(button, "activated");
    QTest::qWait(500);
    col.frames();
    const std::optional<double> start = col.view->revealOffset({1, 0});
    ASSERT_TRUE(start);
    EXPECT_NEAR(col.view->contentY(), *start - 12, 1)
        << "the next chapter's first paragraph lands 12 px below the top";

    // A chapter whose first paragraph is not built is opened through the reader state instead.
    QSignalSpy open(col.view, &ContinuousReaderColumn::openChapterRequested);
    col.view->revealChapterStart(7);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.first().at(0).toInt(), 7);
}

namespace {
// A window of the surfaces' QML, shown on screen.
struct SurfacesWindow {
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    SurfacesWindow(const char *qml, const QString &name)
    {
        registerReaderSurfacesQml();
        registerL10nQml();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/") + name));
        root.reset(component.create());
        if (!root)
            ADD_FAILURE() << qPrintable(component.errorString());
    }
    bool exposed() { return root && QTest::qWaitForWindowExposed(qobject_cast<QWindow *>(root.get())); }
};
} // namespace

TEST(AutoAdvanceNextButton, RunsOnceAfterTheScreenReaderFocusRestsOnIt)
{
    SurfacesWindow window(R"(
        import QtQuick
        import Velmora.Reader.Surfaces
        Window {
            width: 400; height: 200; visible: true
            property alias first: first
            property alias second: second
            property int firstRuns: 0
            property int secondRuns: 0
            Column {
                width: parent.width
                AutoAdvanceNextButton { id: first; width: parent.width; focusDelay: 80; onActivated: firstRuns++ }
                AutoAdvanceNextButton { id: second; width: parent.width; focusDelay: 80; onActivated: secondRuns++ }
            }
        })", QStringLiteral("Advance.qml"));
    ASSERT_TRUE(window.exposed());
    QObject *root = window.root.get();
    auto *first = root->property("first").value<QQuickItem *>();
    auto *second = root->property("second").value<QQuickItem *>();

    // Focus that leaves before the delay runs nothing.
    first->forceActiveFocus();
    QTest::qWait(20);
    second->forceActiveFocus();
    QTest::qWait(20);
    first->forceActiveFocus();
    EXPECT_TRUE(waitUntil([&] { return root->property("firstRuns").toInt() == 1; }));
    EXPECT_EQ(root->property("secondRuns").toInt(), 0);
    // Each button runs at most once.
    second->forceActiveFocus();
    first->forceActiveFocus();
    QTest::qWait(200);
    settleUntil([&] { return root->property("firstRuns").toInt() == 1; });
    EXPECT_EQ(root->property("firstRuns").toInt(), 1);
    EXPECT_EQ(root->property("secondRuns").toInt(), 0);
}

TEST(ChapterEndNav, ShowsTheButtonsThereAreInTheReadersColours)
{
    SurfacesWindow window(R"(
        import QtQuick
        import Velmora.Reader.Surfaces
        Window {
            width: 600; height: 120; visible: true
            property alias nav: nav
            property int previous: 0
            property int next: 0
            ChapterEndNav {
                id: nav
                width: parent.width
                chapterIdx: 1; chapterCount: 3
                textColor: "#3b2f22"; accentColor: "#8a5a2b"; paperColor: "#f1e7d3"
                onPreviousRequested: previous++
                onNextRequested: next++
            }
        })", QStringLiteral("EndNav.qml"));
    ASSERT_TRUE(window.exposed());
    QObject *root = window.root.get();
    auto *nav = root->property("nav").value<QQuickItem *>();
    auto *previousButton = nav->findChild<QQuickItem *>("prevChapterButton");
    auto *previousLabel = nav->findChild<QQuickItem *>("prevChapterLabel");
    auto *nextLabel = nav->findChild<QQuickItem *>("nextChapterLabel");
    ASSERT_TRUE(previousButton && previousLabel && nextLabel);

    // The labels follow the page, not the application's theme (a light label on a light page vanished).
    EXPECT_EQ(previousLabel->property("color").value<QColor>(), QColor("#3b2f22"));
    EXPECT_EQ(nextLabel->property("color").value<QColor>(), QColor("#f1e7d3"));
    EXPECT_EQ(previousLabel->property("text").toString(), "Prev chapter");
    EXPECT_EQ(nextLabel->property("text").toString(), "Next chapter");
    EXPECT_TRUE(previousButton->isVisible());
    EXPECT_NEAR(previousButton->width(), (600 - 48 - 12) / 2.0, 0.5);

    QMetaObject::invokeMethod(previousButton, "clicked");
    EXPECT_EQ(root->property("previous").toInt(), 1);

    // The first chapter has no previous one; the last has no next one, and the other button takes the row.
    nav->setProperty("chapterIdx", 0);
    EXPECT_FALSE(previousButton->isVisible());
    EXPECT_TRUE(nextLabel->isVisible());
    nav->setProperty("chapterIdx", 2);
    EXPECT_TRUE(previousButton->isVisible());
    EXPECT_FALSE(nextLabel->isVisible());
    EXPECT_NEAR(previousButton->width(), 600 - 48, 0.5);
}

TEST(JumpToSpokenPill, PointsTowardsTheSpokenLineWithTheIconFontAndHidesAtZero)
{
    SurfacesWindow window(R"(
        import QtQuick
        import Velmora.Reader.Surfaces
        Window {
            width: 400; height: 100; visible: true
            property alias pill: pill
            JumpToSpokenPill { id: pill; direction: -1 }
        })", QStringLiteral("Pill.qml"));
    ASSERT_TRUE(window.exposed());
    auto *pill = window.root->property("pill").value<QQuickItem *>();
    auto *arrow = pill->findChild<QQuickItem *>("spokenPillArrow");
    ASSERT_TRUE(arrow);
    const QList<std::tuple<int, bool, QString>> cases{
        {-1, false, "arrow_upward"}, {1, false, "arrow_downward"}, {-1, true, "arrow_back"}, {1, true, "arrow_forward"}};
    for (const auto &[direction, horizontal, icon] : cases) {
        pill->setProperty("direction", direction);
        pill->setProperty("horizontal", horizontal);
        EXPECT_EQ(arrow->property("text").toString(), icon) << direction << horizontal;
        EXPECT_EQ(arrow->property("font").value<QFont>().family(), "Material Icons");
    }
    pill->setProperty("direction", 0);
    EXPECT_TRUE(waitUntil([&] { return !pill->isVisible(); })) << "it fades out";
}

// The pull-to-next pill: hidden until the pull begins, a 14 px arrow (a check once far enough) in the ring, and a
// soft shadow under it.
TEST(PullToNextPill, ShowsThePullWithItsIconAndShadow)
{
    SurfacesWindow window(R"(
        import QtQuick
        import Velmora.Reader.Surfaces
        Window {
            width: 400; height: 100; visible: true
            property alias pill: pill
            PullToNextPill { id: pill; progress: 0.01 }
        })", QStringLiteral("PullPill.qml"));
    ASSERT_TRUE(window.exposed());
    auto *pill = window.root->property("pill").value<QQuickItem *>();
    ASSERT_TRUE(pill);
    EXPECT_FALSE(pill->isVisible()) << "no pill before the pull has begun";
    pill->setProperty("progress", 0.5);
    EXPECT_TRUE(pill->isVisible());
    auto *icon = pill->findChild<QQuickItem *>("pullPillIcon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->property("font").value<QFont>().pixelSize(), 14);
    EXPECT_EQ(icon->property("text").toString(), QString(QChar(0x21C8)));
    pill->setProperty("progress", 1.0);
    EXPECT_EQ(icon->property("text").toString(), QString(QChar(0x2713)));
    auto *shadow = pill->findChild<QQuickItem *>("pullPillShadow");
    ASSERT_TRUE(shadow);
    EXPECT_DOUBLE_EQ(shadow->property("horizontalOffset").toDouble(), 0);
    EXPECT_DOUBLE_EQ(shadow->property("verticalOffset").toDouble(), 3);
    EXPECT_DOUBLE_EQ(shadow->property("radius").toDouble(), 12);
    EXPECT_NEAR(shadow->property("color").value<QColor>().alphaF(), 0.12, 0.005);
}

TEST(ChapterImages, TheZoomBadgeOpensTheViewerAndIsNoReaderTap)
{
    TempDataDir data;
    BookStorage::setRootForTests(data.filePath("books"));
    QDir().mkpath(data.filePath("books/b1/images"));
    QImage wide(300, 150, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    ASSERT_TRUE(wide.save(data.filePath("books/b1/images/a.png")));
    registerReaderSurfacesQml();
    registerL10nQml();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Velmora.Reader.Surfaces
        Window {
            width: 420; height: 820; visible: true
            property alias column: column
            ContinuousReaderColumn { id: column; anchors.fill: parent }
        })", QUrl(QStringLiteral("qrc:/test/Badge.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << qPrintable(component.errorString());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    auto *column = root->property("column").value<ContinuousReaderColumn *>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    column->open(0, QString(), QStringLiteral("Before.\n") + QString(kImageMarker) + QStringLiteral("b1/images/a.png\nAfter."),
                 1, 0);
    column->layoutNow();
    auto *image = qobject_cast<ChapterImageItem *>(column->paragraphItem({0, 1}));
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(waitUntil([&] { return image->status() == ChapterImageItem::Ready; }));
    column->layoutNow();
    QQuickItem *badge = image->zoomBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    // 8 px inside the picture's bottom-right corner.
    EXPECT_NEAR(badge->x() + badge->width(), image->width() - 8, 0.5);
    EXPECT_NEAR(badge->y() + badge->height(), image->height() - 8, 0.5);

    QSignalSpy viewer(column, &ContinuousReaderColumn::imageViewerRequested);
    QSignalSpy bars(column, &ContinuousReaderColumn::toolbarToggleRequested);
    column->setProperty("tapZoneMode", "off");
    const QPoint onBadge = badge->mapToScene(QPointF(badge->width() / 2, badge->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, onBadge);
    ASSERT_EQ(viewer.size(), 1);
    EXPECT_TRUE(viewer.first().at(0).toUrl().isLocalFile());
    QTest::qWait(400); // past the double-tap window
    EXPECT_TRUE(bars.isEmpty()) << "a tap on the badge is not a reader tap";
    const QPoint onText = column->paragraphItem({0, 2})->mapToScene(QPointF(10, 5)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, onText);
    QTest::qWait(50);
    settleUntil([&] { return bars.size() == 1; });
    EXPECT_EQ(bars.size(), 1) << "the next tap elsewhere is";
    BookStorage::setRootForTests(QString());
}

namespace {
// A window of the surfaces' views made from QML source, shown on screen; null (with the error) when it does not load.
std::unique_ptr<QObject> showOverlayWindow(QQmlEngine &engine, const char *qml, const char *name)
{
    loadReaderTestFonts();
    registerThemeQml();
    registerComponentsQml(); // the selection overlay's tooltips
    registerReaderSurfacesQml();
    registerL10nQml();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/") + QString::fromLatin1(name)));
    std::unique_ptr<QObject> root(component.create());
    EXPECT_NE(root, nullptr) << qPrintable(component.errorString());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window, kPatienceMs));
    return root;
}

// A plain gold card stands in for the translation area's quick card.
bool installPlainQuickCard(const TempDataDir &data)
{
    QFile card(data.filePath(QStringLiteral("Card.qml")));
    if (!card.open(QIODevice::WriteOnly))
        return false;
    card.write("import QtQuick\nRectangle { objectName: 'card'; property string text;\n"
               "  property real maxWidth; signal opened()\n"
               "  width: maxWidth; height: 60; color: 'gold' }\n");
    card.close();
    ReaderSelectionScope::setQuickCard(QUrl::fromLocalFile(card.fileName()));
    return true;
}
} // namespace

// One paragraph of a page in its selection scope, with the selection's overlay over it.
const char *const kOneParagraphPage = R"(
    import QtQuick
    import Velmora.Reader.Surfaces
    Window {
        width: 400; height: 600; visible: true
        property alias scope: scope
        ReaderSelectionRegistry { id: reg }
        ReaderSelectionScope {
            id: scope
            anchors.fill: parent
            registry: reg
            ReaderParagraphItem {
                objectName: "para"
                x: 20; y: 300; width: 360; height: 60
                chapterIdx: 3; sliceStart: 0; registry: reg
                text: "The tide came in slowly over the flats."
            }
        }
        SelectionOverlay { anchors.fill: parent; scope: scope }
    })";

// The quick translation popup over a page: its card above the selection within the width the window leaves, a
// held press outside keeps it, a quick tap outside closes it.
TEST(SelectionOverlay, TheQuickTranslationCardSitsAtTheSelectionAndAQuickTapOutsideClosesIt)
{
    TempDataDir data;
    ASSERT_TRUE(installPlainQuickCard(data));
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showOverlayWindow(engine, kOneParagraphPage, "Quick.qml");
    ASSERT_NE(root, nullptr);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    auto *scope = root->property("scope").value<ReaderSelectionScope *>();
    ReaderSelectionActions actions;
    actions.translate = [](const QString &) {};
    scope->setActions(actions);
    const auto open = [&] {
        scope->selectRange(3, 0, 4, 3, 0, 8);
        scope->runPill(QStringLiteral("quickTranslate"));
    };
    open();
    QQuickItem *shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        shown = root->findChild<QQuickItem *>(QStringLiteral("card"));
        return shown && shown->isVisible();
    }));
    EXPECT_EQ(shown->width(), 376);
    EXPECT_EQ(shown->property("text").toString(), "tide");
    const QRectF at = shown->mapRectToScene(shown->boundingRect());
    EXPECT_NEAR(at.bottom(), scope->selectionBounds().top() - 10, 1) << "10 px above the selection";

    const QPoint outside(200, 100);
    // A press while the popup shows is the popup's: the reader below numbers it after the layer saw it, and
    // then skips that release as a tap of its own.
    QTest::mousePress(window, Qt::LeftButton, {}, outside);
    const quint64 readersPress = ReaderPointerSerial::nextPress();
    EXPECT_EQ(ReaderPointerSerial::lastLinkPointer(), readersPress);
    QTest::qWait(320);
    QTest::mouseRelease(window, Qt::LeftButton, {}, outside);
    EXPECT_EQ(scope->quickText(), "tide") << "a held press keeps the popup";
    QTest::mouseClick(window, Qt::LeftButton, {}, outside);
    EXPECT_TRUE(waitUntil([&] { return scope->quickText().isEmpty(); }));
    EXPECT_FALSE(scope->registry()->isEmpty()) << "closed by the popup's layer, the selection kept";
    // With the popup gone a press is the reader's again.
    QTest::mousePress(window, Qt::LeftButton, {}, outside);
    EXPECT_NE(ReaderPointerSerial::lastLinkPointer(), ReaderPointerSerial::nextPress());
    QTest::mouseRelease(window, Qt::LeftButton, {}, outside);
    ReaderSelectionScope::setQuickCard(QUrl());
}

// Scrolling the continuous page carries the quick translation card along with its selection; once the
// selection has left the page the card closes instead of standing over other text.
TEST(SelectionOverlay, TheQuickTranslationCardFollowsItsSelectionWhenThePageScrolls)
{
    loadReaderTestFonts();
    TempDataDir data;
    ASSERT_TRUE(installPlainQuickCard(data));
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showOverlayWindow(engine, R"(
        import QtQuick
        import Velmora.Reader.Surfaces
        Window {
            width: 420; height: 820; visible: true
            property alias reader: reader
            ContinuousReader { id: reader; anchors.fill: parent }
        })", "QuickScroll.qml");
    ASSERT_NE(root, nullptr);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    auto *reader = root->property("reader").value<QQuickItem *>();
    auto *view = reader->property("column").value<ContinuousReaderColumn *>();
    auto *scope = reader->property("selectionScope").value<ReaderSelectionScope *>();
    ASSERT_TRUE(view && scope);
    view->open(0, QString(), chapter(80), 1, 0);
    view->layoutNow();
    ReaderSelectionActions actions;
    actions.translate = [](const QString &) {};
    scope->setActions(actions);
    QQuickItem *para = view->paragraphItem({0, 6});
    ASSERT_NE(para, nullptr);
    const auto wheelDown = [&] {
        const QPointF at(210, 600);
        QWheelEvent ev(at, window->mapToGlobal(at), QPoint(0, -120), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &ev);
    };
    const int slice = para->property("sliceStart").toInt();
    scope->selectRange(0, slice, 0, 0, slice, 9);
    scope->runPill(QStringLiteral("quickTranslate"));
    ASSERT_FALSE(scope->quickText().isEmpty()) << slice;
    QQuickItem *shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        shown = root->findChild<QQuickItem *>(QStringLiteral("card"));
        return shown && shown->isVisible();
    }));
    const auto cardBottom = [&] { return shown->mapRectToScene(shown->boundingRect()).bottom(); };
    const auto paraTop = [&] { return para->mapToScene(QPointF(0, 0)).y(); };
    const double gap = paraTop() - cardBottom();

    const double before = view->contentY();
    wheelDown();
    ASSERT_TRUE(waitUntil([&] {
        view->layoutNow();
        return view->contentY() > before + 20;
    }));
    QTest::qWait(50);
    EXPECT_FALSE(scope->quickText().isEmpty()) << "the selection is still on the page";
    EXPECT_NEAR(paraTop() - cardBottom(), gap, 2) << "the card moved with the text";

    for (int i = 0; i < 12 && !scope->quickText().isEmpty(); ++i) {
        wheelDown();
        QTest::qWait(60);
        view->layoutNow();
    }
    EXPECT_TRUE(waitUntil([&] { return scope->quickText().isEmpty(); }))
        << "scrolled off the page, the selection closes its card";
    ReaderSelectionScope::setQuickCard(QUrl());
}

// The selection's dialogs stand in the page's colours even under a dark app theme, their buttons read as the
// catalogue writes them, and removing a colour is answered with the warning-red button.
// The hold-action picker is the shared adaptive sheet on the page's surface: a tile closes it and stores and runs
// that action; dismissing it stores nothing.
TEST(SelectionOverlay, TheHoldPickerIsTheSharedSheetOnThePageAndStoresOnlyAChosenTile)
{
    TempDataDir data;
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showOverlayWindow(engine, R"(
        import QtQuick
        import QtQuick.Controls.Material
        import Velmora.Reader.Surfaces
        Window {
            width: 700; height: 800; visible: true
            Material.theme: Material.Dark
            property alias scope: scope
            ReaderSelectionRegistry { id: reg }
            ReaderSelectionScope { id: scope; anchors.fill: parent; registry: reg }
            SelectionOverlay {
                objectName: "overlay"
                anchors.fill: parent; scope: scope
                paperColor: "#F4ECD8"; textColor: "#3B2F25"; accentColor: "#9C6B3B"
            }
        })", "HoldPicker.qml");
    ASSERT_NE(root, nullptr);
    auto *scope = root->property("scope").value<ReaderSelectionScope *>();
    ASSERT_NE(scope, nullptr);
    QObject *overlay = root->findChild<QObject *>(QStringLiteral("overlay"));
    ASSERT_NE(overlay, nullptr);
    QStringList stored;
    ReaderSelectionActions actions;
    actions.storeHoldAction = [&stored](const QString &key) { stored << key; };
    scope->setActions(actions);

    // What the scope's request opens: the popup, and the picker once its content is made.
    const auto openPicker = [&](QObject **sheet) -> QObject * {
        QVariant popup;
        QMetaObject::invokeMethod(overlay, "openHoldPicker", Q_RETURN_ARG(QVariant, popup));
        *sheet = popup.value<QObject *>();
        if (!*sheet)
            return nullptr;
        QObject *picker = nullptr;
        const bool made = waitUntil([&] { return (picker = (*sheet)->findChild<QObject *>(QStringLiteral("holdPicker"))); });
        return made ? picker : nullptr;
    };
    QObject *sheet = nullptr;
    QObject *picker = openPicker(&sheet);
    ASSERT_NE(picker, nullptr) << "shown in the shared adaptive sheet, not a dialog of its own";
    EXPECT_EQ(sheet->property("fillColor").value<QColor>(), QColor("#F4ECD8")) << "the page's paper, not the app's dark";
    EXPECT_EQ(sheet->property("cornerRadius").toReal(), 16.0);
    QPointer<QObject> closing(sheet);
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(waitUntil([&] { return !closing || !closing->property("visible").toBool(); }));
    EXPECT_TRUE(stored.isEmpty()) << "dismissing stores nothing";

    picker = openPicker(&sheet);
    ASSERT_NE(picker, nullptr);
    // A tile made by the picker's repeater: found in the picker's item tree.
    const std::function<QQuickItem *(QQuickItem *)> tile = [&](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == QLatin1String("hold_off"))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = tile(child))
                return found;
        return nullptr;
    };
    QQuickItem *off = tile(qobject_cast<QQuickItem *>(picker));
    ASSERT_NE(off, nullptr);
    QMetaObject::invokeMethod(off, "clicked");
    EXPECT_TRUE(waitUntil([&] { return stored == QStringList{QStringLiteral("off")}; }));
}

TEST(SelectionOverlay, DialogsTakeThePageColoursAndTheCatalogueCase)
{
    TempDataDir data;
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showOverlayWindow(engine, R"(
        import QtQuick
        import QtQuick.Controls.Material
        import Velmora.Reader.Surfaces
        Window {
            width: 500; height: 600; visible: true
            Material.theme: Material.Dark
            property alias scope: scope
            ReaderSelectionRegistry { id: reg }
            ReaderSelectionScope { id: scope; anchors.fill: parent; registry: reg }
            SelectionOverlay {
                anchors.fill: parent; scope: scope
                paperColor: "#F4ECD8"; textColor: "#3B2F25"; accentColor: "#9C6B3B"
                sheetColors: ({ surface: "#ECE7DC", divider: "#1F1A1714", textSecondary: "#B21A1714", accent: "#9C6B3B" })
            }
        })", "Dialogs.qml");
    ASSERT_NE(root, nullptr);
    auto *scope = root->property("scope").value<ReaderSelectionScope *>();

    scope->requestNote();
    QObject *prompt = root->findChild<QObject *>(QStringLiteral("notePrompt"));
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(waitUntil([&] { return prompt->property("opened").toBool(); }));
    auto *frame = prompt->property("background").value<QQuickItem *>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->property("color").value<QColor>(), QColor("#F4ECD8")) << "the page's paper, not the app's dark";
    auto *field = root->findChild<QQuickItem *>(QStringLiteral("noteField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(offPaletteFieldReason(field, QColor("#ECE7DC"), QColor("#1F1A1714")).toStdString(), "")
        << "the note field is filled in the sheet's colours";
    auto *save = root->findChild<QQuickItem *>(QStringLiteral("noteSave"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->property("font").value<QFont>().capitalization(), QFont::MixedCase);
    QMetaObject::invokeMethod(prompt, "close");

    emit scope->removeSwatchRequested(QStringLiteral("gold"));
    QQuickItem *remove = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (remove = root->findChild<QQuickItem *>(QStringLiteral("removeSwatchConfirm"))); }));
    auto *fill = remove->property("background").value<QQuickItem *>();
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->property("color").value<QColor>(), QColor("#E57373"));
    EXPECT_EQ(remove->property("font").value<QFont>().capitalization(), QFont::MixedCase);
}

// The stored highlight over "tide" (offsets 4..8), as a surface answers for its chapter.
class TideHighlight : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QVariantList highlightsFor(int) const
    {
        return {QVariantMap{{"id", 42}, {"start", 4}, {"end", 8}, {"color", "gold"}, {"note", QString()}}};
    }
};

// Removing the highlight under the selection from its toolbar deletes it and puts the toolbar away; the
// selected words stay selected, as after every other tap on that toolbar.
TEST(SelectionOverlay, RemovingTheHighlightUnderTheSelectionKeepsTheSelection)
{
    TempDataDir data;
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showOverlayWindow(engine, kOneParagraphPage, "Remove.qml");
    ASSERT_NE(root, nullptr);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    auto *scope = root->property("scope").value<ReaderSelectionScope *>();
    TideHighlight stored;
    scope->setProperty("highlightSource", QVariant::fromValue<QObject *>(&stored));
    QList<qint64> removed;
    ReaderSelectionActions actions;
    actions.deleteHighlight = [&](qint64 id) { removed << id; };
    scope->setActions(actions);
    auto *para = root->findChild<ReaderParagraphItem *>(QStringLiteral("para"));
    ASSERT_NE(para, nullptr);
    // A drag over "tide", within the stored highlight: from its first letter to its last.
    para->select(4, 8);
    ASSERT_FALSE(para->selectionRects().isEmpty());
    const QRectF word = para->mapRectToScene(para->selectionRects().first());
    scope->clearSelection();
    const int y = qRound(word.center().y());
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(qRound(word.left()) + 2, y));
    QTest::mouseMove(window, QPoint(qRound(word.center().x()), y));
    QTest::mouseMove(window, QPoint(qRound(word.right()) - 2, y));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(qRound(word.right()) - 2, y));
    QQuickItem *remove = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        remove = root->findChild<QQuickItem *>(QStringLiteral("removeHighlightTool"));
        return remove && remove->isVisible() && scope->menuVisible();
    }));
    ASSERT_EQ(scope->registry()->resolve()->text, "tide");
    QTest::mouseClick(window, Qt::LeftButton, {}, remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
    ASSERT_EQ(removed, QList<qint64>{42});
    EXPECT_FALSE(scope->menuVisible());
    ASSERT_FALSE(scope->registry()->isEmpty()) << "the selection stays";
    EXPECT_EQ(scope->registry()->resolve()->text, "tide");
}

#include "continuous_column_test.moc"
