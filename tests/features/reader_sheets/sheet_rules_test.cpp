/*
 * Checks the calculations behind the settings sheet as plain functions, with no database, notifier
 * or model. Stored preference values, widths and flags go in, and slider positions, label texts,
 * visible rows and tray contents come out. Tables of cases pair inputs with results and print the
 * input or case name on failure. The cases share no state and can run in any order.
 */
#include "features/reader/presentation/sheets/settings_sheet_rules.h"
#include "features/reader/presentation/sheets/sheet_choices.h"

#include <gtest/gtest.h>

using namespace SheetRules;

TEST(SheetRules, SizeRowReadOuts)
{
    // The slider is held between 15 and 60, while the text comes from the stored size. A stored 10
    // puts the slider at 15 but reads "10", and 17.6 keeps its position and reads "18".
    struct Case {
        double stored, slider;
        const char *text;
    } cases[] = {{72, 60, "72"}, {17.6, 17.6, "18"}, {10, 15, "10"}, {20, 20, "20"}};
    for (const Case &c : cases) {
        EXPECT_EQ(fontSliderPosition(c.stored), c.slider) << c.stored;
        EXPECT_EQ(fontSizeText(c.stored), c.text) << c.stored;
    }
}

TEST(SheetRules, CustomSpacing)
{
    // Tapping Custom on a preset (or on text that is neither) writes the preset's number.
    struct Tap {
        SpacingField field;
        const char *stored;
        const char *written;
    } taps[] = {{SpacingField::lineHeight, "normal", "1.75"},   {SpacingField::lineHeight, "relaxed", "2.1"},
                {SpacingField::paragraphSpacing, "loose", "28"}, {SpacingField::paragraphSpacing, "normal", "16"},
                {SpacingField::margin, "wide", "40"},           {SpacingField::margin, "bogus", "24"}};
    // The result is the text to store. A word that is no preset still gives a usable number, as
    // "bogus" does with 24 for the margin.
    for (const Tap &t : taps)
        EXPECT_EQ(customSpacingFromTap(t.field, t.stored), QString(t.written)) << t.stored;
    // A value that is already a number yields nothing to write, so tapping Custom again cannot
    // overwrite the reader's own 12.5.
    EXPECT_FALSE(customSpacingFromTap(SpacingField::margin, "12.5").has_value());

    EXPECT_EQ(spacingValue(SpacingField::margin, "12.5"), 12.5);
    EXPECT_EQ(spacingValueText(SpacingField::margin, 12.5), "13 px");
    EXPECT_EQ(spacingValueText(SpacingField::paragraphSpacing, 28), "28 px");
    // Line height is shown with two decimals and no unit, unlike the two pixel fields, which round
    // to whole numbers.
    EXPECT_EQ(spacingValueText(SpacingField::lineHeight, 1.8), "1.80");
    EXPECT_EQ(spacingValue(SpacingField::margin, "80"), 64); // clamped to the slider's range
    EXPECT_EQ(spacingSpec(SpacingField::lineHeight).divisions, 28);
}

