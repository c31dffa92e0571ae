// The speed-reading views' rules, the band's placement of a flash, the stage's decisions on a fake clock, the
// ghost page's scrolling and hit test, and the run over a reader screen.
#include "core/state/app_scope.h"
#include "core/ads/ads_manager.h"
#include "features/reader/rsvp/rsvp_controller.h"
#include "features/reader/rsvp/views/reader_rsvp_session.h"
#include "features/reader/rsvp/views/rsvp_ghost_page_item.h"
#include "features/reader/rsvp/views/rsvp_lens_item.h"
#include "features/reader/rsvp/views/rsvp_stage_model.h"
#include "features/reader/rsvp/views/rsvp_view_rules.h"
#include "features/reader/rsvp/views/rsvp_views_qml.h"
#include "features/reader/screen/actions/reader_screen_actions.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "features/reader/surfaces/paragraph/search_match_marks.h"
#include "l10n/gen/keys/rsvp.h"
#include "l10n/localizations.h"
#include "features/reader_screen/fake_reader_session.h"
#include "support/fake_clock.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

RsvpToken wordToken(const QString &text, int pivotStart, int pivotEnd)
{
    RsvpToken t;
    t.text = text;
    t.end = int(text.size());
    t.pivotStart = pivotStart;
    t.pivotEnd = pivotEnd;
    return t;
}

RsvpFlashStyle flashStyle(int size = 40)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(size);
    return {font, Qt::black, Qt::red, false};
}

} // namespace

TEST(RsvpViewRules, SizesFiguresDragsAndFlings)
{
    struct Size {
        double body, setting, expected;
    };
    for (const Size &c : {Size{20, 0, 32}, Size{12, 0, 24}, Size{50, 0, 72}, Size{20, 30, 30}, Size{20, 90, 72},
                          Size{20, 10, 24}, Size{20, -5, 32}})
        EXPECT_DOUBLE_EQ(rsvpLensFontSize(c.body, c.setting), c.expected) << c.body << " " << c.setting;

    struct Figures {
        int words;
        std::chrono::microseconds played;
        bool shown;
        int minutes, rate;
    };
    for (const Figures &c : {Figures{40, 9s, false, 1, 267}, Figures{40, 10s, true, 1, 240},
                             Figures{150, 89s, true, 1, 101}, Figures{600, 150s, true, 3, 240},
                             Figures{0, 30s, false, 1, 0}, Figures{40, 10999ms, true, 1, 240}}) {
        const RsvpChapterFigures f = rsvpChapterFigures(c.words, c.played);
        EXPECT_EQ(f.shown, c.shown) << c.words << " in " << c.played.count();
        if (c.shown) {
            EXPECT_EQ(f.minutes, c.minutes) << c.words;
            EXPECT_EQ(f.rate, c.rate) << c.words;
        }
    }

    // 25 wpm for every whole 36 px upwards; a drag back to the start changes nothing.
    EXPECT_EQ(rsvpDragRate(300, -35), 300);
    EXPECT_EQ(rsvpDragRate(300, -36), 325);
    EXPECT_EQ(rsvpDragRate(300, 72), 250);
    EXPECT_EQ(rsvpDragRate(300, 35.9), 300);
    EXPECT_EQ(rsvpDragRate(1000, -400), 1000);
    EXPECT_EQ(rsvpDragRate(100, 400), 100);

    EXPECT_EQ(rsvpFlingStep(-199), 0);
    EXPECT_EQ(rsvpFlingStep(-200), 1);
    EXPECT_EQ(rsvpFlingStep(200), -1);
    EXPECT_EQ(rsvpFlingStep(std::nan("")), 0);
}

TEST(RsvpViewRules, AccentsFoldIntoTheReaderColours)
{
    const ReaderColors light{Qt::white, Qt::black, Qt::gray, Qt::lightGray, Qt::gray, QColor(0xD4A574)};
    ReaderColors dark = light;
    dark.bg = Qt::black;
    EXPECT_EQ(rsvpColorsFor(light, QStringLiteral("blue")).accent, QColor(0x1A6FE0));
    EXPECT_EQ(rsvpColorsFor(dark, QStringLiteral("blue")).accent, QColor(0x63A6FF));
    EXPECT_EQ(rsvpColorsFor(light, QStringLiteral("blue")).bg, light.bg);
    for (const QString &unknown : {QString(), QStringLiteral("theme"), QStringLiteral("Blue")})
        EXPECT_EQ(rsvpColorsFor(light, unknown), light) << unknown.toStdString();
    ASSERT_EQ(rsvpAccents().size(), 6);
    EXPECT_EQ(rsvpAccents().first().id, QStringLiteral("red"));
    EXPECT_EQ(rsvpAccents().last().id, QStringLiteral("pink"));
}

