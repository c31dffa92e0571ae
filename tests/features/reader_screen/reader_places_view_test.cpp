// Places in the reader as a user reaches them: page turns at any rate across chapter ends, the place kept across a
// change of reading mode, and a selection's exact characters. Run under xvfb-run to watch them.
#include "features/reader/layout/paragraph_layout.h"
#include "features/reader/surfaces/selection/reader_selection_scope.h"
#include "features/reader_screen/reader_screen_window.h"
#include "shared/components/ui_switches.h"
#include "support/wait_until.h"

#include <QTest>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

namespace {

// The presses of a burst: forward across three chapter ends, back across one, forward again.
QList<bool> burstAcrossChapterEnds(int forwardTurns, int backTurns)
{
    QList<bool> presses;
    for (int i = 0; i < forwardTurns; ++i)
        presses << true;
    for (int i = 0; i < backTurns; ++i)
        presses << false;
    presses << true << true << true;
    return presses;
}

void press(QQuickWindow &window, bool forward)
{
    QTest::keyClick(&window, forward ? Qt::Key_Right : Qt::Key_Left);
}

} // namespace

// Page turns are a stream: however quickly they come, while chapters load (120 ms each) and lay out, each turn
// is made from where the one before left the reader, so a burst lands where the same presses made one at a time
// do. Across chapter ends a forward turn shows the next chapter's title sheet, a backward one the previous
// chapter's last sheet. The presses come 0, 50, 150 and 300 ms apart; only the landing is compared.
TEST(ReaderScreenView, QuickTurnsLandWhereSlowTurnsDoInPages)
{
    for (const char *style : {"slide", "curl"}) {
        SCOPED_TRACE(style);
        ReaderScreenStage stage;
        auto &[data, scope, engine, component, speech, lock] = stage;
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        ScreenWindow w;
        w.turnStyle = QString::fromLatin1(style);
        ASSERT_TRUE(w.open(component, speech, lock, false));
        PaginatedReaderModel *m = w.model();
        QObject *curl = w.surface->property("curl").value<QObject *>();
        ASSERT_NE(curl, nullptr);
        // Chapters of a few sheets each, so that a burst crosses several of them.
        w.session->content = sampleChapter().section(QLatin1Char('\n'), 0, 9);
        w.session->loadMs = 120;
        const auto settled = [&] {
            return m->laidOut() && !m->turnsWaiting() && !curl->property("active").toBool()
                   && w.session->status() == ReaderScreenSession::Status::data
                   && w.session->state()->chapterIdx == m->property("chapterIdx").toInt();
        };
        // Two sheets before the end of chapter 3 (index 2).
        int sheets = 0;
        const auto goToStart = [&] {
            for (int chapter : {9, 2}) {
                w.session->goToChapter(chapter, 0.0, false);
                if (!waitUntil([&] { return settled() && m->property("chapterIdx").toInt() == chapter; }))
                    return false;
            }
            sheets = m->sheetCount();
            m->setCurrentSheet(sheets - 2);
            return waitUntil(settled) && m->currentSheet() == sheets - 2;
        };
        ASSERT_TRUE(goToStart());
        ASSERT_GE(sheets, 3);
        const QList<bool> presses = burstAcrossChapterEnds(3 * sheets, sheets + 1);
        const auto landing = [&] { return std::pair{m->property("chapterIdx").toInt(), m->currentSheet()}; };

        for (bool forward : presses) {
            press(w.window, forward);
            ASSERT_TRUE(waitUntil(settled));
        }
        const std::pair<int, int> slow = landing();
        // Three chapter ends forward, one back, and forward across it again onto chapter 6's title sheet.
        EXPECT_EQ(slow, (std::pair{5, 0})) << slow.first << " " << slow.second;

        for (int gapMs : {0, 50, 150, 300}) {
            SCOPED_TRACE(gapMs);
            ASSERT_TRUE(goToStart());
            for (bool forward : presses) {
                press(w.window, forward);
                if (gapMs > 0)
                    QTest::qWait(gapMs);
            }
            ASSERT_TRUE(waitUntil(settled));
            EXPECT_EQ(landing(), slow) << landing().first << " " << landing().second;
        }
    }
}