TEST(SheetRules, ReadingTabRowsFollowModeWidthAndKind)
{
    const ReaderPrefs paged = ReaderPrefs().copyWith({.scrollMode = QStringLiteral("paginated")});
    // The two-page spread starts at a width of exactly 800: 799 leaves it out, and the same call
    // with 800 below brings it in.
    const ReadingTabRows narrow = readingTabRows(paged, 799, false, true, true);
    EXPECT_TRUE(narrow.paged);
    EXPECT_FALSE(narrow.spread);
    EXPECT_TRUE(narrow.pageTurnGroup);
    EXPECT_FALSE(narrow.tapScroll);
    EXPECT_FALSE(narrow.chapterEndNote);
    EXPECT_TRUE(readingTabRows(paged, 800, false, true, true).spread);

    // Any other mode counts as continuous.
    const ReaderPrefs odd = ReaderPrefs().copyWith({.scrollMode = QStringLiteral("sideways")});
    const ReadingTabRows web = readingTabRows(odd, 1400, false, true, false);
    EXPECT_FALSE(web.pageTurnGroup);
    EXPECT_TRUE(web.infiniteScroll);
    EXPECT_TRUE(web.tapScroll);
    EXPECT_TRUE(web.chapterEndComments);
    EXPECT_TRUE(web.chapterLinks);

    // Three inputs differ from the web case at once: tap zones are off and the third and fourth
    // arguments are flipped. The rows checked here belong to that combination, not to one flag.
    const ReadingTabRows book = readingTabRows(odd.copyWith({.tapZoneMode = QStringLiteral("off")}), 1400, true,
                                               false, false);
    EXPECT_FALSE(book.tapScroll);
    EXPECT_FALSE(book.chapterEndComments);
    EXPECT_TRUE(book.chapterEndNote);
    EXPECT_FALSE(book.chapterLinks);

    // The tap scroll slider runs from 20 to 100, so stored values outside it are shown at the
    // nearer end.
    EXPECT_EQ(tapScrollSliderPosition(150), 100);
    EXPECT_EQ(tapScrollSliderPosition(5), 20);
}

// The toolbar link counts what the reader actions sheet it opens offers: only an imported book lacks comments
// and download; every web novel, one made on this device included, offers all twelve.
TEST(SheetRules, ToolbarLinkCountsAvailableActions)
{
    using A = ReaderAction;
    // Five actions are visible, yet a web novel counts 4 of them. An imported book also loses
    // comments, which leaves 3.
    const QList<ReaderAction> visible{A::bookmark, A::comments, A::tts, A::toc, A::display};
    struct Case {
        const char *key;
        bool book;
        int count;
        int offered;
        bool comments;
        bool download;
    };
    // An empty key without the book flag is treated like a web novel. The book's 10 is the full
    // twelve less comments and download.
    for (const Case c : {Case{"src:n1", false, 4, 12, true, true}, Case{"book:b1", true, 3, 10, false, false},
                         Case{"local:welcome", false, 4, 12, true, true}, Case{"", false, 4, 12, true, true}}) {
        const QList<ReaderAction> offered = availableReaderActions(QString::fromLatin1(c.key), c.book);
        EXPECT_EQ(visibleToolbarActionCount(visible, QString::fromLatin1(c.key), c.book), c.count) << c.key;
        EXPECT_EQ(offered.size(), c.offered) << c.key;
        EXPECT_EQ(offered.contains(A::comments), c.comments) << c.key;
        EXPECT_EQ(offered.contains(A::download), c.download) << c.key;
    }
}

TEST(SheetRules, RowKitArithmetic)
{
    // Labels wider than 52 shrink to fit, so 60 is scaled by 52/60, about 0.87. Narrower ones are
    // not enlarged, and a width of 0 gives 1 instead of a division by zero.
    EXPECT_DOUBLE_EQ(labelScale(60), 52.0 / 60);
    EXPECT_EQ(labelScale(52), 1);
    EXPECT_EQ(labelScale(0), 1);

    EXPECT_EQ(swatchColumns(300, 80, 8), 4);
    // Four tiles of 67.5 take 270 of the 300, which leaves 30 for three gaps of 10.
    EXPECT_DOUBLE_EQ(swatchTileWidth(300, 4), 67.5);
    EXPECT_EQ(swatchColumns(1000, 80, 8), 8);
    EXPECT_EQ(swatchColumns(360, 40, 14), 7);

    // Positions run from -1 at the first tab to 1 at the last, with 0 in the middle. A single tab
    // has no span to divide, so it sits at 0.
    EXPECT_EQ(tabThumbX(3, 0), -1);
    EXPECT_EQ(tabThumbX(3, 1), 0);
    EXPECT_EQ(tabThumbX(3, 2), 1);
    EXPECT_EQ(tabThumbX(1, 0), 0);

    // Within half a pixel of an end the edge counts as reached.
    const FadeEdges top = fadeEdges(0.4, 0, 200);
    EXPECT_FALSE(top.top);
    EXPECT_TRUE(top.bottom);
    // With equal scroll limits there is nothing to scroll to, so neither edge fades.
    const FadeEdges fits = fadeEdges(0, 0, 0);
    EXPECT_FALSE(fits.top);
    EXPECT_FALSE(fits.bottom);
    EXPECT_TRUE(fadeEdges(100, 0, 200).top);
    // 199.6 is 0.4 short of the end at 200, which counts as reached, so the bottom fade is gone.
    EXPECT_FALSE(fadeEdges(199.6, 0, 200).bottom);
}

