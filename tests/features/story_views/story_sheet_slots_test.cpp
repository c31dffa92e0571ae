// The story sheet's Ask and People & places slots filled with this area's panes: opened on the Ask tab with a
// quote, and on the people tab at a name.
#include "story_views_fixture.h"

#include "core/remote_config/remote_config_manager.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/story/ask/presentation/ask_ondrel_model.h"
#include "features/story/ask/presentation/story_ask_wiring.h"
#include "features/story/codex/presentation/story_codex_wiring.h"
#include "features/story/presentation/story_ui_hooks.h"
#include "shared/navigation/navigation_requests.h"
#include "support/fake_remote_config.h"
#include "support/reader_sheet_fill.h"
#include "support/wait_until.h"
#include "features/story/codex/presentation/codex_models.h"

// Qt names a QML module's registration function after its URI with the dots turned into
// underscores, so renaming a module means changing these declarations and the calls in
// registerModules() together, or the link fails.
void qml_register_types_Velmora_Story();
void qml_register_types_Velmora_BookSearch();

namespace {

// Adds the story sheet's own modules to the shared fixture and opens the real sheet with both
// panes plugged in, so each test can steer it through the options it passes.
class StorySheetSlots : public StoryViewsFixture
{
protected:
    void registerModules() override
    {
        // The base registers Velmora.Story.Ask and Velmora.Story.Codex, which openSheet() imports
        // next to Velmora.Story. Leave out either half and the import fails, so no window loads.
        StoryViewsFixture::registerModules();
        qml_register_types_Velmora_BookSearch();
        qml_register_types_Velmora_Story();
    }
    // Loads a new window and shows the sheet as soon as it is complete. `options` is pasted in as
    // JavaScript source, so it is an object literal such as { tab: 'ask' }, and a value inside it
    // must not hold an unescaped apostrophe or line break. Returns null when the QML does not load
    // or the window is not exposed in time.
    QQuickWindow *openSheet(const QByteArray &options)
    {
        // The panes go into StorySheets before the sheet is asked for, so the slots are filled by
        // the time it is shown.
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.Story\nimport Velmora.Story.Ask\nimport Velmora.Story.Codex\n"
            "Window { id: w; width: 800; height: 760; visible: true\n"
            "  Component { id: ask; StoryAskPane {} }\n"
            "  Component { id: people; StoryPeoplePane {} }\n"
            "  Component.onCompleted: {\n"
            "    StorySheets.askPane = ask\n"
            "    StorySheets.peoplePane = people\n"
            "    StorySheets.showStorySoFarSheet(contentItem, '" + QByteArray(kNovel) + "', " + options + ")\n"
            "  }\n"
            "}"));
        if (!window || !QTest::qWaitForWindowExposed(window, kPatienceMs))
            return nullptr;
        return window;
    }
};

} // namespace

TEST_F(StorySheetSlots, TheAskAndPeoplePanesFillTheirSlots)
{
    useProvider(QStringLiteral("ondrel"));
    // A digest's place in the list is its chapter: Mara is met in chapter 0 and Ilse in chapter 1,
    // both behind a reader who is in chapter 4.
    seedNovel(4, {digest("s1", {entity("Mara Venn", "character", {"the Fox"})}), digest("s2", {entity("Ilse")})});
    // At 46 characters the quote is over the 40 up to which it could be taken for an entry's name,
    // so the Ask tab stays in front.
    QQuickWindow *window = openSheet("{ tab: 'ask', quote: 'a long passage about the harbour and the tower' }");
    ASSERT_TRUE(window);
    QQuickItem *askView = waitForShownItem(window, "askOndrelView");
    ASSERT_TRUE(askView);
    AskOndrelModel *ask = askView->findChild<AskOndrelModel *>();
    // The model gets ready asynchronously, so its quote is read only after it says it is prepared.
    ASSERT_TRUE(waitUntil([&] { return ask->prepared(); }));
    EXPECT_EQ(ask->quote(), "a long passage about the harbour and the tower");
    window->close();

    // The name asked for is an alias in another case: 'the fox' finds the entry with "the Fox",
    // and the profile then shows the entry's main name, Mara Venn.
    window = openSheet("{ openName: 'the fox' }");
    ASSERT_TRUE(window);
    QQuickItem *profile = waitForShownItem(window, "codexProfileSheet");
    ASSERT_TRUE(profile);
    CodexProfileModel *p = profile->findChild<CodexProfileModel *>();
    EXPECT_EQ(p->entryMap().value("name"), "Mara Venn");
}

