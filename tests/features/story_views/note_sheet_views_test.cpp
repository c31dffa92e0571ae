// The character note sheet as a reader meets it: opened on a name that already has a note, or on a new one,
// saved by its button, by closing after a change, or not at all for a bare name; deleted after a confirmation.
// With VELMORA_STORY_SHOTS_DIR set, screenshots at three widths in the sepia and dark looks (under xvfb-run).
#include "story_views_fixture.h"

#include "features/story/notes/character_notes_repository.h"
#include "support/wait_until.h"

#include <QFontMetricsF>

namespace {

// These tests open the character note sheet in a real window, work its fields and buttons, and
// compare what the sheet answers with what the notes repository holds. Opening waits until the
// sheet reports ready, so the fields are filled before a test touches them. A save answers with
// the note's key and a delete with an empty string, and both reach the test through lastResult.
// Closing with Escape can save as well, but the sheet doesn't wait for that, so the store is read
// only after a pause.
class NoteSheetViews : public StoryViewsFixture
{
protected:
    // The chapter is a zero-based index, and the default 4 is where a new note gets stored. Null
    // means that the window, the sheet or its loading didn't come in time.
    QQuickWindow *openSheet(int width, const QString &name, int chapter = 4)
    {
        QQuickWindow *window = showWindow(width);
        if (!window)
            return nullptr;
        QMetaObject::invokeMethod(window, "openNote", Q_ARG(QVariant, QString::fromLatin1(kNovel)), Q_ARG(QVariant, name),
                                  Q_ARG(QVariant, chapter));
        QQuickItem *sheet = waitForShownItem(window, "characterNoteSheet");
        if (!sheet || !waitUntil([sheet] { return sheet->property("ready").toBool(); }))
            return nullptr;
        return window;
    }
    // Reads the store afresh on each call and not the sheet, so it shows what was really kept.
    QList<CharacterNote> notes() { return runTask(CharacterNotesRepository().all(kNovel)); }
    // Sets the property instead of pressing keys, which replaces the whole text in one step. It
    // returns void because ASSERT_TRUE needs that; a missing field ends this helper, while the
    // calling test runs on.
    static void type(QQuickItem *field, const QString &text)
    {
        ASSERT_TRUE(field);
        field->setProperty("text", text);
    }
    void closeByEscape(QQuickWindow *window)
    {
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !findItemByName(sceneRootOf(window), "characterNoteSheet"); })) << "the sheet stayed";
        QTest::qWait(200); // the save on closing is not waited for by the sheet
    }
};

} // namespace

TEST_F(NoteSheetViews, ANameWithANoteEditsItAndTheSaveButtonAnswersItsKey)
{
    CharacterNote mara;
    mara.name = "Mara";
    mara.note = "Runs the docks.";
    // Zero-based: index 2 is the chapter shown as "Noted in ch. 3" below.
    mara.chapterIdx = 2;
    runTask(CharacterNotesRepository().save(kNovel, mara, std::nullopt));

    QQuickWindow *window = openSheet(800, QString::fromUtf16(u"Mara\u2019s,"));
    ASSERT_TRUE(window);
    QQuickItem *name = waitForShownItem(window, "characterNoteName");
    ASSERT_TRUE(waitUntil([&] { return name->property("text").toString() == "Mara"; }));
    EXPECT_EQ(findItemByName(sceneRootOf(window), "characterNoteText")->property("text").toString(), "Runs the docks.");
    EXPECT_TRUE(findItemByName(sceneRootOf(window), "characterNoteDelete")->isVisible());
    QQuickItem *notedIn = waitForShownItem(window, "characterNoteNotedIn");
    ASSERT_TRUE(notedIn);
    EXPECT_EQ(notedIn->property("text").toString(), "Noted in ch. 3");
    EXPECT_DOUBLE_EQ(textSizeOf(notedIn), 11.5);

    // A rename keeps the first chapter; the sheet answers the new key.
    type(name, "Mara Venn");
    // The aliases are one field divided at commas, with the blanks trimmed: "the Fox, Mara" is
    // stored as two.
    type(findItemByName(sceneRootOf(window), "characterNoteAliases"), "the Fox, Mara");
    click(findItemByName(sceneRootOf(window), "characterNoteKind_place"));
    click(findItemByName(sceneRootOf(window), "characterNoteSave"));
    // The key is the name in lower case. It stands for the new name, so a caller still holding
    // "mara" has to take over the answer.
    ASSERT_TRUE(waitUntil([&] { return lastResult(window) == QVariant("mara venn"); })) << lastResult(window).toString().toStdString();
    const QList<CharacterNote> stored = notes();
    // One note and not two: the rename replaces the entry stored under the old key.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].name, "Mara Venn");
    EXPECT_EQ(stored[0].aliases, QStringList({"the Fox", "Mara"}));
    EXPECT_EQ(stored[0].kind, "place");
    // The sheet was opened at index 4, yet the note keeps the 2 it was first written with.
    EXPECT_EQ(stored[0].chapterIdx, 2);
}