TEST(SheetChoices, SelectionOptionsInTheirOrders)
{
    const auto picker = selectionQuickActionOptions();
    // The size check stops the test on failure, because the lines below index up to entry 14.
    ASSERT_EQ(picker.size(), 15);
    EXPECT_EQ(picker[0].action, SelectionQuickAction::off);
    EXPECT_EQ(picker[1].action, SelectionQuickAction::highlight);
    EXPECT_EQ(picker[14].action, SelectionQuickAction::termRule);
    const auto toolbar = selectionToolbarActionOptions();
    ASSERT_EQ(toolbar.size(), 12);
    EXPECT_EQ(toolbar.first().action, SelectionQuickAction::copy);
    EXPECT_EQ(toolbar.first().label, "Copy") << "the editor's chip reads as the toolbar's pill";
    // Highlight closes the toolbar list but stands second in the picker, so an index from one list
    // does not fit the other.
    EXPECT_EQ(toolbar.last().action, SelectionQuickAction::highlight);
    EXPECT_EQ(toolbar.last().icon, "brush");
}

// What the toolbar editor's trays hold for stored lists: the toolbar keeps its stored order, the other two
// follow toolbar order, an action in both lists is hidden, and highlight stands in no tray.
TEST(SheetChoices, ToolbarEditorTrays)
{
    using A = SelectionQuickAction;
    // Each case spreads the same eleven chips over the three trays, for example 5 + 6 + 0 for the
    // defaults and 2 + 8 + 1 for the next.
    struct Case {
        const char *name;
        QList<A> hidden, main;
        QList<A> toolbar, more, off;
    } cases[] = {
        {"defaults", {}, defaultMainSelectionActions(),
         {A::copy, A::translate, A::search, A::readFromHere, A::ttsRule},
         {A::dictionary, A::characterNote, A::ask, A::speak, A::speedRead, A::termRule}, {}},
        {"stored order kept, hidden one only off", {A::highlight, A::search}, {A::search, A::termRule, A::copy},
         {A::termRule, A::copy},
         {A::translate, A::dictionary, A::characterNote, A::ask, A::speak, A::readFromHere, A::speedRead, A::ttsRule},
         {A::search}},
        {"off tray in toolbar order", {A::termRule, A::copy}, {},
         {}, {A::translate, A::dictionary, A::characterNote, A::search, A::ask, A::speak, A::readFromHere,
              A::speedRead, A::ttsRule}, {A::copy, A::termRule}},
        {"actions without a chip and repeats dropped", {}, {A::quickTranslate, A::highlight, A::ask, A::ask, A::off},
         {A::ask}, {A::copy, A::translate, A::dictionary, A::characterNote, A::search, A::speak, A::readFromHere,
                    A::speedRead, A::ttsRule, A::termRule}, {}},
    };
    for (const Case &c : cases) {
        // An action found in neither stored list lands in more, so nothing has to be stored for an
        // action to stay reachable.
        const SelectionToolbarTrays trays = selectionToolbarTrays(c.hidden, c.main);
        EXPECT_EQ(trays.toolbar, c.toolbar) << c.name;
        EXPECT_EQ(trays.more, c.more) << c.name;
        EXPECT_EQ(trays.off, c.off) << c.name;
    }
}
