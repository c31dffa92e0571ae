// The People & places pane and the profile sheet as a reader meets them: chips of the groups present, the two
// orders, an entry opened by an alias, a profile written quietly once and kept, an update offered only past
// 30 chapters, a failure shown with the button back, the note followed live.
#include "story_views_fixture.h"

#include "core/database/tables/generated/story_codex_profiles_table.h"
#include "features/story/codex/presentation/codex_models.h"
#include "core/storage/character_portrait_storage.h"
#include "features/story/codex/story_codex_repository.h"
#include "features/story/notes/character_notes_repository.h"
#include "support/kept_place.h"
#include "support/wait_until.h"

namespace {

// These tests open the People & places pane and the profile sheet over it, on a novel seeded with
// four chapter digests, and read their models beside what is drawn. The entries come from the
// digests joined with the reader's notes. Opening an entry shows the stored profile or has the
// scripted AI write one. The fixture's prompts list shows whether a request was made, while reply
// and failWith decide how it ends. Each opened sheet has a model of its own, so the profile
// pointer has to be fetched again after the sheet is reopened.
class PeopleViews : public StoryViewsFixture
{
protected:
    // The digests are the same four whatever the index; chapterIdx moves only the reader. Mara
    // Venn is named in digests 0, 1 and 3, Ilse in 1, 2 and 3, and Salt Key in 0 alone.
    void seed(int chapterIdx)
    {
        useProvider(QStringLiteral("ondrel"));
        seedNovel(chapterIdx,
                  {digest("s1", {entity("Mara Venn", "character", {"the Fox"}, "a dock boss"), entity("Salt Key", "item")}),
                   digest("s2", {entity("Mara Venn"), entity("Ilse", "character", {}, "the captain")}),
                   digest("s3", {entity("Ilse")}), digest("s4", {entity("Mara Venn"), entity("Ilse")})});
    }
    // With a name given, the pane opens that entry's profile by itself; without one it stays on
    // the list. The wait covers the list only, so the model may still be loading.
    QQuickWindow *openPeople(int width, const QString &name = {})
    {
        QQuickWindow *window = showWindow(width);
        if (!window)
            return nullptr;
        QMetaObject::invokeMethod(window, "openPeople", Q_ARG(QVariant, QString::fromLatin1(kNovel)), Q_ARG(QVariant, name));
        return waitForShownItem(window, "codexList") ? window : nullptr;
    }
    static PeoplePlacesModel *people(QQuickWindow *window)
    {
        QQuickItem *view = findItemByName(sceneRootOf(window), "peoplePlacesView");
        return view ? view->findChild<PeoplePlacesModel *>() : nullptr;
    }
    // Unlike people(), this waits, because the sheet appears some time after it was asked for. The
    // result is null if it never does.
    static CodexProfileModel *profile(QQuickWindow *window)
    {
        QQuickItem *sheet = waitForShownItem(window, "codexProfileSheet");
        return sheet ? sheet->findChild<CodexProfileModel *>() : nullptr;
    }
    // Keeps the order of the entries, so comparing the result checks the sorting as well as the
    // contents.
    static QStringList keys(const QVariantList &entries)
    {
        QStringList out;
        for (const QVariant &e : entries)
            out.append(e.toMap().value("key").toString());
        return out;
    }
    // Reads the table directly, with no filter by novel or language, so a row stored twice or
    // under another key would show in the count.
    QList<StoryCodexProfileLocal> storedProfiles()
    {
        return runTask(DatabaseService::instance().db().run([](SqlConnection &c) {
            return c.selectRows(StoryCodexProfilesTable(), "SELECT * FROM story_codex_profiles");
        }));
    }
};

} // namespace