TEST(RsvpLens, TheFocusLetterStandsOnItsAnchor)
{
    // On a 1000 px band the focus letter's centre is at 380, or 620 for right-to-left text.
    const RsvpToken word = wordToken(QStringLiteral("reading"), 2, 3);
    const RsvpFlashPlacement ltr = placeRsvpFlash(word, false, flashStyle(), 1000);
    EXPECT_DOUBLE_EQ(ltr.laid.scale, 1.0);
    EXPECT_NEAR(ltr.left + ltr.laid.pivotCentre, 380, 0.01);
    EXPECT_GT(ltr.laid.pivotCentre, 0);
    const RsvpToken hebrew = wordToken(QString::fromUtf8("שלום"), 1, 2);
    const RsvpFlashPlacement rtl = placeRsvpFlash(hebrew, true, flashStyle(), 1000);
    EXPECT_NEAR(rtl.left + rtl.laid.pivotCentre, 620, 0.01);

    // Without a focus letter the middle of the flash stands on the anchor.
    const RsvpFlashPlacement none = placeRsvpFlash(wordToken(QStringLiteral("—"), 0, 0), false, flashStyle(), 1000);
    EXPECT_NEAR(none.laid.pivotCentre, none.laid.width / 2, 0.01);

    // Too wide: shrunk until 16 px stay free at the nearer end; never below 55 %.
    const RsvpToken wide = wordToken(QStringLiteral("incomprehensibilities"), 4, 5);
    const RsvpFlashPlacement fit = placeRsvpFlash(wide, false, flashStyle(40), 500);
    EXPECT_LT(fit.laid.scale, 1.0);
    EXPECT_GE(fit.laid.scale, kRsvpLensMinScale);
    // The scaled size is drawn as it comes, not snapped to a whole pixel, so the margin holds within a rounding.
    EXPECT_NEAR(fit.laid.layout->font().pointSizeF() / 0.75, 40 * fit.laid.scale, 1e-6);
    EXPECT_GE(fit.left, 16 - 0.5);
    EXPECT_LE(fit.left + fit.laid.width, 500 - 16 + 0.5);
    const RsvpFlashPlacement floor = placeRsvpFlash(wide, false, flashStyle(40), 120);
    EXPECT_DOUBLE_EQ(floor.laid.scale, kRsvpLensMinScale);
}

// The band paints only the columns of each flash over a stretched empty band; on the screen it must be the
// picture of the whole band painted at once: the fill, the edge lines and the flash, nothing of a glyph cut off
// at the columns' ends (a serif j reaching left of its advance, a bold focus letter, a flash shrunk against an
// edge, right to left).
TEST(RsvpLens, TheBandOnScreenIsTheWholeBandsPicture)
{
    struct Case {
        const char *name;
        QString text;
        bool bold;
        int width;
    };
    const QList<Case> cases{
        {"a word", QStringLiteral("Lanterns."), false, 640},
        {"a j reaching left, the focus letter bold", QStringLiteral("jeff"), true, 640},
        {"shrunk against the ends", QStringLiteral("incomprehensibilities"), false, 300},
        {"right to left", QString::fromUtf8("שלום"), true, 640},
    };
    FakeClock clock;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RsvpController controller(clock, RsvpDocument::build(c.text, 1), 0, 300);
        ASSERT_TRUE(controller.token());
        QQuickWindow window;
        window.resize(c.width, 96);
        auto *lens = new RsvpLensItem(window.contentItem());
        lens->setSize(QSizeF(c.width, 96));
        lens->setProperty("fontFamily", QStringLiteral("DejaVu Serif"));
        lens->setProperty("fontSize", 44.0);
        lens->setProperty("background", QColor(0xF4ECD8));
        lens->setProperty("borderColor", QColor(176, 112, 44, 71));
        lens->setProperty("textColor", QColor(0x3B2F22));
        lens->setProperty("pivotColor", QColor(0xB0702C));
        lens->setProperty("pivotBold", c.bold);
        lens->setController(&controller);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage shown = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(c.width, 96));

        const RsvpFlashStyle style = lens->flashStyle();
        QImage whole(shown.size(), QImage::Format_RGB32);
        whole.fill(QColor(0xF4ECD8));
        QPainter painter(&whole);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillRect(QRectF(0, 0, c.width, 1), QColor(176, 112, 44, 71));
        painter.fillRect(QRectF(0, 95, c.width, 1), QColor(176, 112, 44, 71));
        paintRsvpFlash(painter, QSizeF(c.width, 96), controller.token(), controller.flashRtl(), style, {}, {}, {});
        painter.end();
        int differ = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < c.width; ++x)
                differ += shown.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}

class RsvpStageModelTest : public ::testing::Test
{
protected:
    RsvpStageModelTest()
        : controller(clock, RsvpDocument::build(QStringLiteral("One two. Three four.\nFive six seven."), 1), 0, 300)
    {
        model.setClock(&clock);
        model.setController(&controller);
        model.setProperty("hasNextChapter", true);
    }
    void finish()
    {
        controller.seek(controller.document().size() - 1);
        controller.play();
        for (int i = 0; i < 300 && !controller.finished(); ++i)
            clock.advance(10ms);
        ASSERT_TRUE(controller.finished());
    }
    FakeClock clock;
    RsvpController controller;
    RsvpStageModel model;
};

