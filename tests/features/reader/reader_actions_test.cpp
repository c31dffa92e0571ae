/*
 * Pins the rules for a reader's action bar, held as an ordered list of actions. Stored JSON is
 * decoded into a repaired list, edits act on that list, and rendering keeps just the actions the
 * open title offers. Because the rendered list can be shorter than the stored one, reordering must
 * map rendered positions back to stored slots. The remaining checks cover drop slots, the chapter
 * panel's side, bar width and labels. The tests share no state and can run in any order.
 */
#include "features/reader/domain/reader_actions.h"
#include "features/reader/domain/reader_theme.h"
#include "l10n/app_localizations.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>

using A = ReaderAction;

TEST(ReaderActionList, DecodeRepairsWhatIsStored)
{
    const QList<A> defaults{A::bookmark, A::comments, A::tts, A::toc, A::display};
    // The last text is valid JSON but a string, not an array, so it gets the defaults as well.
    for (const char *text : {"", "{}", "not json", "\"tts\""})
        EXPECT_EQ(decodeVisibleReaderActions(QString::fromUtf8(text)), defaults) << text;
    EXPECT_EQ(decodeVisibleReaderActions(R"(["display","tts"])"), (QList<A>{A::display, A::tts}));
    // The repeat, the unknown name and the number are skipped. The result stops at five with
    // display included, so story and rsvp are dropped to leave it room.
    EXPECT_EQ(decodeVisibleReaderActions(R"(["tts","tts","nope",7,"bookmark","ai","search","story","rsvp"])"),
              (QList<A>{A::tts, A::bookmark, A::ai, A::search, A::display}));
    // Names match by exact case. An array with nothing usable still counts as a stored choice: it
    // yields display alone, not the defaults.
    EXPECT_EQ(decodeVisibleReaderActions(R"(["TTS"])"), (QList<A>{A::display}));
    EXPECT_EQ(encodeVisibleReaderActions(defaults), R"(["bookmark","comments","tts","toc","display"])");
}

TEST(ReaderActionList, RemoveReplaceAndCandidates)
{
    const QList<A> noDisplay{A::bookmark, A::tts};
    // Display cannot be removed, and a list lacking it comes back with it appended.
    EXPECT_EQ(removeReaderAction(noDisplay, A::display), (QList<A>{A::bookmark, A::tts, A::display}));
    EXPECT_EQ(removeReaderAction({A::bookmark, A::tts, A::display}, A::bookmark), (QList<A>{A::tts, A::display}));
    // The replacement takes the slot; one already shown, or display on either side, changes nothing.
    EXPECT_EQ(replaceReaderAction({A::bookmark, A::display, A::toc}, A::bookmark, A::ai),
              (QList<A>{A::ai, A::display, A::toc}));
    EXPECT_EQ(replaceReaderAction({A::bookmark, A::tts, A::display}, A::bookmark, A::tts),
              (QList<A>{A::bookmark, A::tts, A::display}));
    EXPECT_EQ(replaceReaderAction(noDisplay, A::display, A::ai), (QList<A>{A::bookmark, A::tts, A::display}));
    EXPECT_EQ(replaceReaderAction(noDisplay, A::tts, A::display), (QList<A>{A::bookmark, A::tts, A::display}));

    const QList<A> book{A::bookmark, A::ai, A::tts, A::toc, A::terms, A::ambience, A::search, A::story, A::rsvp,
                        A::display};
    // Candidates keep the order of the available list, minus what is already shown.
    EXPECT_EQ(readerActionSwapCandidates({A::bookmark, A::comments, A::tts, A::display}, book),
              (QList<A>{A::ai, A::toc, A::terms, A::ambience, A::search, A::story, A::rsvp}));
    // The book offers neither comments nor download, so both vanish from the bar.
    EXPECT_EQ(renderedReaderActions({A::comments, A::bookmark, A::download}, book),
              (QList<A>{A::bookmark, A::display}));
}