TEST_F(StorySheetSlots, AShortQuoteNamingAnEntryOpensItInsteadOfTheAskPane)
{
    useProvider(QStringLiteral("ondrel"));
    const QString longName = QStringLiteral("Ilse of the Long Harbour and the Old Tower"); // 42 characters
    seedNovel(4, {digest("s1", {entity("Mara Venn", "character", {"the Fox"})}), digest("s2", {entity(longName)})});
    // Must come before the hook is copied below, as the counting wrapper passes each call on to
    // that copy.
    installStoryCodex();
    int reads = 0;
    const auto names = StoryUiHooks::instance().namesCodexEntry;
    // Counts the lookups and still gives the real answer. `names` is captured by value because
    // this assignment replaces the hook it was copied from.
    StoryUiHooks::instance().namesCodexEntry = [&reads, names](QString key, QString text) {
        ++reads;
        return names(key, text);
    };

    // Nine characters with the spaces, and still a match for "the Fox": neither the padding nor
    // the case counts.
    QQuickWindow *window = openSheet("{ tab: 'ask', quote: ' the fox ' }");
    ASSERT_TRUE(window);
    QQuickItem *profile = waitForShownItem(window, "codexProfileSheet");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->findChild<CodexProfileModel *>()->entryMap().value("name"), "Mara Venn");
    QObject *sheet = window->findChild<QObject *>("storySoFarSheet");
    ASSERT_TRUE(sheet);
    // The sheet was asked to open on the Ask tab, so "people" shows that finding the entry moved
    // it.
    EXPECT_EQ(sheet->property("tab"), "people");
    // The Ask pane behind it still holds the quote.
    AskOndrelModel *ask = window->findChild<AskOndrelModel *>();
    ASSERT_TRUE(ask);
    // Trimmed here so that the check does not depend on whether the model keeps the spaces around
    // the quote.
    EXPECT_EQ(ask->quote().trimmed(), "the fox");
    window->close();

    // Past 40 characters a quote is a passage to ask about, even when it is an entry's name.
    reads = 0;
    window = openSheet("{ tab: 'ask', quote: '" + longName.toUtf8() + "' }");
    ASSERT_TRUE(window);
    QQuickItem *askView = waitForShownItem(window, "askOndrelView");
    ASSERT_TRUE(askView);
    // This name is in the codex, so a lookup would have found it. No reads at all means the length
    // is tested before the hook is called. The Ask view is waited for first, so the sheet has
    // already made its choice.
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(window->findChild<QObject *>("storySoFarSheet")->property("tab"), "ask");
    // The wrapper refers to the local `reads`, and the hooks are a singleton that outlives this
    // test, so it must not stay installed.
    StoryUiHooks::instance().namesCodexEntry = {};
}

TEST_F(StorySheetSlots, TheSelectionsAskOpensTheStorySheetWithItsQuoteWhileSwitchedOn)
{
    QVariantMap opened;
    // Takes the place of the story action and keeps the arguments it is run with, so no sheet has
    // to open here.
    ReaderScreenHooks::instance().setActionHandler("story", [&opened](const QVariantMap &c) { opened = c; });
    installStoryAsk();
    ASSERT_TRUE(ReaderScreenHooks::instance().askOffered);
    EXPECT_TRUE(ReaderScreenHooks::instance().askOffered());
    // Running "selectionAsk" ends in the "story" action. The selected text loses its outer spaces
    // and line break on the way: "  the tower gate \n" arrives as "the tower gate".
    ReaderScreenHooks::instance().runAction("selectionAsk", {{"familyKey", QString(kNovel)}, {"text", "  the tower gate \n"}});
    EXPECT_EQ(opened.value("quote"), "the tower gate");
    EXPECT_EQ(opened.value("familyKey"), kNovel);

    // The hook was installed while the switch was on, so a false answer now shows that it reads
    // the switch at each call and not once at installation.
    FakeRemoteClient::install({{"ai_story_companion_enabled", false}});
    runTask(RemoteConfigManager::instance().init());
    EXPECT_FALSE(ReaderScreenHooks::instance().askOffered());
}