TEST_F(RsvpStageModelTest, CountsDownIntoTheNextChapterUnlessHeld)
{
    QSignalSpy readOn(&model, &RsvpStageModel::readOnRequested);
    finish();
    EXPECT_TRUE(model.cardVisible());
    EXPECT_FALSE(model.lensVisible());
    EXPECT_EQ(model.countdown(), 3);
    clock.advance(1s);
    EXPECT_EQ(model.countdown(), 2);
    clock.advance(1s);
    EXPECT_EQ(readOn.count(), 0);
    clock.advance(1s);
    EXPECT_EQ(readOn.count(), 1); // three seconds after the last flash, once
    clock.advance(5s);
    EXPECT_EQ(readOn.count(), 1);

    // A step back leaves the chapter end; finishing again counts down anew, and a tap holds it.
    controller.backSentence();
    EXPECT_FALSE(model.cardUp());
    finish();
    EXPECT_EQ(model.countdown(), 3);
    model.tap(-1);
    EXPECT_TRUE(model.held());
    EXPECT_TRUE(model.manual());
    EXPECT_EQ(model.countdown(), 0);
    model.tap(-1);
    clock.advance(5s);
    EXPECT_EQ(readOn.count(), 1);
    // Space reads on from a held card.
    EXPECT_TRUE(model.key(Qt::Key_Space));
    EXPECT_EQ(readOn.count(), 2);
    controller.backSentence();
    EXPECT_FALSE(model.held());
}

TEST_F(RsvpStageModelTest, TheLastChapterAndAutoNextOffCountNothing)
{
    QSignalSpy readOn(&model, &RsvpStageModel::readOnRequested);
    model.setProperty("hasNextChapter", false);
    finish();
    EXPECT_EQ(model.countdown(), 0);
    EXPECT_FALSE(model.canReadOn());
    EXPECT_TRUE(model.key(Qt::Key_Space)); // used, but nothing happens
    clock.advance(5s);
    EXPECT_EQ(readOn.count(), 0);

    controller.backSentence();
    model.setProperty("hasNextChapter", true);
    model.setProperty("autoNext", false);
    finish();
    EXPECT_EQ(model.countdown(), 0);
    EXPECT_TRUE(model.manual());
    EXPECT_TRUE(model.key(Qt::Key_Space));
    EXPECT_EQ(readOn.count(), 1);
    // While the next chapter opens there is no read-on.
    model.setProperty("nextState", QStringLiteral("loading"));
    EXPECT_FALSE(model.canReadOn());
    EXPECT_TRUE(model.cardUp());
}

TEST_F(RsvpStageModelTest, KeysTapsDragsAndFlings)
{
    QSignalSpy start(&model, &RsvpStageModel::startRequested);
    QSignalSpy close(&model, &RsvpStageModel::closeRequested);
    QSignalSpy rates(&model, &RsvpStageModel::wpmChanged);

    // The intro takes only Enter and Space, and Escape, which closes; taps and flings do nothing under it.
    model.setProperty("showIntro", true);
    EXPECT_TRUE(model.key(Qt::Key_Escape));
    EXPECT_EQ(close.count(), 1);
    close.clear();
    EXPECT_FALSE(model.key(Qt::Key_Up));
    model.tap(-1);
    model.fling(-500);
    EXPECT_FALSE(controller.playing());
    EXPECT_EQ(controller.index(), 0);
    EXPECT_TRUE(model.key(Qt::Key_Return));
    EXPECT_EQ(start.count(), 1);
    model.setProperty("showIntro", false);

    EXPECT_TRUE(model.key(Qt::Key_Space));
    EXPECT_TRUE(controller.playing());
    model.tap(-1);
    EXPECT_FALSE(controller.playing());
    // Paused with the page: a tap on another flash seeks there and plays; on the current one it toggles.
    model.tap(3);
    EXPECT_EQ(controller.index(), 3);
    EXPECT_TRUE(controller.playing());
    controller.pause();
    model.tap(3);
    EXPECT_TRUE(controller.playing());
    controller.pause();

    controller.setWpm(1000);
    EXPECT_TRUE(model.key(Qt::Key_Up));
    EXPECT_EQ(rates.takeLast().at(0).toInt(), 1000); // reported even at the top
    controller.setWpm(100);
    EXPECT_TRUE(model.key(Qt::Key_Down));
    EXPECT_EQ(rates.takeLast().at(0).toInt(), 100);

    controller.setWpm(300);
    model.dragStart();
    EXPECT_TRUE(model.adjusting());
    model.dragUpdate(-35);
    EXPECT_EQ(controller.wpm(), 300);
    model.dragUpdate(-1);
    EXPECT_EQ(controller.wpm(), 325);
    model.dragUpdate(36);
    model.dragEnd();
    EXPECT_EQ(controller.wpm(), 300);
    EXPECT_TRUE(rates.isEmpty()); // back where it began: nothing stored
    model.dragStart();
    model.dragUpdate(72);
    model.dragEnd();
    EXPECT_EQ(rates.takeLast().at(0).toInt(), 250);

    controller.seek(0);
    model.fling(-199);
    EXPECT_EQ(controller.index(), 0);
    model.fling(-200);
    EXPECT_EQ(controller.index(), 2); // "Three"

    EXPECT_FALSE(model.key(Qt::Key_A));
    EXPECT_TRUE(model.key(Qt::Key_Escape));
    EXPECT_EQ(close.count(), 1);
}