TEST(CodexPortraits, OnlyABareFileNameInsideTheStore)
{
    TempDataDir data;
    // The store's root is moved into a temporary folder. No portrait is written there, so the path
    // below is made from the name alone.
    CharacterPortraitStorage::setRootForTests(data.filePath("portraits"));
    EXPECT_TRUE(codexPortraitFile(QString("mara_1.png")).endsWith("/portraits/mara_1.png"));
    // Neither a step upwards, an absolute path nor a separator of either kind is taken, and an
    // empty name gives no path. The answer is an empty string, the same as for a missing name.
    for (const char *bad : {"../secret.png", "/etc/passwd", "a/b.png", "a\\b.png", "..", ""})
        EXPECT_EQ(codexPortraitFile(QString(bad)), "") << bad;
    EXPECT_EQ(codexPortraitFile(std::nullopt), "");
}

TEST_F(PeopleViews, GroupsOrdersAndNotes)
{
    seed(4);
    QQuickWindow *window = openPeople(800);
    ASSERT_TRUE(window);
    PeoplePlacesModel *m = people(window);
    ASSERT_TRUE(waitUntil([&] { return m->loaded(); }));
    // A group is listed only when it has an entry. Salt Key is an item and falls under "other",
    // and with no place met yet "places" is missing.
    EXPECT_EQ(m->groups(), QStringList({"people", "other"}));
    EXPECT_TRUE(waitForShownItem(window, "codexChip_all"));
    EXPECT_TRUE(waitForShownItem(window, "codexChip_other"));
    // Recent: Mara and Ilse last seen in chapter 4; Mara has more mentions.
    EXPECT_EQ(keys(m->entries()), QStringList({"mara venn", "ilse", "salt key"}));
    // The bar's buttons draw their glyphs from the icon font.
    EXPECT_EQ(shownGlyphOf(waitForShownItem(window, "codexSort")), "swap_vert");
    EXPECT_EQ(shownGlyphOf(waitForShownItem(window, "codexAddNote")), "edit_note");
    click(waitForShownItem(window, "codexChip_people"));
    // The filter drops Salt Key and leaves the order of the others as it was.
    EXPECT_EQ(keys(m->entries()), QStringList({"mara venn", "ilse"}));
    click(waitForShownItem(window, "codexSort"));
    EXPECT_TRUE(m->sortFrequent());
    EXPECT_EQ(keys(m->entries()), QStringList({"mara venn", "ilse"})); // the filter stays
    const QVariantMap mara = m->entries()[0].toMap();
    // Both ends are zero-based digest indexes: first seen at 0 and last at 3, which is chapter 4.
    EXPECT_EQ(mara.value("firstSeen"), 0);
    EXPECT_EQ(mara.value("lastSeen"), 3);

    // A note of its own becomes an entry; one on Ilse replaces her description as the subtitle.
    CharacterNote ash;
    ash.name = "Ash";
    ash.kind = "place";
    ash.chapterIdx = 3;
    runTask(CharacterNotesRepository().save(kNovel, ash, std::nullopt));
    CharacterNote ilse;
    ilse.name = "Ilse";
    ilse.note = "Not to be trusted.";
    runTask(CharacterNotesRepository().save(kNovel, ilse, std::nullopt));
    // The test doesn't reload anything: the model follows the notes by itself, and the new group
    // shows that Ash has arrived.
    ASSERT_TRUE(waitUntil([&] { return m->groups().contains("places"); }));
    // An empty filter means all groups. Without this the people filter would still hide Ash, who
    // is a place.
    m->setFilter(QString());
    m->setSortFrequent(false);
    // Taken once, so the positions found by key and the rows read from them belong to the same
    // list.
    const QVariantList all = m->entries();
    // Three entries from the digests and Ash make four. Ilse's note joins the entry she already
    // has.
    ASSERT_EQ(keys(all).size(), 4);
    const QVariantMap ashRow = all[keys(all).indexOf("ash")].toMap();
    EXPECT_EQ(ashRow.value("firstSeen"), -1); // no range line
    const QVariantMap ilseRow = all[keys(all).indexOf("ilse")].toMap();
    EXPECT_EQ(ilseRow.value("subtitle"), "Not to be trusted.");
    EXPECT_TRUE(ilseRow.value("hasNote").toBool());
}