// The AI settings asked for from the story sheet open above it: the sheet is not closed but steps aside while
// they are up, and shows again as it was once they are closed.
TEST_F(StorySheetSlots, TheAiSettingsOpenAboveTheStorySheetWhichComesBackAfter)
{
    useProvider(QStringLiteral("ondrel"));
    seedNovel(4, {digest("s1", {entity("Mara Venn")})});
    NavigationRequests &nav = NavigationRequests::instance();
    // The place the sheet is opened from. The same location is set again below to stand for the
    // settings being closed.
    nav.setCurrentLocation(QStringLiteral("/novel/n1/reader/4"));
    QQuickWindow *window = openSheet("{}");
    ASSERT_TRUE(window);
    QObject *sheet = nullptr;
    // The assignment is intended: a non-null pointer ends the wait and leaves `sheet` set.
    ASSERT_TRUE(waitUntil([&] { return sheet = window->findChild<QObject *>("storySoFarSheet"); }));
    QObject *model = nullptr;
    // Matched by class name through the meta-object, which needs no C++ declaration of the type.
    // Only direct children are looked at.
    for (QObject *child : sheet->children())
        if (child->inherits("StorySheetModel"))
            model = child;
    ASSERT_TRUE(model);
    QStringList pushed;
    // Plays the router: it notes the push and at once reports the pushed place as the current one.
    // With `window` as context the connection ends with the window.
    QObject::connect(&nav, &NavigationRequests::pushOnRootRequested, window, [&](const QString &location) {
        pushed << location;
        nav.setCurrentLocation(location);
    });
    QObject *popup = nullptr;
    // The popup is reached through whichever ancestor has a `sheetPopup` property. An item's
    // QObject parent and its visual parent can differ, so the second loop climbs the visual chain
    // if this one finds nothing.
    for (QObject *p = sheet; p && !popup; p = p->parent())
        if (p->property("sheetPopup").isValid())
            popup = p->property("sheetPopup").value<QObject *>();
    for (auto *item = qobject_cast<QQuickItem *>(sheet); item && !popup; item = item->parentItem())
        if (item->property("sheetPopup").isValid())
            popup = item->property("sheetPopup").value<QObject *>();
    ASSERT_TRUE(popup);
    // Invoking a signal by name emits it, and on the same thread the handlers run before the call
    // returns. The push and `steppedAside` can therefore be checked without waiting, while
    // `visible` may follow later.
    QMetaObject::invokeMethod(model, "aiSettingsRequested");
    EXPECT_EQ(pushed, QStringList{"/settings/ai"});
    EXPECT_TRUE(popup->property("steppedAside").toBool());
    EXPECT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); })) << "out of the settings' way";
    nav.setCurrentLocation(QStringLiteral("/novel/n1/reader/4"));
    EXPECT_FALSE(popup->property("steppedAside").toBool());
    EXPECT_TRUE(waitUntil([&] { return popup->property("visible").toBool(); }));
    EXPECT_TRUE(window->findChild<QObject *>("storySoFarSheet")) << "the same sheet, kept";
}