TEST_F(RsvpStageModelTest, TwentyMinutesOfReadingAskForARest)
{
    QString text;
    for (int i = 0; i < 8000; ++i)
        text += QStringLiteral("word ");
    RsvpController longer(clock, RsvpDocument::build(text, 1), 0, 300);
    model.setController(&longer);
    model.setProperty("showPage", false);
    longer.play();
    clock.advance(19min);
    longer.pause();
    EXPECT_FALSE(model.restEyes());
    EXPECT_FALSE(model.hintVisible());
    longer.play();
    clock.advance(2min);
    longer.pause();
    EXPECT_TRUE(model.restEyes());
    EXPECT_TRUE(model.hintVisible()); // even with the page off
    longer.play();
    EXPECT_FALSE(model.restEyes());
    clock.advance(1min);
    longer.pause();
    EXPECT_FALSE(model.restEyes()); // the next one needs another twenty minutes
}

class RsvpGhostPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QStringList paragraphs;
        for (int i = 0; i < 60; ++i)
            paragraphs << QStringLiteral("Paragraph %1 has a few words that wrap over two lines in a narrow page of text.").arg(i);
        paragraphs.insert(3, QString(QChar(0xFFFC)) + QStringLiteral("images/map.png"));
        controller = std::make_unique<RsvpController>(clock, RsvpDocument::build(paragraphs.join('\n'), 1), 0, 300);
        window.resize(400, 800);
        page = new RsvpGhostPageItem(window.contentItem());
        page->setSize(QSizeF(400, 800));
        page->setFontFamily(QStringLiteral("DejaVu Sans"));
        page->setFontSize(18);
        page->setLineHeight(1.5);
        page->setPaddingLeft(20);
        page->setPaddingRight(20);
        page->setParagraphSpacing(16);
        page->setLineY(300);
        page->setProperty("animate", false);
        page->setController(controller.get());
        QCoreApplication::processEvents();
    }
    const RsvpDocument &doc() const { return controller->document(); }
    FakeClock clock;
    std::unique_ptr<RsvpController> controller;
    QQuickWindow window;
    RsvpGhostPageItem *page = nullptr;
};

TEST_F(RsvpGhostPageTest, TheCurrentLineStaysAtItsHeight)
{
    ASSERT_EQ(page->anchor(), 0);
    EXPECT_DOUBLE_EQ(page->offset(), 300);
    // The next word on the same line moves nothing: only the word's own layer is painted again.
    window.show();
    QTest::qWait(50);
    const int pagePaints = page->pagePaints();
    const int wordPaints = page->wordPaints();
    controller->seek(1);
    QTest::qWait(50);
    settleUntil([&] { return qFuzzyCompare(page->offset(), 300); });
    EXPECT_DOUBLE_EQ(page->offset(), 300);
    EXPECT_EQ(page->pagePaints(), pagePaints);
    EXPECT_GT(page->wordPaints(), wordPaints);
    // The next paragraph: the page moves up by the paragraph's height and the spacing.
    const double first = page->paragraphY(1) - page->paragraphY(0);
    controller->seek(doc().firstTokenOf(1));
    EXPECT_EQ(page->anchor(), 1);
    EXPECT_NEAR(page->paragraphY(1), 300, 0.01);
    EXPECT_NEAR(page->paragraphY(0), 300 - first, 0.01);
    // A jump of 30 paragraphs slides from the same anchor's frame; more re-anchors.
    controller->seek(doc().firstTokenOf(31));
    EXPECT_EQ(page->anchor(), 31);
    EXPECT_NEAR(page->paragraphY(31), 300, 0.01);
    controller->seek(doc().firstTokenOf(0));
    EXPECT_EQ(page->anchor(), 0); // 31 away: anchored afresh
    EXPECT_NEAR(page->offset(), 300, 0.01);
    // With animation a line change slides over 350 ms.
    page->setProperty("animate", true);
    controller->seek(doc().firstTokenOf(1));
    EXPECT_TRUE(page->sliding());
}