TEST_F(PeopleViews, AProfileIsWrittenQuietlyOnceAndKept)
{
    seed(4);
    // The blanks around the reply are there to be trimmed before the text is shown and stored.
    reply = "  Mara Venn runs the docks.  ";
    // The alias is matched without regard to case or outer blanks: " the fox " finds "the Fox",
    // and so Mara Venn.
    QQuickWindow *window = openPeople(800, " the fox ");
    ASSERT_TRUE(window);
    // The alias opens Mara's profile by itself, and a profile is written without asking.
    CodexProfileModel *p = profile(window);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->entryMap().value("name"), "Mara Venn");
    ASSERT_TRUE(waitUntil([&] { return p->profileText() == "Mara Venn runs the docks."; })) << p->profileText().toStdString();
    ASSERT_EQ(prompts.size(), 1);
    // The prompt goes by the entry's full name and gives the alias beside it, not the words the
    // reader opened it with.
    EXPECT_TRUE(prompts[0].contains("profile of Mara Venn (also called the Fox)"));
    const QList<StoryCodexProfileLocal> rows = storedProfiles();
    ASSERT_EQ(rows.size(), 1);
    // The profile counts as written through the reader's index 4, although the last digest stands
    // at 3. Its age is later measured from this number.
    EXPECT_EQ(rows[0].throughIdx, 4);
    EXPECT_EQ(rows[0].nameKey, "mara venn");
    EXPECT_FALSE(p->offerWrite());
    // Ordered by shared digests: Ilse stands beside Mara in 1 and 3, Salt Key only in 0.
    EXPECT_EQ(p->oftenWith(), QStringList({"Ilse", "Salt Key"}));
    // The half-pixel sizes are drawn as given: the aliases and the "as of" pill on the sheet, the chapter range
    // of the rows behind it.
    QQuickItem *sheet = findItemByName(sceneRootOf(window), "codexProfileSheet");
    // The names are looked for within the sheet, while the range below is looked for in the whole
    // scene because it belongs to the list.
    for (const auto &[name, size] : {std::pair{"codexAliases", 12.5}, std::pair{"codexAsOf", 11.5}}) {
        const QQuickItem *text = findItemByName(sheet, name);
        ASSERT_TRUE(text) << name;
        EXPECT_DOUBLE_EQ(textSizeOf(text), size) << name;
    }
    const QQuickItem *range = findItemByName(sceneRootOf(window), "codexRange");
    ASSERT_TRUE(range);
    EXPECT_DOUBLE_EQ(textSizeOf(range), 11.5);

    // Every scene closes the sheet and searches the name.
    click(waitForShownItem(window, "codexEveryScene"));
    ASSERT_TRUE(waitUntil([&] { return window->property("lastSearch").toString() == "Mara Venn"; }));
    EXPECT_FALSE(findItemByName(sceneRootOf(window), "codexProfileSheet"));

    // Opened again: the stored profile, no new request.
    QMetaObject::invokeMethod(findItemByName(sceneRootOf(window), "peoplePlacesView"), "open", Q_ARG(QVariant, QString("mara venn")));
    // The first sheet was closed and its model went with it, so the pointer is taken anew from the
    // sheet now open.
    p = profile(window);
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitUntil([&] { return p->profileText() == "Mara Venn runs the docks."; }));
    // A second request would be the failure here, so time is given for one to turn up before the
    // prompts are counted.
    QTest::qWait(100);
    settleUntil([&] { return prompts.size() == 1; });
    EXPECT_EQ(prompts.size(), 1);
}