TEST_F(NoteSheetViews, TheNoteAndItsHintAreSpacedAtALineAndAHalf)
{
    QQuickWindow *window = openSheet(800, "Ilse");
    ASSERT_TRUE(window);
    QQuickItem *field = waitForShownItem(window, "characterNoteText");
    ASSERT_TRUE(field);
    // Measured from the field's own font, so the expected distance follows the font in use: a
    // height of 20 would call for 30 between the lines.
    const QFontMetricsF metrics(field->property("font").value<QFont>());
    // Each paragraph typed, and each wrapped line, stands a line and a half below the one before it.
    type(field, "Keeps the lighthouse.\nOwes the Fox a favour.");
    QRectF first, second;
    QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0));
    // "Keeps the lighthouse." has 21 characters and the line break stands at position 21, so 22 is
    // the first position of the second paragraph.
    QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, second), Q_ARG(int, 22));
    EXPECT_NEAR(second.y() - first.y(), 1.5 * metrics.height(), 0.75);
    // The hint belongs to an empty note, so the text is cleared before the hint is measured.
    type(field, "");
    QQuickItem *hint = findItemByName(sceneRootOf(window), "characterNoteHint");
    ASSERT_TRUE(hint);
    EXPECT_DOUBLE_EQ(hint->property("lineHeight").toDouble(), 1.5);
    // The mode gives the 1.5 its meaning: proportional multiplies the line's height, while a fixed
    // height would take it as pixels.
    EXPECT_EQ(hint->property("lineHeightMode").toInt(), 0); // proportional
}

// A note longer than the field's ten lines scrolls inside it with the caret in view; the capped field drew its
// later lines over what stands below it.
TEST_F(NoteSheetViews, ALongNoteScrollsInsideItsField)
{
    QQuickWindow *window = openSheet(800, "Ilse");
    ASSERT_TRUE(window);
    QQuickItem *field = waitForShownItem(window, "characterNoteText");
    ASSERT_TRUE(field);
    QStringList lines;
    for (int i = 1; i <= 16; ++i)
        lines << QStringLiteral("line %1").arg(i);
    type(field, lines.join('\n'));
    // What the field takes of the sheet's column.
    QQuickItem *box = field;
    // Climbs from the text to the item that stands directly in the column. That item's height is
    // what the sheet lays out; the text inside it may be taller.
    while (box->parentItem() && !box->parentItem()->inherits("QQuickColumnLayout"))
        box = box->parentItem();
    // The limit is 284 with half a pixel to spare, well short of what sixteen lines at 26 each
    // would need, 416.
    EXPECT_LE(box->height(), 10 * 26 + 24 + 0.5);
    field->setProperty("cursorPosition", field->property("length"));
    // The caret and the box are both mapped to the scene, since their own coordinates differ once
    // the text has scrolled. The scroll may follow the cursor late, hence the wait.
    EXPECT_TRUE(waitUntil([&] {
        const QRectF caret = field->mapRectToScene(field->property("cursorRectangle").toRectF());
        return box->mapRectToScene(QRectF(0, 0, box->width(), box->height())).contains(caret);
    }));
}