TEST_F(RsvpGhostPageTest, AFlashIsFoundUnderAPoint)
{
    const RsvpParagraph &p0 = doc().paragraphs().at(0);
    // The first word of the first paragraph, and past the end of its last line its last flash.
    EXPECT_EQ(page->tokenAt(25, 305), p0.firstToken);
    const double bottom = page->paragraphY(1) - 16 - 4;
    EXPECT_EQ(page->tokenAt(390, bottom), p0.firstToken + p0.tokenCount - 1);
    // Between two paragraphs, above the window: none.
    EXPECT_EQ(page->tokenAt(25, page->paragraphY(1) - 8), -1);
    EXPECT_EQ(page->tokenAt(25, -4000), -1);
    // The picture is 96 high and gives its own flash.
    const RsvpParagraph &picture = doc().paragraphs().at(3);
    ASSERT_TRUE(picture.isImage);
    EXPECT_NEAR(page->paragraphY(4) - page->paragraphY(3), 96 + 16, 0.01);
    EXPECT_EQ(page->tokenAt(100, page->paragraphY(3) + 48), picture.firstToken);
    // A new document clears the layouts and anchors at its current flash.
    EXPECT_GT(page->cachedLayouts(), 0);
    controller->load(RsvpDocument::build(QStringLiteral("A new chapter."), 1));
    EXPECT_EQ(page->anchor(), 0);
    EXPECT_EQ(page->tokenAt(25, 305), 0);
}

// Drawn over the text column only, the page paints its sides as its own rows without text: every row of a side,
// fades and the band's backdrop included, is the page's own row beside its text, so no edge shows between them.
TEST_F(RsvpGhostPageTest, ItsSidesContinueItsRowsWithoutAnEdge)
{
    window.resize(480, 800);
    page->setX(40);
    page->setProperty("leftSide", 40.0);
    page->setProperty("rightSide", 40.0);
    page->setProperty("background", QColor(0xF4ECD8));
    page->setProperty("topFade", 150.0);
    page->setProperty("bottomFade", 170.0);
    page->setProperty("backdropTop", 320.0);
    page->setProperty("backdropHeight", 150.0);
    page->setProperty("backdropEdge", 35.0);
    page->setProperty("backdropOpacity", 1.0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    const QImage shown = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(480, 800));
    for (int y = 0; y < 800; ++y) {
        const QRgb inside = shown.pixel(40 + 5, y); // in the page's padding, where no text is drawn
        EXPECT_EQ(shown.pixel(10, y), inside) << "row " << y;
        EXPECT_EQ(shown.pixel(470, y), inside) << "row " << y;
    }
}

TEST_F(RsvpGhostPageTest, ANarrowPageLaysOutFortyWide)
{
    page->setSize(QSizeF(30, 800));
    EXPECT_DOUBLE_EQ(page->textWidth(), 40);
}

class RsvpRunTest : public ::testing::Test
{
protected:
    RsvpRunTest()
    {
        session = std::make_shared<FakeReaderSession>();
        session->titles = {{3, QStringLiteral("The Lock")}};
        screen.setSession(session);
        screen.setClock(&clock);
        screen.setArgs({{"novelKey", "n1"}, {"index", 2}});
        screen.start();
        session->content = QStringLiteral("First line of the chapter.\nSecond line, and more words.");
        session->showChapter(2, false, 4, QStringLiteral("The Ferry"));
        run = std::make_unique<ReaderRsvpSession>(screen, clock);
        run->introSeen = [this] { return introSeen; };
        run->markIntroSeen = [this] { introSeen = true; };
    }
    TempDataDir data;
    ScopedAppScope scope;
    FakeClock clock;
    std::shared_ptr<FakeReaderSession> session;
    ReaderScreenController screen;
    std::unique_ptr<ReaderRsvpSession> run;
    bool introSeen = false;
};

TEST_F(RsvpRunTest, OpensWithTheIntroThenPlaysAndGoesBackToTheWord)
{
    ASSERT_TRUE(run->open(session->content.indexOf(QStringLiteral("Second"))));
    ASSERT_NE(run->controller(), nullptr);
    EXPECT_TRUE(run->showIntro());
    EXPECT_EQ(run->controller()->token()->text, QStringLiteral("Second"));
    clock.advance(1s);
    EXPECT_FALSE(run->controller()->playing()); // the intro waits
    run->start();
    EXPECT_TRUE(introSeen);
    EXPECT_TRUE(run->controller()->playing());
    EXPECT_EQ(run->chapterNumber(), 3);
    EXPECT_EQ(run->nextTitle(), QStringLiteral("The Lock"));

    QSignalSpy closed(run.get(), &ReaderRsvpSession::closed);
    const int at = run->controller()->token()->start;
    const int end = run->controller()->token()->end;
    run->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(run->controller(), nullptr);
    ASSERT_FALSE(session->highlightJumps.isEmpty());
    EXPECT_EQ(session->highlightJumps.last(), std::make_tuple(2, at, false));
    // The word left is marked on the page for a moment, then the mark goes.
    EXPECT_EQ(SearchMatchMarks::instance().mark(), (SearchMatchMark{2, at, end}));
    clock.advance(1799ms);
    EXPECT_TRUE(SearchMatchMarks::instance().mark().has_value());
    clock.advance(1ms);
    EXPECT_FALSE(SearchMatchMarks::instance().mark().has_value());
}