// The same in scroll mode: page keys scroll the column by most of a screen from where the scrolling before them
// ends, and past the end of what is loaded a turn waits for the next stored chapter to be appended. A burst
// across three chapter ends lands on the pixel where slow presses do.
TEST(ReaderScreenView, QuickTurnsLandWhereSlowTurnsDoInScrollMode)
{
    ReaderScreenStage stage;
    auto &[data, scope, engine, component, speech, lock] = stage;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    ScreenWindow w;
    for (int i = 3; i < 8; ++i)
        w.session->stored.insert(i, CachedChapter{sampleChapter(), true, {}, QStringLiteral("Chapter %1").arg(i + 1)});
    w.session->echoActive = true;
    ASSERT_TRUE(w.open(component, speech, lock, true));
    ContinuousReaderColumn *column = w.column();
    ASSERT_NE(column, nullptr);
    const auto settled = [&] {
        return column->restored() && !column->turnPending()
               && w.session->status() == ReaderScreenSession::Status::data;
    };
    // Each run starts afresh in chapter 3 (index 2), 80 % of the way through it.
    const auto goToStart = [&] {
        w.session->goToChapter(9, 0.0, false);
        if (!waitUntil([&] { return settled() && column->activeChapterIdx() == 9; }))
            return false;
        w.session->goToChapter(2, 0.8, false);
        return waitUntil([&] { return settled() && column->activeChapterIdx() == 2 && column->blockCount() >= 1; });
    };
    const QList<bool> presses = burstAcrossChapterEnds(16, 5);
    const auto landing = [&] { return std::pair{column->activeChapterIdx(), std::lround(column->contentY())}; };

    ASSERT_TRUE(goToStart());
    const double startY = column->contentY();
    for (bool forward : presses) {
        press(w.window, forward);
        ASSERT_TRUE(waitUntil(settled));
    }
    const std::pair<int, long> slow = landing();
    ASSERT_TRUE(w.session->saved.has_value());
    const std::pair<int, double> slowPlace = *w.session->saved;
    EXPECT_GE(slow.first, 5) << "three chapter ends crossed";
    EXPECT_GT(column->contentY(), startY);

    for (int gapMs : {0, 50, 150, 300}) {
        SCOPED_TRACE(gapMs);
        ASSERT_TRUE(goToStart());
        EXPECT_EQ(std::lround(column->contentY()), std::lround(startY));
        for (bool forward : presses) {
            press(w.window, forward);
            if (gapMs > 0)
                QTest::qWait(gapMs);
        }
        ASSERT_TRUE(waitUntil(settled));
        EXPECT_EQ(landing(), slow) << landing().first << " " << landing().second;
        // The place stored is the one shown.
        ASSERT_TRUE(w.session->saved.has_value());
        EXPECT_EQ(w.session->saved->first, slowPlace.first);
        EXPECT_DOUBLE_EQ(w.session->saved->second, slowPlace.second);
    }
}

namespace {

// The scene point at a share of the way across the character at `index` of a paragraph.
QList<ReaderParagraphItem *> paragraphsUnder(QQuickItem *item)
{
    QList<ReaderParagraphItem *> out;
    for (QQuickItem *child : item->childItems()) {
        if (auto *p = qobject_cast<ReaderParagraphItem *>(child))
            out << p;
        out << paragraphsUnder(child);
    }
    return out;
}

QPoint intoCharacter(ReaderParagraphItem *p, int index, double share)
{
    const QList<QRectF> boxes = p->layout()->glyphBoxes(index, index + 1);
    if (boxes.isEmpty())
        return {};
    const QRectF box = boxes.first();
    return p->mapToScene(QPointF(box.left() + share * box.width(), box.center().y())).toPoint();
}

} // namespace