TEST_F(PeopleViews, UpdatesPastThirtyChaptersFailuresAndNoteOnlyEntries)
{
    // Far past the four digests: the reader is at index 41, chapter 42, so a stored profile can
    // fall a long way behind.
    seed(41);
    // Stored by hand through 10 and 11, the two profiles land on either side of the limit, one
    // chapter apart. Having a text already, neither is written anew when it is opened.
    runTask(StoryCodexRepository().put(kNovel, "en", "ilse", "Ilse is the captain.", 10));
    runTask(StoryCodexRepository().put(kNovel, "en", "salt key", "A key.", 11));
    CharacterNote vell;
    vell.name = "Vell";
    vell.note = "Met at the gate.";
    runTask(CharacterNotesRepository().save(kNovel, vell, std::nullopt));
    QQuickWindow *window = openPeople(800);
    ASSERT_TRUE(window);
    PeoplePlacesModel *m = people(window);
    ASSERT_TRUE(waitUntil([&] { return m->loaded() && keys(m->entries()).contains("vell"); }));

    QQuickItem *view = findItemByName(sceneRootOf(window), "peoplePlacesView");
    QMetaObject::invokeMethod(view, "open", Q_ARG(QVariant, QString("ilse")));
    CodexProfileModel *p = profile(window);
    ASSERT_TRUE(waitUntil([&] { return p->profileText() == "Ilse is the captain."; }));
    EXPECT_TRUE(p->stale()); // 31 chapters behind
    QQuickItem *write = waitForShownItem(window, "codexWrite");
    ASSERT_TRUE(write);
    // The button names the reader's chapter counted from one: index 41 gives 42.
    EXPECT_EQ(write->property("text").toString(), "Update to ch. 42");

    failWith = AiErrorKind::rateLimited;
    click(write);
    // The error and the end of the writing are both awaited, since the button is offered again
    // only when nothing is being written.
    ASSERT_TRUE(waitUntil([&] { return !p->errorText().isEmpty() && !p->writing(); }));
    EXPECT_EQ(p->profileText(), "Ilse is the captain."); // what was shown stays
    EXPECT_DOUBLE_EQ(textSizeOf(waitForShownItem(window, "codexProfileError")), 12.5);
    EXPECT_TRUE(p->offerWrite());
    // The failure is lifted before the second press, and the new text differs from the stored one
    // so that the replacement can be seen.
    failWith.reset();
    reply = "Ilse holds the gate.";
    click(waitForShownItem(window, "codexWrite"));
    ASSERT_TRUE(waitUntil([&] { return p->profileText() == "Ilse holds the gate."; }));
    EXPECT_EQ(p->errorText(), "");
    EXPECT_FALSE(p->offerWrite());
    // The sheet has to be gone before the next entry is opened, or profile() could find the old
    // one and return its model.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !findItemByName(sceneRootOf(window), "codexProfileSheet"); }));

    // Salt Key's profile through 11 is 30 behind at 41: not stale.
    QMetaObject::invokeMethod(view, "open", Q_ARG(QVariant, QString("salt key")));
    p = profile(window);
    ASSERT_TRUE(waitUntil([&] { return p->profileText() == "A key."; }));
    EXPECT_FALSE(p->offerWrite());
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !findItemByName(sceneRootOf(window), "codexProfileSheet"); }));

    // An entry made only from a note is not written about by itself.
    const int asked = int(prompts.size());
    QMetaObject::invokeMethod(view, "open", Q_ARG(QVariant, QString("vell")));
    p = profile(window);
    QTest::qWait(200);
    settleUntil([&] { return prompts.size() == asked; });
    EXPECT_EQ(prompts.size(), asked);
    EXPECT_EQ(p->profileText(), "");
    // The profile is left to the reader's choice: the button is there, with words for a first
    // profile and not for an update.
    EXPECT_TRUE(p->offerWrite());
    EXPECT_EQ(waitForShownItem(window, "codexWrite")->property("text").toString(), "Ask Ondrel for a profile");
    EXPECT_EQ(waitForShownItem(window, "codexNoteText")->property("text").toString(), "Met at the gate.");
    EXPECT_DOUBLE_EQ(textSizeOf(findItemByName(sceneRootOf(window), "codexNoteText")), 16.5);
    // The sheet's avatar has radius 42: its initial stands at 0.85 of it.
    EXPECT_NEAR(textSizeOf(findItemByName(findItemByName(sceneRootOf(window), "codexProfileSheet"), "codexInitial")),
                42 * 0.85, 1e-9);
    // The note deleted elsewhere: the card goes and "Add a note" comes back.
    runTask(CharacterNotesRepository().remove(kNovel, "vell"));
    // The sheet stays open while the note is removed through the repository, so the change can
    // reach it only by its own watch on the notes.
    ASSERT_TRUE(waitUntil([&] { return p->liveNoteMap().isEmpty(); }));
    EXPECT_EQ(waitForShownItem(window, "codexNoteAdd")->property("text").toString(), "Add a note");
    EXPECT_EQ(shownGlyphOf(waitForShownItem(window, "codexNoteAdd")), "edit_note");
}