// Opened without a place, the run starts at the first word of the paragraph on screen; a paragraph past the
// chapter's last counts as its last.
TEST_F(RsvpRunTest, OpensAtTheParagraphOnScreen)
{
    for (const auto &[paragraph, word] : std::vector<std::pair<int, QString>>{{0, "First"}, {1, "Second"}, {7, "Second"}}) {
        screen.surfaces()->setVisibleParagraph(paragraph);
        ASSERT_TRUE(run->open(std::nullopt)) << paragraph;
        ASSERT_NE(run->controller(), nullptr);
        EXPECT_EQ(run->controller()->token()->text, word) << paragraph;
        run->close();
    }
}

TEST_F(RsvpRunTest, PlayingKeepsTheScreenAwakePastTheIdleTime)
{
    ReaderPrefs prefs;
    prefs.keepScreenOnMinutes = 5;
    screen.setPrefs(prefs);
    // A chapter long enough to flash for a quarter of an hour.
    session->content = QStringLiteral("word ").repeated(5000);
    session->showChapter(2, false, 4, QStringLiteral("The Ferry"));
    introSeen = true;
    ASSERT_TRUE(run->open(std::nullopt));
    clock.advance(500ms);
    ASSERT_TRUE(run->controller()->playing());
    clock.advance(std::chrono::minutes(10));
    ASSERT_TRUE(run->controller()->playing());
    EXPECT_TRUE(screen.readingClock()->keepAwakeHeld()); // no touch for ten minutes, but the words keep flashing

    run->controller()->pause();
    clock.advance(std::chrono::minutes(4));
    EXPECT_TRUE(screen.readingClock()->keepAwakeHeld()); // the idle time starts when playing stops
    clock.advance(std::chrono::minutes(1));
    EXPECT_FALSE(screen.readingClock()->keepAwakeHeld());

    run->controller()->play();
    EXPECT_TRUE(screen.readingClock()->keepAwakeHeld());
    run->close();
    clock.advance(std::chrono::minutes(5));
    EXPECT_FALSE(screen.readingClock()->keepAwakeHeld());
}

TEST_F(RsvpRunTest, ASeenIntroPlaysHalfASecondLater)
{
    introSeen = true;
    ASSERT_TRUE(run->open(std::nullopt));
    EXPECT_FALSE(run->showIntro());
    clock.advance(499ms);
    EXPECT_FALSE(run->controller()->playing());
    clock.advance(1ms);
    EXPECT_TRUE(run->controller()->playing());
}

TEST_F(RsvpRunTest, OpeningStopsAutoScrollAndAFullScreenAdPausesOnlyWhatItPaused)
{
    introSeen = true;
    // Auto-scroll stops when the stage opens.
    screen.autoScroll()->toggle();
    ASSERT_TRUE(screen.autoScroll()->running());
    ASSERT_TRUE(run->open(std::nullopt));
    EXPECT_FALSE(screen.autoScroll()->running());
    clock.advance(500ms);
    ASSERT_TRUE(run->controller()->playing());
    AdsManager &ads = AdsManager::instance();
    emit ads.showingFullscreenChanged(true);
    EXPECT_TRUE(screen.adShowing());
    EXPECT_FALSE(run->controller()->playing());
    emit ads.showingFullscreenChanged(false);
    EXPECT_TRUE(run->controller()->playing());
    // Paused by the reader before the ad: still paused after it.
    run->controller()->pause();
    emit ads.showingFullscreenChanged(true);
    emit ads.showingFullscreenChanged(false);
    EXPECT_FALSE(run->controller()->playing());
}