TEST(ReaderActionList, RenderedOrderKeepsHiddenSlots)
{
    // Comments is not rendered, so it stays at index 1 while the new order fills slots 0, 2 and 3.
    EXPECT_EQ(applyRenderedOrder({A::bookmark, A::comments, A::tts, A::display}, {A::tts, A::bookmark, A::display}),
              (QList<A>{A::tts, A::comments, A::bookmark, A::display}));
    const QList<A> stored{A::bookmark, A::comments, A::tts, A::toc, A::display};
    const QList<A> rendered{A::bookmark, A::tts, A::toc, A::display};
    // Target 99 is clamped to the last rendered place: tts, toc, display, bookmark then fill slots
    // 0, 2, 3 and 4 around comments.
    EXPECT_EQ(moveRenderedAction(stored, rendered, A::bookmark, 99),
              (QList<A>{A::tts, A::comments, A::toc, A::display, A::bookmark}));
    EXPECT_EQ(moveRenderedAction(stored, rendered, A::display, -3),
              (QList<A>{A::display, A::comments, A::bookmark, A::tts, A::toc}));
    EXPECT_EQ(moveRenderedAction(stored, rendered, A::toc, 1),
              (QList<A>{A::bookmark, A::comments, A::toc, A::tts, A::display}));
}

TEST(ReaderActionList, SlotsPanelSideAndBarWidth)
{
    // The nearest centre wins; 20 is equally far from both, and the tie goes to the lower index.
    EXPECT_EQ(slotAt({10, 30}, 20), 0);
    EXPECT_EQ(slotAt({10, 30}, 21), 1);
    EXPECT_EQ(slotAt({}, 5), 0);
    // A NaN centre is passed over but still counts as an index, so 30 remains slot 1.
    EXPECT_EQ(slotAt({std::nan(""), 30, 40}, 31), 1);
    EXPECT_EQ(slotAt({10, 30}, std::nan("")), 0);

    // The side follows where toc sits in the bar, mirrored for right-to-left: index 1 of 4 is
    // left, index 2 is right. Without toc the answer is false, even in the right-to-left row.
    const struct {
        QList<A> rendered;
        bool rtl;
        bool left;
    } sides[] = {
        {{A::bookmark, A::toc, A::tts, A::display}, false, true},
        {{A::bookmark, A::toc, A::tts, A::display}, true, false},
        {{A::bookmark, A::tts, A::toc, A::display}, false, false},
        {{A::bookmark, A::tts, A::toc, A::display}, true, true},
        {{A::bookmark, A::toc, A::display}, false, false}, // the exact middle opens on the right
        {{A::bookmark, A::toc, A::display}, true, true},
        {{A::bookmark, A::display}, false, false},
        {{}, true, false},
    };
    for (const auto &c : sides)
        EXPECT_EQ(chapterPanelOpensFromLeft(c.rendered, c.rtl), c.left) << c.rendered.size() << c.rtl;

    // At 599, or with the flag set, the bar takes the whole width; the column rule below is seen
    // from 600 without the flag.
    EXPECT_EQ(readerBarContentWidth(QStringLiteral("medium"), false, 599), 599);
    EXPECT_EQ(readerBarContentWidth(QStringLiteral("medium"), true, 1400), 1400);
    // A column narrower than 552 px (600 px with wide margins: 520) is widened; wider ones stand.
    EXPECT_EQ(ReaderTheme::textColumnWidthFor(QStringLiteral("wide"), 600), 520);
    EXPECT_EQ(readerBarContentWidth(QStringLiteral("wide"), false, 600), 552);
    EXPECT_EQ(readerBarContentWidth(QStringLiteral("narrow"), false, 1400), 800);
    EXPECT_EQ(readerBarContentWidth(QStringLiteral("wide"), false, 1400), 640);
}

TEST(ReaderActionList, LabelsComeFromTheCatalogue)
{
    const AppLocalizations &catalogue = AppLocalizations::of();
    EXPECT_EQ(readerActionLabel(A::rsvp, catalogue), QStringLiteral("Speed read"));
    EXPECT_EQ(readerActionLabel(A::tts, catalogue), QStringLiteral("Listen"));
    EXPECT_EQ(readerActionLabel(A::toc, catalogue), QStringLiteral("Chapters"));
}