// A swipe leaves the chapter only when it began on the chapter's last sheet (leftward) or its first (rightward):
// the drag that slides the sheet before the last onto the last one stays in the chapter, and the next swipe
// from there moves on.
TEST(ReaderScreenView, ASwipeCrossesTheChapterOnlyFromItsEdgeSheet)
{
    ReaderScreenStage stage;
    ScreenWindow w;
    ASSERT_TRUE(openOnStage(stage, w, false));
    PaginatedReaderModel *m = w.model();
    ASSERT_TRUE(waitUntil([&] { return m->laidOut(); }));
    const int sheets = m->sheetCount();
    ASSERT_GE(sheets, 3);
    // A finger's swipe (a mouse drag over the text selects it instead).
    static QPointingDevice *const touch = QTest::createTouchDevice();
    const auto swipeLeft = [&] {
        const int y = 400;
        QTest::touchEvent(&w.window, touch).press(0, QPoint(700, y));
        for (int x = 680; x >= 100; x -= 20) {
            QTest::touchEvent(&w.window, touch).move(0, QPoint(x, y));
            QTest::qWait(8);
        }
        QTest::touchEvent(&w.window, touch).release(0, QPoint(100, y));
    };
    m->setCurrentSheet(sheets - 2);
    ASSERT_TRUE(waitUntil([&] { return m->currentSheet() == sheets - 2; }));
    QTest::qWait(300);
    swipeLeft();
    ASSERT_TRUE(waitUntil([&] { return m->currentSheet() == sheets - 1; }));
    QTest::qWait(500);
    EXPECT_EQ(w.session->state()->chapterIdx, 2) << "the swipe onto the last sheet stays in the chapter";
    EXPECT_EQ(m->currentSheet(), sheets - 1);
    swipeLeft();
    EXPECT_TRUE(waitUntil([&] { return w.session->state()->chapterIdx == 3; })) << "a swipe from the last sheet moves on";
}

