/*
 * Checks how a paragraph shows that its translation is under way and then arrives: a thread beside
 * it while in flight, then a write-in of the new text. The rules are first tested on
 * TranslationMotionState with times passed in, then on a real paragraph item in a window. Marks
 * reach the item through the shared TranslationMotionSource, and the new text follows separately,
 * so the order of setMark and setText matters. The source and UiSwitches are shared by the whole
 * process, which is why fixtures and tests put them back.
 */
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/reader/layout/paragraph_slice.h"
#include "features/reader/surfaces/paragraph/reader_paragraph_item.h"
#include "features/reader/surfaces/paragraph/translation_motion.h"
#include "reader_fonts.h"
#include "shared/components/ui_switches.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Paragraphs are named by their ordinal in the chapter. The set holds those still being
// translated; the hash maps an arrived one to its arrival time in milliseconds.
TranslationMotionMark mark(int chapter, QSet<int> inFlight, QHash<int, qint64> revealed = {})
{
    return TranslationMotionMark{chapter, std::move(inFlight), std::move(revealed)};
}

// With VELMORA_MOTION_SHOTS_DIR set (under xvfb-run), the paragraph as it moves.
void shoot(QQuickWindow &window, const char *name)
{
    // Without the variable this returns before waiting for the window, so ordinary runs need no
    // exposed window here.
    const QString dir = qEnvironmentVariable("VELMORA_MOTION_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    saveShot(window, dir + QStringLiteral("/motion-%1.png").arg(QLatin1String(name)));
}

// Arrival stamps for the item tests come from the application's clock. They have to be recent,
// since an old arrival plays no write-in.
qint64 now()
{
    return AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
}

// One paragraph of chapter 3 in a window, as a reader shows it.
struct MotionFixture {
    QQuickWindow window;
    ReaderParagraphItem *para = nullptr;
    explicit MotionFixture(bool rtl = false)
    {
        loadReaderTestFonts();
        window.resize(480, 300);
        // The window's content item becomes the parent and owner of the paragraph, so the fixture
        // does not delete it.
        para = new ReaderParagraphItem(window.contentItem());
        para->setProperty("chapterRightToLeft", rtl);
        para->setProperty("chapterIdx", 3);
        para->setProperty("textColor", QColor(Qt::black));
        para->setWidth(400);
        // Leaves 40 px on each side of the 400 px paragraph in the 480 px window, room for the
        // thread that stands outside the text.
        para->setX(40);
        para->setText(QStringLiteral("Der Nebel lag über dem Fluss."));
        // The height follows from the text and width set above. anyInkShown sizes its image by it.
        para->setHeight(para->layoutHeight());
        window.show();
    }
    // Clears the shared mark so that the next fixture does not start with this one's. The body
    // runs before the members are destroyed, so the paragraph still exists at that point.
    ~MotionFixture() { TranslationMotionSource::instance().setMark(std::nullopt); }
    // The paragraph as painted now: whether any of its pixels shows.
    bool anyInkShown() const
    {
        // Calls paint directly on a transparent image, so any pixel with alpha was painted by the
        // paragraph. The item's opacity plays no part: a dimmed paragraph still counts as shown.
        QImage image(int(para->width()), int(para->height()), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        para->paint(&painter);
        painter.end();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return true;
        return false;
    }
};

} // namespace

TEST(TranslationMotionState, PlaysEachRecentArrivalOnceAndNeverOverTheOldText)
{
    // An arbitrary time base; the cases depend only on the distance from it, such as 400 ms for a
    // recent arrival and 1700 ms for one too old.
    const qint64 t = 1'000'000;
    struct Case {
        const char *what;
        std::optional<TranslationMotionMark> first, second; // the marks the paragraph sees, in order
        int paragraph;
        bool inFlight, playsFirst, playsSecond;
    } cases[] = {
        {"in flight", mark(3, {5}), std::nullopt, 5, true, false, false},
        {"another chapter", mark(2, {5}, {{5, t}}), std::nullopt, 5, false, false, false},
        {"a translation line", mark(3, {5}, {{5, t}}), std::nullopt, -1, false, false, false},
        {"arrived just before the paragraph was made", mark(3, {}, {{5, t - 400}}), std::nullopt, 5, false, true, false},
        {"arrived long before it scrolled into view", mark(3, {}, {{5, t - 1700}}), std::nullopt, 5, false, false, false},
        {"the same stamp published again", mark(3, {}, {{5, t - 400}}), mark(3, {6}, {{5, t - 400}}), 5, false, true, false},
    };
    // Each case gets a fresh state, so its first sync is that of a paragraph just made. A recent
    // arrival then plays at once, without waiting for a text change.
    for (const Case &c : cases) {
        TranslationMotionState state;
        const TranslationMotionState::Sync first = state.sync(c.first, 3, c.paragraph, "old", t);
        EXPECT_EQ(first.inFlight, c.inFlight) << c.what;
        EXPECT_EQ(first.playWriteIn, c.playsFirst) << c.what;
        // The second mark differs in what is in flight but carries the same stamp for paragraph 5.
        // It must neither replay nor leave a write-in waiting for the next text.
        if (c.second) {
            EXPECT_FALSE(state.sync(c.second, 3, c.paragraph, "old", t).playWriteIn) << c.what;
            EXPECT_FALSE(state.textChanged("new", t)) << c.what;
        }
    }

    // An arrival seen by a paragraph that already showed waits for its new text.
    TranslationMotionState shown;
    shown.sync(mark(3, {5}), 3, 5, "old", t);
    // The arrival only arms the write-in. Unchanged text at t + 100 leaves it waiting, the new
    // text at t + 120 plays it, and the change at t + 200 finds nothing left to play.
    EXPECT_FALSE(shown.sync(mark(3, {}, {{5, t}}), 3, 5, "old", t).playWriteIn);
    EXPECT_FALSE(shown.textChanged("old", t + 100));
    EXPECT_TRUE(shown.textChanged("new", t + 120));
    EXPECT_FALSE(shown.textChanged("newer", t + 200)) << "played once";
    // Text that comes too late shows without the write-in.
    TranslationMotionState late;
    late.sync(std::nullopt, 3, 5, "old", t);
    late.sync(mark(3, {}, {{5, t}}), 3, 5, "old", t);
    EXPECT_FALSE(late.textChanged("new", t + 1700));
}

TEST(TranslationMotionOrdinals, CountSourceParagraphsOnly)
{
    // A bilingual chapter: source, translation, source cut in two pieces, translation.
    QList<ParagraphSlice> slices(5);
    slices[1].isTranslationLine = true;
    slices[3].continued = true;
    slices[4].isTranslationLine = true;
    // The counter is carried from slice to slice. Translation lines give -1 and do not advance it,
    // and the continued piece repeats the 1 of the piece before it.
    int next = 0;
    QList<int> ordinals;
    for (const ParagraphSlice &s : slices)
        ordinals << sourceParagraphOrdinal(s, next);
    EXPECT_EQ(ordinals, (QList<int>{0, -1, 1, 1, -1}));
}

TEST(TranslationMotionItem, ThreadWhileInFlightThenTheTextIsWrittenIn)
{
    UiSwitches::instance().setAnimationsDisabled(false);
    MotionFixture f;
    f.para->setMotionParagraph(5);
    EXPECT_FALSE(f.para->motionThread()) << "nothing is made before the paragraph moves";

    // The paragraph is seen in flight before the arrival is published, so it counts as already
    // shown and waits for its new text.
    TranslationMotionSource::instance().setMark(mark(3, {5}));
    TranslationThreadItem *thread = f.para->motionThread();
    ASSERT_TRUE(thread);
    // The thread covers -11 to -9, just left of the text.
    EXPECT_EQ(thread->x(), -11);
    EXPECT_EQ(thread->width(), 2);
    EXPECT_TRUE(waitUntil([&] { return thread->value() == 1.0 && thread->glint() > 0; }));
    // The thread takes no mouse buttons, so it does not catch clicks.
    EXPECT_FALSE(thread->acceptedMouseButtons());
    shoot(f.window, "thread");

    // The translation arrives one publication before its text reaches the paragraph: the old text stays.
    TranslationMotionSource::instance().setMark(mark(3, {}, {{5, now()}}));
    // Progress 1.0 means the text is fully shown; the arrival alone must not hide the old text.
    EXPECT_EQ(f.para->writeInProgress(), 1.0);
    EXPECT_TRUE(f.anyInkShown());
    // No events are processed between this and the two checks below, so they see the very start of
    // the wipe.
    f.para->setText(QStringLiteral("The fog lay over the river."));
    EXPECT_LT(f.para->writeInProgress(), 1.0);
    EXPECT_FALSE(f.anyInkShown()) << "the wipe starts with the paragraph hidden";
    if (qEnvironmentVariableIsSet("VELMORA_MOTION_SHOTS_DIR")) {
        QTest::qWait(120);
        shoot(f.window, "write-in");
    }
    EXPECT_TRUE(waitUntil([&] { return f.para->writeInProgress() == 1.0 && thread->value() == 0; }));
    EXPECT_LT(thread->glint(), 0);
    EXPECT_TRUE(f.anyInkShown());
}

TEST(ReaderParagraphShading, SpeechDimmingFadesOnceDrawnAndChangesAtOnceOtherwise)
{
    UiSwitches::instance().setAnimationsDisabled(false);
    MotionFixture f;
    // A paragraph not yet drawn (one scrolled in while speech runs) shows its state at once.
    f.para->setProperty("dimmed", true);
    EXPECT_DOUBLE_EQ(f.para->opacity(), 0.4);
    // Besides checking, this paints the paragraph, which is why the next change is expected to
    // fade where the first one jumped.
    EXPECT_TRUE(f.anyInkShown());
    f.para->setProperty("dimmed", false);
    EXPECT_LT(f.para->opacity(), 1.0) << "a drawn paragraph fades back";
    EXPECT_TRUE(waitUntil([&] { return f.para->opacity() == 1.0; }));
    UiSwitches::instance().setAnimationsDisabled(true);
    f.para->setProperty("dimmed", true);
    EXPECT_DOUBLE_EQ(f.para->opacity(), 0.4) << "without motion, at once";
    UiSwitches::instance().setAnimationsDisabled(false);
}

TEST(TranslationMotionItem, WithoutMotionAStillThreadAndNoWriteIn)
{
    // Motion stops when the platform asks for no animations and while a screen reader is attached.
    const std::vector<std::pair<const char *, std::function<void(bool)>>> switches{
        {"animations disabled", [](bool on) { UiSwitches::instance().setAnimationsDisabled(on); }},
        {"screen reader", [](bool on) { UiSwitches::instance().setScreenReader(on); }},
    };
    for (const auto &[name, turn] : switches) {
        // The switch is on before the paragraph exists. The inner block destroys the fixture, and
        // with it the mark, before the switch is turned off again.
        turn(true);
        {
            MotionFixture f(true);
            f.para->setMotionParagraph(0);
            TranslationMotionSource::instance().setMark(mark(3, {0}));
            TranslationThreadItem *thread = f.para->motionThread();
            ASSERT_TRUE(thread) << name;
            EXPECT_EQ(thread->value(), 1.0) << name;
            EXPECT_LT(thread->glint(), 0) << name;
            // Mirrors the left-hand case: the 2 px thread covers 409 to 411, so its outer edge is
            // again 11 px from the text.
            EXPECT_EQ(thread->x(), 400 + 11 - 2) << "right of a right-to-left paragraph";

            TranslationMotionSource::instance().setMark(mark(3, {}, {{0, now()}}));
            f.para->setText(QStringLiteral("The fog lay over the river."));
            EXPECT_EQ(f.para->writeInProgress(), 1.0) << name;
            // Checked without waiting, as the thread has to vanish at once instead of fading.
            EXPECT_EQ(thread->value(), 0.0) << name;
        }
        turn(false);
    }
}