TEST_F(NoteSheetViews, ClosingStoresAChangedNoteButNotABareName)
{
    QQuickWindow *window = openSheet(800, "  Ilse. ");
    ASSERT_TRUE(window);
    QQuickItem *name = waitForShownItem(window, "characterNoteName");
    EXPECT_TRUE(waitUntil([&] { return name->property("text").toString() == "Ilse"; }));
    // With the name already given, the focus goes straight to the note's text.
    ASSERT_TRUE(waitUntil([&] { return findItemByName(sceneRootOf(window), "characterNoteText")->hasActiveFocus(); }));
    EXPECT_FALSE(findItemByName(sceneRootOf(window), "characterNoteDelete")->isVisible());
    // The hint of an empty note wraps onto more than one line, never more than three, and is cut nowhere.
    QQuickItem *hint = findItemByName(sceneRootOf(window), "characterNoteHint");
    ASSERT_TRUE(hint);
    EXPECT_TRUE(shownOnScreen(hint));
    EXPECT_EQ(hint->property("text").toString(), QString::fromUtf16(u"A few words to remember them by: who they are, whose side they\u2019re on, what they want."));
    EXPECT_GE(hint->property("lineCount").toInt(), 2);
    EXPECT_LE(hint->property("lineCount").toInt(), 3);
    EXPECT_FALSE(hint->property("truncated").toBool());
    type(findItemByName(sceneRootOf(window), "characterNoteText"), "x");
    EXPECT_FALSE(hint->isVisible());
    // Typing and clearing leaves the note as it was opened, so closing finds only a bare name and
    // stores nothing.
    type(findItemByName(sceneRootOf(window), "characterNoteText"), "");
    closeByEscape(window);
    EXPECT_TRUE(notes().isEmpty());

    window = openSheet(800, "Ilse");
    ASSERT_TRUE(window);
    // An alias alone counts as a change, though the note's text stays empty.
    type(findItemByName(sceneRootOf(window), "characterNoteAliases"), "the captain");
    closeByEscape(window);
    ASSERT_TRUE(waitUntil([&] { return notes().size() == 1; }));
    EXPECT_EQ(notes()[0].aliases, QStringList({"the captain"}));
    // The new note takes the chapter the sheet was opened at, the default of openSheet.
    EXPECT_EQ(notes()[0].chapterIdx, 4);

    // The save button needs a name: punctuation alone is none.
    window = openSheet(800, "ilse");
    ASSERT_TRUE(window);
    QQuickItem *save = findItemByName(sceneRootOf(window), "characterNoteSave");
    type(findItemByName(sceneRootOf(window), "characterNoteName"), " ..: ");
    EXPECT_FALSE(save->isEnabled()); // punctuation only is no name
    // The button follows the field as it changes: a real name enables it again without the sheet
    // being reopened.
    type(findItemByName(sceneRootOf(window), "characterNoteName"), "Ilse");
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(NoteSheetViews, DeletingAsksFirst)
{
    CharacterNote vell;
    vell.name = "Vell";
    runTask(CharacterNotesRepository().save(kNovel, vell, std::nullopt));
    // Opened in lower case, the name still finds the note stored as "Vell".
    QQuickWindow *window = openSheet(800, "vell");
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return findItemByName(sceneRootOf(window), "characterNoteDelete")->isVisible(); }));
    EXPECT_EQ(shownGlyphOf(findItemByName(sceneRootOf(window), "characterNoteDelete")), "delete");
    QTest::qWait(300);
    click(findItemByName(sceneRootOf(window), "characterNoteDelete"));
    // The dialog is a QObject and not an item of the scene, so it is looked up among the sheet's
    // children by object name.
    QObject *dialog = findItemByName(sceneRootOf(window), "characterNoteSheet")->findChild<QObject *>("characterNoteDeleteDialog");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->property("visible").toBool(); }));
    QMetaObject::invokeMethod(dialog, "reject");
    QTest::qWait(100);
    // Nothing should happen here, so there is no event to wait for. The pause gives an unwanted
    // delete time to reach the store before the notes are counted.
    settleUntil([&] { return notes().size() == 1; });
    EXPECT_EQ(notes().size(), 1);
    EXPECT_TRUE(findItemByName(sceneRootOf(window), "characterNoteSheet"));
    click(findItemByName(sceneRootOf(window), "characterNoteDelete"));
    ASSERT_TRUE(waitUntil([&] { return dialog->property("visible").toBool(); }));
    QMetaObject::invokeMethod(dialog, "accept");
    // The empty string is a result of its own: a QVariant that was never set doesn't equal it, so
    // the wait can't end before the delete has answered.
    ASSERT_TRUE(waitUntil([&] { return lastResult(window) == QVariant(QString("")); }));
    EXPECT_TRUE(notes().isEmpty());
}