// Following speech in pages: the way-back pill stands 62 below the top of the page, and a turn made for speech
// slides over 260 ms where a turn by hand takes 200 ms.
TEST(ReaderScreenView, SpeechFollowInPagesPlacesThePillAndSlidesASheetSlower)
{
    ReaderScreenStage stage;
    ScreenWindow w;
    ASSERT_TRUE(openOnStage(stage, w, false));
    PaginatedReaderModel *m = w.model();
    ASSERT_TRUE(waitUntil([&] { return m->laidOut() && m->sheetCount() >= 3; }));
    auto *pill = w.surface->findChild<QQuickItem *>(QStringLiteral("spokenPill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_DOUBLE_EQ(pill->y(), 62);
    auto *pager = w.surface->findChild<QQuickItem *>(QStringLiteral("pager"));
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->property("highlightMoveDuration").toInt(), 200);
    m->setCurrentSheet(1);
    ASSERT_TRUE(waitUntil([&] { return m->currentSheet() == 1; }));
    QMetaObject::invokeMethod(m, "speechTurnRequested", Q_ARG(int, 2));
    EXPECT_EQ(pager->property("highlightMoveDuration").toInt(), 260);
    EXPECT_TRUE(waitUntil([&] { return m->currentSheet() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return pager->property("highlightMoveDuration").toInt() == 200; }))
        << "a later turn by hand slides at its own pace";
}

// The pages turn as the reader chose, except that the curl cross-fades while the desktop asks for less motion or
// a screen reader is attached; a slide stays a slide either way.
TEST(ReaderScreenView, LessMotionTurnsOnlyTheCurlIntoAFade)
{
    const std::vector<std::pair<const char *, std::function<void(bool)>>> switches{
        {"animations disabled", [](bool on) { UiSwitches::instance().setAnimationsDisabled(on); }},
        {"screen reader", [](bool on) { UiSwitches::instance().setScreenReader(on); }},
    };
    for (const char *style : {"curl", "slide"}) {
        ReaderScreenStage stage;
        ScreenWindow w;
        w.turnStyle = QString::fromLatin1(style);
        ASSERT_TRUE(openOnStage(stage, w, false));
        EXPECT_EQ(w.surface->property("shownStyle").toString(), QString::fromLatin1(style));
        for (const auto &[name, turn] : switches) {
            SCOPED_TRACE(std::string(style) + ", " + name);
            turn(true);
            EXPECT_EQ(w.surface->property("shownStyle").toString(),
                      QString::fromLatin1(style == std::string("curl") ? "fade" : style));
            turn(false);
            EXPECT_EQ(w.surface->property("shownStyle").toString(), QString::fromLatin1(style));
        }
    }
}

// A drag from a line's first character to another line's last one marks exactly those characters, however far
// into each of them the pointer went: on the right page of a spread and in the column. What is stored is that
// range of the chapter's text.
TEST(ReaderScreenView, ASelectionTakesTheCharactersItWasDraggedOver)
{
    for (const bool continuous : {false, true}) {
        SCOPED_TRACE(continuous ? "column" : "right page of a spread");
        ReaderScreenStage stage;
        auto &[data, scope, engine, component, speech, lock] = stage;
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        ScreenWindow w;
        w.width = 1200;
        ASSERT_TRUE(w.open(component, speech, lock, continuous));
        if (!continuous) {
            PaginatedReaderModel *m = w.model();
            ASSERT_TRUE(waitUntil([&] { return m->laidOut(); }));
            ASSERT_EQ(m->columns(), 2);
            m->setCurrentSheet(2);
        } else {
            ASSERT_TRUE(waitUntil([&] { return w.column()->restored(); }));
        }
        QTest::qWait(400);
        // A paragraph of three lines or more on screen (on the right-hand page in a spread).
        ReaderParagraphItem *p = nullptr;
        const QRectF screen(continuous ? 0 : 600, 0, continuous ? 1200 : 600, 820);
        ASSERT_TRUE(waitUntil([&] {
            for (ReaderParagraphItem *candidate : paragraphsUnder(w.window.contentItem())) {
                const QRectF at = candidate->mapRectToScene(candidate->boundingRect());
                if (candidate->isVisible() && screen.contains(at) && at.top() > 120 && at.bottom() < 700
                    && candidate->layout() && candidate->layout()->lineCount() >= 3) {
                    p = candidate;
                    return true;
                }
            }
            return false;
        }));
        const QList<ParagraphLine> &lines = p->layout()->lines();
        const QString text = p->text();
        const int first = lines[1].start;
        int last = lines[2].start + lines[2].length - 1;
        while (last > first && text.at(last).isSpace())
            --last;
        // Into the right side of the first character and the left side of the last one.
        const QPoint from = intoCharacter(p, first, 0.75);
        const QPoint to = intoCharacter(p, last, 0.25);
        QTest::mousePress(&w.window, Qt::LeftButton, {}, from);
        QTest::mouseMove(&w.window, (from + to) / 2);
        QTest::mouseMove(&w.window, to);
        QTest::mouseRelease(&w.window, Qt::LeftButton, {}, to);

        auto *selection = w.surface->property("selectionScope").value<ReaderSelectionScope *>();
        ASSERT_NE(selection, nullptr);
        const std::optional<ReaderSelection> sel = selection->registry()->resolve();
        ASSERT_TRUE(sel.has_value());
        const QString expected = text.mid(first, last + 1 - first);
        EXPECT_EQ(sel->text.toStdString(), expected.toStdString());
        EXPECT_EQ(w.session->state()->content.mid(sel->startOffset, sel->endOffset - sel->startOffset).toStdString(),
                  expected.toStdString());
        EXPECT_EQ(sel->startOffset, p->property("sliceStart").toInt() + first);
    }
}

namespace {

// Whether the shown sheet holds a chapter offset.
bool sheetHolds(const PaginatedReaderModel &m, int offset)
{
    for (const QVariant &page : m.sheetPages(m.currentSheet())) {
        const int index = page.toInt();
        if (index <= 0 || index >= m.pages().size())
            continue;
        for (const ParagraphSlice &s : m.pages().at(index))
            if (s.start <= offset && offset < std::max(s.end, s.start + 1))
                return true;
    }
    return false;
}

} // namespace

// Switching between pages and the column keeps the place in the chapter: the paragraph at the top of the page
// heads the column, and the column's top paragraph is on the sheet the pages open on.
TEST(ReaderScreenView, SwitchingTheModeKeepsThePlaceInTheChapter)
{
    ReaderScreenStage stage;
    ScreenWindow w;
    PaginatedReaderModel *m = openLaidOutPages(stage, w);
    ASSERT_NE(m, nullptr) << stage.component.errorString().toStdString();
    m->setCurrentSheet(3);
    const int pagesPlace = m->placeOffset();
    ASSERT_GT(pagesPlace, 0);

    ReaderPrefs prefs;
    prefs.pageTurnStyle = QStringLiteral("slide");
    prefs.scrollMode = QStringLiteral("continuous");
    w.controller->setPrefs(prefs);
    ContinuousReaderColumn *column = nullptr;
    QQuickItem *chooser = chooserOf(w.root.get());
    ASSERT_TRUE(waitUntil([&] {
        auto *surface = chooser->property("surface").value<QQuickItem *>();
        column = surface ? surface->property("column").value<ContinuousReaderColumn *>() : nullptr;
        return column && column->restored() && !column->turnPending() && topParagraphOnScreen(column);
    }));
    QTest::qWait(200);
    ReaderParagraphItem *top = topParagraphOnScreen(column);
    const int start = top->property("sliceStart").toInt();
    EXPECT_LE(start, pagesPlace);
    EXPECT_LT(pagesPlace, start + top->text().size()) << "the page's first paragraph heads the column";

    column->scrollTo(column->contentY() + 900);
    QTest::qWait(200);
    const int columnPlace = column->topOffset();
    ASSERT_GT(columnPlace, pagesPlace);
    prefs.scrollMode = QStringLiteral("paginated");
    w.controller->setPrefs(prefs);
    ASSERT_TRUE(waitUntil([&] {
        auto *surface = chooser->property("surface").value<QQuickItem *>();
        return surface && surface->property("model").value<PaginatedReaderModel *>() && m->laidOut();
    }));
    EXPECT_TRUE(waitUntil([&] { return sheetHolds(*m, columnPlace); }))
        << "sheet " << m->currentSheet() << " of " << m->sheetCount();
    EXPECT_GT(m->currentSheet(), 0);
}

// The column keeps the reader's place by itself: opening a chapter at a saved place stores that place, never
// the end of the chapter (the pages, not shown in this mode, have no text to stand in and must report nothing).
TEST(ReaderScreenView, OpeningAChapterInTheColumnStoresOnlyTheColumnsPlace)
{
    ReaderScreenStage stage;
    ScreenWindow w;
    ASSERT_TRUE(openOnStage(stage, w, true)) << stage.component.errorString().toStdString();
    w.session->savedAll.clear();
    w.session->showChapter(3, true, 5, QStringLiteral("The Crossing"), 0.5);
    ContinuousReaderColumn *column = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        column = w.column();
        return column && column->restored() && !w.session->savedAll.isEmpty();
    }));
    QTest::qWait(300);
    for (const auto &[chapter, percent] : std::as_const(w.session->savedAll)) {
        EXPECT_EQ(chapter, 3);
        EXPECT_NEAR(percent, 0.5, 0.05) << "a place stored that the reader never reached";
    }
}