// Under the window's caption strip the story sheet is no taller than the sheet may be: the Ask tab's input bar
// stands inside the sheet, above its lower edge, and the tab keeps clear of the sheet's sides.
TEST_F(StorySheetSlots, TheAskInputBarStaysInsideTheSheet)
{
    useProvider(QStringLiteral("ondrel"));
    seedNovel(4, {digest("s1", {entity("Mara Venn")})});
    // Set before the window opens so that the sheet is laid out under the strip from the start.
    UiSwitches::instance().setWindowTopInset(32);
    QQuickWindow *window = openSheet("{ tab: 'ask' }");
    ASSERT_TRUE(window);
    QQuickItem *input = waitForShownItem(window, "askInput");
    ASSERT_TRUE(input);
    QQuickItem *sheet = findItemByName(sceneRootOf(window), "storySoFarSheet");
    ASSERT_TRUE(sheet);
    QObject *popup = nullptr;
    for (QQuickItem *item = sheet; item && !popup; item = item->parentItem())
        if (item->property("sheetPopup").isValid())
            popup = item->property("sheetPopup").value<QObject *>();
    ASSERT_TRUE(popup);
    auto *frame = popup->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(frame);
    // The positions below are measured once, with no condition to wait for, so the layout gets a
    // fixed time to settle.
    QTest::qWait(300);
    // Both lower edges are mapped to scene coordinates, as the two items have different parents
    // and their own y values cannot be compared.
    const double inputBottom = input->mapToScene({0, input->height()}).y();
    const double sheetBottom = frame->mapToScene({0, frame->height()}).y();
    EXPECT_LE(inputBottom, sheetBottom) << inputBottom << " below " << sheetBottom;
    // Checks the height the sheet asks for, since one cut down to the limit would hide that it
    // wanted more. The 0.5 allows for fractional heights.
    EXPECT_LE(sheet->implicitHeight(), popup->property("maxHeight").toDouble() + 0.5);
    // The view keeps 16 from the sheet's sides: its bubbles and chips do not touch them.
    QQuickItem *view = findItemByName(sceneRootOf(window), "askOndrelView");
    ASSERT_TRUE(view);
    // With a frame from x 100 to 700 and a view from 116 to 684, both gaps come to 16, the least
    // that passes.
    const double left = view->mapToScene({0, 0}).x() - frame->mapToScene({0, 0}).x();
    const double right = frame->mapToScene({frame->width(), 0}).x() - view->mapToScene({view->width(), 0}).x();
    EXPECT_GE(left, 16) << left;
    EXPECT_GE(right, 16) << right;
    // The switches are a singleton, so the inset would carry over into later tests.
    UiSwitches::instance().setWindowTopInset(0);
}

// Opened from the reader, the story sheet, a profile over it and a character note over that draw in the reader's
// sheet colours and take a new reader theme while open, fill and content alike.
TEST_F(StorySheetSlots, TheStorySheetsFollowANewReaderThemeWhileOpen)
{
    useProvider(QStringLiteral("ondrel"));
    seedNovel(4, {digest("s1", {entity("Mara Venn", "character", {"the Fox"})})});
    const QColor light = useReaderTheme("light");
    QQuickWindow *window = openSheet("{ openName: 'the fox' }");
    ASSERT_TRUE(window);
    QQuickItem *profile = waitForShownItem(window, "codexProfileSheet");
    ASSERT_TRUE(profile);
    // Calls the profile's own function, which puts the note sheet over it. From here three sheets
    // are open at once.
    QMetaObject::invokeMethod(profile, "editNote");
    QQuickItem *note = waitForShownItem(window, "characterNoteSheet");
    QQuickItem *story = findItemByName(sceneRootOf(window), "storySoFarSheet");
    ASSERT_TRUE(note && story);
    const auto contentBg = [](QQuickItem *item) { return item->property("c").toMap().value("bg").value<QColor>(); };
    // Fill and content are checked apart, because one could follow the theme while the other kept
    // its old colour.
    for (QQuickItem *sheet : {story, profile, note}) {
        SCOPED_TRACE(sheet->objectName().toStdString());
        EXPECT_EQ(sheetFillOf(sheetShowing(sheet)), light);
        EXPECT_EQ(contentBg(sheet), light);
    }
    const QColor dark = useReaderTheme("dark");
    for (QQuickItem *sheet : {story, profile, note}) {
        SCOPED_TRACE(sheet->objectName().toStdString());
        // Only the fill is waited for. Once it has turned, the content must have turned too, so
        // the next check does not wait.
        EXPECT_TRUE(waitUntil([&] { return sheetFillOf(sheetShowing(sheet)) == dark; }))
            << sheetFillOf(sheetShowing(sheet)).name().toStdString();
        EXPECT_EQ(contentBg(sheet), dark);
    }
}