TEST_F(RsvpRunTest, ReadsOnIntoTheNextChapterOrSaysItCannot)
{
    introSeen = true;
    session->followMoves = true;
    ASSERT_TRUE(run->open(std::nullopt));
    RsvpController *player = run->controller();
    player->seek(player->document().size() - 1);
    run->readOn();
    EXPECT_EQ(session->moves.last().idx, 3);
    // The fake opens the chapter at once: the same player, from its first flash, half a second later.
    EXPECT_EQ(run->nextState(), ReaderRsvpSession::NextState::none);
    EXPECT_EQ(run->controller(), player);
    EXPECT_EQ(run->chapterNumber(), 4);
    EXPECT_EQ(player->index(), 0);
    EXPECT_FALSE(player->playing());
    clock.advance(500ms);
    EXPECT_TRUE(player->playing());
    // Read on with the settings sheet open over the stage: the next chapter waits for the reader.
    run->pauseForSettings();
    player->seek(player->document().size() - 1);
    run->readOn();
    ASSERT_EQ(run->chapterNumber(), 5);
    clock.advance(500ms);
    EXPECT_FALSE(player->playing());
    run->settingsClosed();

    // In the last chapter there is nothing to read on into.
    session->followMoves = false;
    session->showChapter(3, false, 4);
    run = std::make_unique<ReaderRsvpSession>(screen, clock);
    run->introSeen = [] { return true; };
    ASSERT_TRUE(run->open(std::nullopt));
    EXPECT_FALSE(run->hasNextChapter());
    run->readOn();
    EXPECT_EQ(session->moves.size(), 2); // the two read-ons above

    // A next chapter that fails to load leaves the card saying so; a second read-on meanwhile is ignored.
    session->showChapter(1, false, 4);
    run = std::make_unique<ReaderRsvpSession>(screen, clock);
    run->introSeen = [] { return true; };
    ASSERT_TRUE(run->open(std::nullopt));
    run->readOn();
    EXPECT_EQ(run->nextState(), ReaderRsvpSession::NextState::loading);
    run->readOn();
    EXPECT_EQ(session->moves.size(), 3);
    session->showError(2);
    EXPECT_EQ(run->nextState(), ReaderRsvpSession::NextState::unavailable);
}

TEST_F(RsvpRunTest, AChapterEndOwesAnAdOnlyWhenEveryAdSwitchIsOnAndTheCarryFillsUp)
{
    AdsConfig on;
    on.readerInlineEveryNChars = 1000;
    AdsConfig allOff = on;
    allOff.adsEnabled = false;
    AdsConfig inlineOff = on;
    inlineOff.readerInlineEnabled = false;
    AdsConfig noInterval = on;
    noInterval.readerInlineEveryNChars = 0;
    struct Case {
        const char *name;
        bool adsOff;
        AdsConfig config;
        qint64 carryIn;
        int characters;
        bool owed;
        qint64 carryOut;
    };
    const Case cases[] = {
        {"under the interval", false, on, 0, 600, false, 600},
        {"the carry fills it", false, on, 600, 600, true, 200},
        {"ads off for the screen or the user", true, on, 600, 600, false, 600},
        {"ads switched off", false, allOff, 600, 600, false, 600},
        {"in-reader ads switched off", false, inlineOff, 600, 600, false, 600},
        {"no interval", false, noInterval, 600, 600, false, 600},
    };
    for (const Case &c : cases) {
        ReaderAdBudget budget;
        budget.rsvpCarryChars = c.carryIn;
        budget.inlineCarryChars = 42;
        EXPECT_EQ(ReaderRsvpSession::chapterEndOwesAd(c.adsOff, c.config, budget, c.characters), c.owed) << c.name;
        EXPECT_EQ(budget.rsvpCarryChars, c.carryOut) << c.name;
        EXPECT_EQ(budget.inlineCarryChars, 42) << c.name;
    }

    // Read to the end here: ads are off for every user, so nothing is owed and the carry is not touched.
    introSeen = true;
    const qint64 carried = ReaderAdBudget::instance().rsvpCarryChars;
    ASSERT_TRUE(run->open(std::nullopt));
    RsvpController *player = run->controller();
    player->seek(player->document().size() - 1);
    player->play();
    clock.advance(5s);
    ASSERT_TRUE(player->finished());
    EXPECT_FALSE(run->adOwed());
    EXPECT_EQ(ReaderAdBudget::instance().rsvpCarryChars, carried);
}

TEST_F(RsvpRunTest, UnsupportedScriptsAndEmptyChaptersDoNotOpen)
{
    QSignalSpy snacks(&screen, &ReaderScreenController::snackRequested);
    installRsvpIntoReader();
    EXPECT_TRUE(ReaderRsvpSession::available(screen));
    EXPECT_TRUE(screen.actions()->readerActionEnabled(QStringLiteral("rsvp")));
    session->content = QString::fromUtf8("ภาษาไทยเป็นภาษาที่สวยงามมาก และมีตัวอักษรมากมาย");
    session->showChapter(2, false, 4);
    // Not offered on a script it cannot cut into words (the bar's action too); asked for anyway, it says so.
    EXPECT_FALSE(ReaderRsvpSession::available(screen));
    EXPECT_FALSE(screen.actions()->readerActionEnabled(QStringLiteral("rsvp")));
    EXPECT_FALSE(run->open(std::nullopt));
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks.first().first().toString(), QStringLiteral("Speed reading doesn’t support this language yet."));
    // Only byte-order marks (spaces to the word cutter, not to a trim): nothing to flash, so nothing opens and
    // nothing is said.
    session->content = QString(2, QChar(0xFEFF));
    session->showChapter(2, false, 4);
    QSignalSpy closed(run.get(), &ReaderRsvpSession::closed);
    run->open(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(run->controller(), nullptr);
    EXPECT_EQ(snacks.count(), 1);
    session->content = QStringLiteral("   ");
    session->showChapter(2, false, 4);
    EXPECT_FALSE(ReaderRsvpSession::available(screen));
    screen.setScreenReader(true);
    session->content = QStringLiteral("Words.");
    session->showChapter(2, false, 4);
    EXPECT_FALSE(ReaderRsvpSession::available(screen));
}