// A mouse dragged across a line of the column is no chapter swipe, which is a finger's: begun just beside the
// text, as a selection often is, it leaves the reader in its chapter.
TEST(ReaderScreenView, AMouseDragAcrossTheColumnsTextChangesNoChapter)
{
    ReaderScreenStage stage;
    ScreenWindow w;
    w.width = 1200; // the text column stands in the middle, with room beside it
    ASSERT_TRUE(openOnStage(stage, w, true)) << stage.component.errorString().toStdString();
    ContinuousReaderColumn *column = w.column();
    ASSERT_TRUE(waitUntil([&] { return column->restored() && topParagraphOnScreen(column); }));
    ReaderParagraphItem *line = topParagraphOnScreen(column);
    // Pressed just left of the text, where a selection is often begun.
    const QPointF at = line->mapToScene(QPointF(-12, line->height() / 2));
    w.session->moves.clear();
    QTest::mousePress(&w.window, Qt::LeftButton, {}, at.toPoint());
    for (int dx = 10; dx <= 400; dx += 10)
        QTest::mouseMove(&w.window, (at + QPointF(dx, 1)).toPoint(), 16);
    QTest::mouseRelease(&w.window, Qt::LeftButton, {}, (at + QPointF(400, 1)).toPoint(), 16);
    QTest::qWait(300);
    EXPECT_TRUE(w.session->moves.isEmpty()) << "the drag opened chapter " << w.session->moves.value(0).idx;
}