TEST_F(PeopleViews, Screenshots)
{
    if (!qEnvironmentVariableIsSet("VELMORA_STORY_SHOTS_DIR"))
        GTEST_SKIP() << "VELMORA_STORY_SHOTS_DIR not set";
    seed(4);
    // With a profile stored through the reader's own index, the sheet has its text at once, with
    // no request and no offer to update.
    runTask(StoryCodexRepository().put(kNovel, "en", "mara venn",
                                       "Mara Venn runs the docks of the lower city for the Tide Guild. She took the Salt "
                                       "Key from the harbour master and keeps it close. As of now she trusts Ilse, and "
                                       "no one else.", 4));
    CharacterNote mara;
    mara.name = "Mara Venn";
    mara.note = "Owes Ilse a favour.";
    runTask(CharacterNotesRepository().save(kNovel, mara, std::nullopt));
    forEachLook([&](const char *look) {
        for (int width : {420, 800, 1400}) {
            QQuickWindow *window = openPeople(width);
            ASSERT_TRUE(window);
            PeoplePlacesModel *m = people(window);
            EXPECT_TRUE(waitUntil([&] { return m->loaded(); }));
            saveShot(window, "people", look);
            QMetaObject::invokeMethod(findItemByName(sceneRootOf(window), "peoplePlacesView"), "open",
                                      Q_ARG(QVariant, QString("mara venn")));
            CodexProfileModel *p = profile(window);
            // The profile and the note are loaded separately, so the shot waits for both. The null
            // check comes first because the sheet may not have appeared.
            EXPECT_TRUE(waitUntil([&] { return p && !p->profileText().isEmpty() && !p->liveNoteMap().isEmpty(); }));
            saveShot(window, "profile", look);
            window->close();
        }
    });
}

// The codex is rebuilt whenever the reader's notes change: a reader scrolled down it stays where they were when a
// note is written, and another group starts at the top.
TEST_F(PeopleViews, AScrolledCodexKeepsItsPlaceWhenANoteIsWritten)
{
    seed(4);
    // Thirty notes, 10 to 39, with no digest behind them. Together with the three seeded entries
    // they make the 33 awaited below and a list long enough to scroll.
    for (int i = 10; i < 40; ++i) {
        CharacterNote note;
        note.name = QStringLiteral("Person %1").arg(i);
        note.kind = "character";
        note.chapterIdx = 3;
        runTask(CharacterNotesRepository().save(kNovel, note, std::nullopt));
    }
    QQuickWindow *window = openPeople(800);
    ASSERT_TRUE(window);
    PeoplePlacesModel *m = people(window);
    QQuickItem *list = waitForShownItem(window, "codexList");
    ASSERT_TRUE(m && list && waitUntil([&] { return m->loaded() && m->entries().size() >= 33; }));
    ASSERT_TRUE(scrollListDown(list, 300));
    // A copy of the list's content to compare with. A note on Ilse changes her row but not the
    // number of rows, so a count wouldn't show the rebuild.
    const QVariantList before = list->property("model").toList();
    CharacterNote ilse;
    ilse.name = "Ilse";
    ilse.note = "Not to be trusted.";
    runTask(CharacterNotesRepository().save(kNovel, ilse, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return list->property("model").toList() != before; }));
    // The place may be restored a little after the new content is set, so the list is given time
    // to settle before it is measured.
    settleAtPlace(list, 300);
    EXPECT_NEAR(listPlace(list), 300, 1);

    click(waitForShownItem(window, "codexChip_people"));
    ASSERT_TRUE(waitUntil([&] { return m->filter() == QStringLiteral("people"); }));
    // Gives a late return to the old place time to happen, so that the list isn't measured at the
    // top only by chance.
    QTest::qWait(100);
    EXPECT_NEAR(listPlace(list), 0, 1) << "another group is read from its top";
}