// A save or a delete that fails leaves the sheet open with its buttons working: the next press tries again.
TEST_F(NoteSheetViews, AFailedSaveOrDeleteCanBeTriedAgain)
{
    // Runs one statement on the app's own database. The lambda keeps only the pointer, which holds
    // because the callers pass string literals.
    const auto exec = [](const char *sql) {
        runTask(DatabaseService::instance().db().run([sql](SqlConnection &c) { c.execute(QString::fromLatin1(sql)); }));
    };
    // The trigger aborts each insert while reads go on working, so the save fails in the store and
    // notes() can still be asked.
    exec("CREATE TRIGGER refuse_note_writes BEFORE INSERT ON character_notes BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    QQuickWindow *window = openSheet(800, "Orrin");
    ASSERT_TRUE(window);
    type(findItemByName(sceneRootOf(window), "characterNoteText"), "Keeps the lighthouse.");
    click(findItemByName(sceneRootOf(window), "characterNoteSave"));
    // A failed save gives the test no result to wait for, so a fixed pause lets it finish first.
    QTest::qWait(300);
    EXPECT_TRUE(findItemByName(sceneRootOf(window), "characterNoteSheet")) << "the sheet stays open on a failure";
    EXPECT_TRUE(notes().isEmpty());
    exec("DROP TRIGGER refuse_note_writes");
    // The sheet was neither reopened nor filled in again: the second press saves what the first
    // one couldn't.
    click(findItemByName(sceneRootOf(window), "characterNoteSave"));
    ASSERT_TRUE(waitUntil([&] { return lastResult(window) == QVariant("orrin"); })) << lastResult(window).toString().toStdString();
    ASSERT_EQ(notes().size(), 1);

    // Only deletes are refused this time, so the note saved above is still there to be opened.
    exec("CREATE TRIGGER refuse_note_deletes BEFORE DELETE ON character_notes BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    window = openSheet(800, "orrin");
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return findItemByName(sceneRootOf(window), "characterNoteDelete")->isVisible(); }));
    QObject *dialog = findItemByName(sceneRootOf(window), "characterNoteSheet")->findChild<QObject *>("characterNoteDeleteDialog");
    ASSERT_TRUE(dialog);
    // The first pass meets the trigger and has to leave both sheet and note in place. It then
    // drops the trigger, so the second pass goes through the same dialog and succeeds.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QTest::qWait(300);
        click(findItemByName(sceneRootOf(window), "characterNoteDelete"));
        ASSERT_TRUE(waitUntil([&] { return dialog->property("visible").toBool(); }));
        QMetaObject::invokeMethod(dialog, "accept");
        if (attempt == 0) {
            QTest::qWait(300);
            EXPECT_TRUE(findItemByName(sceneRootOf(window), "characterNoteSheet"));
            EXPECT_EQ(notes().size(), 1);
            exec("DROP TRIGGER refuse_note_deletes");
        }
    }
    ASSERT_TRUE(waitUntil([&] { return lastResult(window) == QVariant(QString("")); }));
    EXPECT_TRUE(notes().isEmpty());
}

// The kinds are reached from the keyboard as the fields are: Tab from the aliases walks the chips, and Space,
// Return or Enter picks the focused one; the pick is what the save stores.
TEST_F(NoteSheetViews, TheKindChipsAreReachedByTabAndPickedByKeys)
{
    QQuickWindow *window = openSheet(420, "Ilse");
    ASSERT_TRUE(window);
    QQuickItem *root = sceneRootOf(window);
    // A click puts the focus on the aliases, the fixed point from which the Tabs are counted.
    click(findItemByName(root, "characterNoteAliases"));
    ASSERT_TRUE(waitUntil([&] { return findItemByName(root, "characterNoteAliases")->hasActiveFocus(); }));
    // Tabs are counted from the chip before: two from the aliases pass the first chip and reach
    // "place", one more is "org", and two more pass another chip to reach "other". The chips
    // passed over get the focus without being picked.
    struct Step { int tabs; Qt::Key key; const char *chip; } steps[] = {
        {2, Qt::Key_Space, "place"}, {1, Qt::Key_Return, "org"}, {2, Qt::Key_Enter, "other"}};
    for (const Step &step : steps) {
        for (int i = 0; i < step.tabs; ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *chip = findItemByName(root, QStringLiteral("characterNoteKind_") + QLatin1String(step.chip));
        ASSERT_TRUE(chip);
        // The focus is checked before the key is pressed, so a wrong Tab order shows up as such
        // and not as a pick that failed.
        EXPECT_TRUE(chip->hasActiveFocus()) << step.chip;
        QTest::keyClick(window, step.key);
        EXPECT_TRUE(waitUntil([&] { return chip->property("selected").toBool(); })) << step.chip;
    }
    click(findItemByName(root, "characterNoteSave"));
    ASSERT_TRUE(waitUntil([&] { return lastResult(window) == QVariant("ilse"); }));
    const QList<CharacterNote> stored = notes();
    ASSERT_EQ(stored.size(), 1);
    // The last of the three picks is stored; each new one replaces the one before.
    EXPECT_EQ(stored[0].kind, "other");
}

TEST_F(NoteSheetViews, Screenshots)
{
    if (!qEnvironmentVariableIsSet("VELMORA_STORY_SHOTS_DIR"))
        GTEST_SKIP() << "VELMORA_STORY_SHOTS_DIR not set";
    CharacterNote mara;
    mara.name = "Mara Venn";
    mara.aliases = {"the Fox", "Red Hand"};
    mara.note = "Runs the docks for the Tide Guild. Owes Ilse a favour; does not trust the captain.";
    mara.chapterIdx = 2;
    runTask(CharacterNotesRepository().save(kNovel, mara, std::nullopt));
    forEachLook([&](const char *look) {
        for (int width : {420, 800, 1400}) {
            QQuickWindow *window = openSheet(width, "Mara Venn");
            ASSERT_TRUE(window);
            // The fields have to hold the stored note before the shot, or the picture could show
            // an empty sheet.
            EXPECT_TRUE(waitUntil([&] { return !findItemByName(sceneRootOf(window), "characterNoteText")->property("text").toString().isEmpty(); }));
            saveShot(window, "note", look);
            window->close();
        }
    });
}