TEST_F(RsvpRunTest, ANewChunkSettingCutsTheChapterAgainInPlace)
{
    introSeen = true;
    ReaderPrefs prefs;
    screen.setPrefs(prefs);
    ASSERT_TRUE(run->open(session->content.indexOf(QStringLiteral("Second"))));
    RsvpController *player = run->controller();
    prefs.rsvpChunk = 3;
    screen.setPrefs(prefs);
    QCoreApplication::processEvents();
    // Three words a flash, cut at the comma's pause.
    EXPECT_EQ(player->token()->text, QStringLiteral("Second line,"));
    EXPECT_EQ(player->token()->paragraph, 1);
}

TEST_F(RsvpRunTest, TheChapterShownAnewIsReadOnInItsNewTextButAnotherChapterIsNot)
{
    introSeen = true;
    ASSERT_TRUE(run->open(session->content.indexOf(QStringLiteral("Second"))));
    RsvpController *player = run->controller();
    ASSERT_NE(player, nullptr);

    // The same chapter with another text (a translation view, changed rules): the same player, the new words,
    // at the same paragraph.
    session->content = QStringLiteral("Erste Zeile des Kapitels.\nZweite Zeile und mehr Worte.");
    session->showChapter(2, false, 4, QStringLiteral("The Ferry"));
    ASSERT_TRUE(waitUntil([&] { return player->token() && player->token()->text.startsWith(QStringLiteral("Zweite")); }));
    EXPECT_EQ(run->controller(), player);
    EXPECT_EQ(player->token()->paragraph, 1);

    // Another chapter shown meanwhile is not taken into the player.
    session->content = QStringLiteral("Nothing of this.\nNor this.");
    session->showChapter(3, false, 4, QStringLiteral("The Lock"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(player->token()->text.startsWith(QStringLiteral("Zweite")));
}

namespace {

class PendingTranslation final : public ReaderTranslationView
{
public:
    bool translationPending(int chapterIdx) const override { return pending.contains(chapterIdx); }
    QSet<int> pending;
};

} // namespace

// Before the stage: a translation of the chapter still arriving is awaited (the reader is told, nothing
// opens); playing speech pauses; and only an open that is still cutting its chapter 150 ms on shows the
// opening indicator, which goes when the words arrive.
TEST_F(RsvpRunTest, WaitsForTheTranslationPausesSpeechAndShowsASlowOpen)
{
    auto view = std::make_shared<PendingTranslation>();
    view->pending = {2};
    ReaderScreenHooks::instance().translationViewFor.install([&](const QString &) { return view; });
    QSignalSpy snacks(&screen, &ReaderScreenController::snackRequested);
    EXPECT_FALSE(run->open(std::nullopt));
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks.first().first().toString(), L10n::rsvpWaitForTranslation());
    EXPECT_FALSE(run->isOpen());

    view->pending.clear();
    ReaderSpeech &speech = ReaderSpeech::instance();
    int pauses = 0;
    speech.pauseHandler = [&] { ++pauses; };
    speech.setState({ReaderSpeechState::Status::paused, QStringLiteral("n1"), 2, 0});
    introSeen = true;
    ASSERT_TRUE(run->open(std::nullopt));
    EXPECT_EQ(pauses, 0); // paused speech stays as it is
    clock.advance(150ms);
    EXPECT_FALSE(run->openingIndicator()); // the short chapter was cut at once
    run->close();

    speech.setState({ReaderSpeechState::Status::playing, QStringLiteral("n1"), 2, 0});
    session->content = QStringLiteral("A sentence of a long chapter goes on.\n").repeated(2000);
    session->showChapter(2, false, 4, QStringLiteral("The Ferry"));
    run = std::make_unique<ReaderRsvpSession>(screen, clock);
    run->introSeen = [] { return true; };
    // The worker's one thread is held until the opening indicator is seen: a cut that ended before the open
    // had returned (a loaded machine can run the worker first) would leave nothing slow to show.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore holding, held;
    pool->start([&] {
        held.release();
        holding.acquire();
    });
    held.acquire();
    ASSERT_TRUE(run->open(std::nullopt));
    EXPECT_EQ(run->controller(), nullptr); // cut on a worker
    clock.advance(149ms);
    EXPECT_FALSE(run->openingIndicator());
    clock.advance(1ms);
    EXPECT_TRUE(run->openingIndicator());
    holding.release();
    const bool arrived = waitUntil([&] { return run->controller() != nullptr; });
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(arrived);
    EXPECT_FALSE(run->openingIndicator());
    EXPECT_EQ(pauses, 1);
    speech.pauseHandler = {};
    ReaderScreenHooks::instance().translationViewFor.reset();
}
