/*
 * Runs changes to the reader preferences through the notifier, the settings sheet model and the
 * toolbar editor model, then compares the resulting preferences and view data. Notifier calls made
 * directly go through runTask, which finishes them. Calls on the two models give the caller
 * nothing to wait on, so settle() queues an unchanged write behind them and settleUntil waits for
 * the expected condition. Some state outlives a single fixture: the remembered tab, the dark-mode
 * probe, the background storage root and the chosen language. Tests that depend on one of these
 * set it themselves first.
 */
#include "sheet_fixture.h"

#include "core/database/app_database.h"
#include "core/storage/reader_background_storage.h"
#include "features/glossary/seams/reader_text_rules.h"
#include "features/reader/presentation/sheets/reader_settings_sheet_model.h"
#include "features/reader/presentation/sheets/selection_toolbar_editor_model.h"
#include "features/reader/presentation/sheets/settings_sheet_rules.h"
#include "l10n/localizations.h"
#include "support/wait_until.h"

#include <QDir>
#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The name is the id in capitals, so "a" gives "A", and the three colours are the same for every
// theme. Only the id and the name tell two themes apart.
CustomReaderTheme theme(const QString &id)
{
    return CustomReaderTheme{id, id.toUpper(), 0xFF101010, 0xFFEEEEEE, 0xFFD4A574};
}

} // namespace

using SheetOps = SheetFixture;

// The task's result says whether the request was accepted, not whether anything changed: showing
// an action that is already shown gives true.
TEST_F(SheetOps, SelectionToolbarKeepsOneActionVisible)
{
    using A = SelectionQuickAction;
    // quickTranslate and off are values of the enum but not toolbar actions, so hiding them is
    // refused and the hidden list stays empty.
    EXPECT_FALSE(runTask(notifier().setSelectionToolbarActionHidden(A::quickTranslate, true)));
    EXPECT_FALSE(runTask(notifier().setSelectionToolbarActionHidden(A::off, true)));
    EXPECT_TRUE(runTask(notifier().setSelectionToolbarActionHidden(A::copy, false))); // already shown
    EXPECT_TRUE(prefs().hiddenSelectionActions.isEmpty());

    // Everything but speak is hidden, which makes speak the last visible action. Hiding it would
    // be the twelfth, so the call is refused and the list must come back unchanged, order
    // included.
    QList<A> eleven = selectionToolbarActions();
    eleven.removeAll(A::speak);
    change([&](const ReaderPrefs &p) { return p.copyWith({.hiddenSelectionActions = eleven}); });
    EXPECT_FALSE(runTask(notifier().setSelectionToolbarActionHidden(A::speak, true)));
    EXPECT_EQ(prefs().hiddenSelectionActions, eleven);

    // Showing copy brings the hidden count down to ten, which makes room to hide it again. A newly
    // hidden action is appended, so copy now stands last.
    EXPECT_TRUE(runTask(notifier().setSelectionToolbarActionHidden(A::copy, false)));
    EXPECT_FALSE(prefs().hiddenSelectionActions.contains(A::copy));
    EXPECT_TRUE(runTask(notifier().setSelectionToolbarActionHidden(A::copy, true)));
    EXPECT_EQ(prefs().hiddenSelectionActions.last(), A::copy);

    // Two taps in a row, the second before the first is written: both count.
    change([&](const ReaderPrefs &p) { return p.copyWith({.hiddenSelectionActions = QList<A>()}); });
    // The second request has to be worked out from the list the first one leaves. If both started
    // from the empty list, the later write would leave just speak and lose copy.
    auto first = notifier().setSelectionToolbarActionHidden(A::copy, true);
    auto second = notifier().setSelectionToolbarActionHidden(A::speak, true);
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    EXPECT_EQ(prefs().hiddenSelectionActions, QList<A>({A::copy, A::speak}));
}

// The editor moves through the placement rule: in front of a toolbar chip, to the end of the toolbar, under the
// overflow; the limit of eleven hidden actions counts highlight, and a refused move changes nothing.
TEST_F(SheetOps, ToolbarEditorMovesAndRefusals)
{
    using A = SelectionQuickAction;
    SelectionToolbarEditorModel editor;
    editor.setNotifier(&notifier());
    // The spy is not cleared between steps, so the expected counts further down are running
    // totals: 0, 1, 2 and then 4.
    QSignalSpy refused(&editor, &SelectionToolbarEditorModel::refused);
    // Reduces chip maps to their keys, so a comparison covers both which chips a tray holds and
    // their order.
    const auto keys = [](const QVariantList &chips) {
        QStringList out;
        for (const QVariant &chip : chips)
            out << chip.toMap().value("key").toString();
        return out;
    };
    // Highlight is hidden or shown through highlightOn and has no chip, which is why it is absent
    // from the toolbar's keys.
    EXPECT_EQ(keys(editor.toolbar()), (QStringList{"copy", "translate", "search", "readFromHere", "ttsRule"}));
    EXPECT_TRUE(editor.highlightOn());

    // The third argument names the chip to land in front of. speak leaves the overflow and goes
    // before translate, giving copy, speak, translate and the rest as they were.
    editor.move("speak", "toolbar", "translate");
    settle();
    // The expectation below repeats the awaited condition, so a mismatch is reported with the
    // actual list of keys.
    settleUntil([&] { return keys(editor.toolbar()) == (QStringList{"copy", "speak", "translate", "search", "readFromHere", "ttsRule"}); });
    EXPECT_EQ(keys(editor.toolbar()), (QStringList{"copy", "speak", "translate", "search", "readFromHere", "ttsRule"}));
    // With no chip to land in front of and true as the last argument, the chip goes to the end,
    // even when it is already in the toolbar.
    editor.move("copy", "toolbar", QString(), true);
    settle();
    settleUntil([&] { return keys(editor.toolbar()).last() == "copy"; });
    EXPECT_EQ(keys(editor.toolbar()).last(), "copy");
    editor.move("search", "more");
    settle();
    settleUntil([&] { return keys(editor.more()).contains("search"); });
    EXPECT_TRUE(keys(editor.more()).contains("search"));
    EXPECT_FALSE(keys(editor.toolbar()).contains("search"));
    EXPECT_EQ(refused.count(), 0);

    // Highlight off and ten in the off tray: the eleventh is refused.
    editor.setHighlightOn(false);
    settle();
    settleUntil([&] { return !(editor.highlightOn()); });
    EXPECT_FALSE(editor.highlightOn());
    QList<A> others = selectionToolbarActions();
    others.removeAll(A::highlight);
    // Highlight already takes one of the eleven hidden places, so ten more fill the limit: 1 + 10
    // = 11. others holds eleven actions, and others[10] is the one still visible.
    for (int i = 0; i < 10; ++i)
        editor.move(selectionQuickActionKey(others[i]), "off");
    settle();
    settleUntil([&] { return editor.off().size() == 10; });
    EXPECT_EQ(editor.off().size(), 10);
    EXPECT_EQ(refused.count(), 0);
    // Taken as a copy because prefs() returns a reference to the notifier's current state. Both
    // lists are compared, since a move can touch the hidden list and the main list.
    const ReaderPrefs before = prefs();
    editor.move(selectionQuickActionKey(others[10]), "off");
    settle();
    settleUntil([&] { return refused.count() == 1; });
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(prefs().hiddenSelectionActions, before.hiddenSelectionActions);
    EXPECT_EQ(prefs().mainSelectionActions, before.mainSelectionActions);

    // Highlight on: all eleven others can go off, then turning highlight off is refused the same way.
    editor.setHighlightOn(true);
    // Highlight coming back lowers the hidden count from eleven to ten, and this move brings it to
    // eleven again. It is sent without waiting, so it has to be judged after the highlight change
    // queued before it.
    editor.move(selectionQuickActionKey(others[10]), "off");
    settle();
    settleUntil([&] { return editor.off().size() == 11; });
    EXPECT_EQ(editor.off().size(), 11);
    EXPECT_TRUE(editor.toolbar().isEmpty());
    EXPECT_TRUE(editor.more().isEmpty());
    // Highlight is now the last visible action, so switching it off would hide all twelve. The
    // refusal adds one to the count and highlightOn stays true.
    editor.setHighlightOn(false);
    settle();
    settleUntil([&] { return refused.count() == 2; });
    EXPECT_EQ(refused.count(), 2);
    EXPECT_TRUE(editor.highlightOn());

    // Names that are no action or no placement are refused without a write.
    editor.move("quickTranslate", "toolbar");
    editor.move("copy", "sideways");
    settle();
    // Each of the two calls adds one refusal: 2 + 2 = 4. quickTranslate is an enum value without a
    // toolbar chip, and "sideways" names no tray.
    settleUntil([&] { return refused.count() == 4; });
    EXPECT_EQ(refused.count(), 4);
}

TEST_F(SheetOps, DeletingCustomThemesRepairsReferences)
{
    // Fixes the system's answer to "not dark", so the follower case below resolves through its day
    // slot whatever the machine is set to.
    ReaderPrefsNotifier::systemDarkProbe() = [] { return false; };
    change([](const ReaderPrefs &p) {
        return p.copyWith({.theme = QStringLiteral("custom"), .customThemes = CustomThemeList{theme("a"), theme("b")},
                           .selectedCustomThemeId = QStringLiteral("a")});
    });
    // The selected theme goes while another is left: the selection passes to "b" and the reader
    // stays on a custom theme.
    runTask(notifier().deleteCustomTheme("a"));
    EXPECT_EQ(prefs().selectedCustomThemeId, QString("b"));
    EXPECT_EQ(prefs().theme, "custom");
    runTask(notifier().deleteCustomTheme("b"));
    EXPECT_EQ(prefs().theme, "sepia"); // the last one in use falls back
    // The selected id keeps naming the deleted theme although the list is empty. Code that uses it
    // has to look it up in customThemes and not take a non-empty id as proof that the theme
    // exists.
    EXPECT_EQ(prefs().selectedCustomThemeId, QString("b"));
    EXPECT_TRUE(prefs().customThemes.isEmpty());

    // A follower whose day slot held the theme: the slot empties and the day default shows.
    change([](const ReaderPrefs &p) {
        // A day slot refers to a custom theme as "custom:" followed by its id, so deletion has to
        // match "custom:c" as well as the selected id "c".
        return p.copyWith({.theme = QStringLiteral("custom"), .dayTheme = QStringLiteral("custom:c"),
                           .themeFollowSystem = true, .customThemes = CustomThemeList{theme("c")},
                           .selectedCustomThemeId = QStringLiteral("c")});
    });
    runTask(notifier().deleteCustomTheme("c"));
    EXPECT_EQ(prefs().dayTheme, "");
    EXPECT_EQ(prefs().theme, "sepia");
    // The probe is static, so the platform's own is put back for whatever runs later in the same
    // process.
    ReaderPrefsNotifier::systemDarkProbe() = &ReaderPrefsNotifier::platformDark;

    const QString id = ReaderPrefsNotifier::newCustomThemeId();
    EXPECT_TRUE(id.startsWith("ct_"));
    EXPECT_EQ(id.size(), 3 + 16);
}

TEST_F(SheetOps, BackgroundPhotosAreCopiedBeforeTheyAreChosen)
{
    // The stored name is "custom_", the number passed in and an extension. Beach.PNG with 7 gives
    // custom_7.png in lower case, while a missing extension or heic becomes jpg.
    struct Name {
        const char *picked;
        const char *stored;
    } names[] = {{"/p/Beach.PNG", "custom_7.png"}, {"/p/noext", "custom_7.jpg"}, {"/p/a.heic", "custom_7.jpg"},
                 {"/p/x.jpeg", "custom_7.jpeg"}, {"/p/y.webp", "custom_7.webp"}};
    for (const Name &n : names)
        EXPECT_EQ(ReaderPrefsNotifier::customBackgroundName(n.picked, 7), n.stored) << n.picked;

    QTemporaryDir root;
    ReaderBackgroundStorage::setRootForTests(root.path());
    // The picked photo lives outside the storage root, so listing the root shows just what the
    // copy put there.
    QTemporaryDir pickedDir;
    const QString picked = pickedDir.filePath("photo.png");
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes are plain text on purpose: the copy must carry them over unchanged, and the picked
    // file's extension decides the stored one.
    file.write("not really a png");
    file.close();

    // An empty path is an ordinary "nothing chosen" and gives false, whereas a path whose file is
    // missing throws further down.
    EXPECT_FALSE(runTask(notifier().setCustomBackgroundFromPath(QString())));
    EXPECT_TRUE(runTask(notifier().setCustomBackgroundFromPath(picked)));
    // Drops the five characters of "file:" and leaves the bare file name, the form in which the
    // storage directory and deleteCustomBackground know the photo.
    const QString name = prefs().bgImage.mid(5);
    EXPECT_TRUE(prefs().bgImage.startsWith("file:custom_"));
    EXPECT_TRUE(name.endsWith(".png"));
    QFile stored(root.filePath(name));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), "not really a png");
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList{name});

    // A copy that fails leaves bgImage as it was and nothing half-written behind.
    m_clock->advance(std::chrono::milliseconds(5));
    // The failure reaches the caller as an exception. bgImage can keep its old value because the
    // preference is changed after the copy has succeeded, not before.
    EXPECT_ANY_THROW(runTask(notifier().setCustomBackgroundFromPath(pickedDir.filePath("gone.png"))));
    EXPECT_EQ(prefs().bgImage, "file:" + name);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList{name});

    // Deleting the photo in use clears bgImage; deleting another leaves it alone.
    runTask(notifier().setPresetBackground("linen"));
    // The preset is in use now, so the photo's file is removed while bgImage keeps naming the
    // preset.
    runTask(notifier().deleteCustomBackground(name));
    EXPECT_EQ(prefs().bgImage, "preset:linen");
    // No file of this name was ever stored. Selecting it does not check the disk, and deleting it
    // still clears bgImage without an error.
    runTask(notifier().selectCustomBackground("custom_1.png"));
    runTask(notifier().deleteCustomBackground("custom_1.png"));
    EXPECT_EQ(prefs().bgImage, "");
    EXPECT_TRUE(QDir(root.path()).entryList(QDir::Files).isEmpty());

    // Opacity is capped at 0.85, so 0.95 is stored as 0.85.
    runTask(notifier().setBgOpacity(0.95));
    EXPECT_EQ(prefs().bgOpacity, 0.85);
}

TEST_F(SheetOps, SheetModelTabsAndTextTab)
{
    // The remembered tab is static and may hold another test's value, so it is set to a known
    // start.
    SheetRules::setRememberedTab(0);
    {
        ReaderSettingsSheetModel first;
        first.setNotifier(&notifier());
        EXPECT_FALSE(first.setTab(0)); // the shown tab: nothing moves
        first.pageChanged(1);          // a swipe remembers as a tap does
        EXPECT_EQ(first.currentTab(), 1);
    }
    // The first model is already destroyed. This one opens on tab 1 because the swipe was
    // remembered outside the model.
    ReaderSettingsSheetModel sheet;
    sheet.setNotifier(&notifier());
    EXPECT_EQ(sheet.currentTab(), 1);
    EXPECT_TRUE(sheet.setTab(2));
    EXPECT_EQ(SheetRules::rememberedTab(), 2);

    change([](const ReaderPrefs &p) {
        // The three values have no exact place in the tab: a size above the slider's 60, a family
        // name that is not a chip key, and a margin given as a number instead of a preset.
        return p.copyWith({.fontSize = 72.0, .fontFamily = QStringLiteral("serif"), .margin = QStringLiteral("12.5")});
    });
    QVariantMap text = sheet.textTab();
    // The slider stops at its end while the text shows the stored 72, so opening the tab does not
    // hide or alter the real size.
    EXPECT_EQ(text["fontSlider"].toDouble(), 60);
    EXPECT_EQ(text["fontSizeText"].toString(), "72");
    const QVariantMap margin = text["margin"].toMap();
    EXPECT_TRUE(margin["custom"].toBool());
    EXPECT_EQ(margin["value"].toDouble(), 12.5);
    // Only the label is rounded, 12.5 to "13 px"; the slider's value keeps the half.
    EXPECT_EQ(margin["valueText"].toString(), "13 px");
    QStringList selected;
    for (const QVariant &chip : text["chips"].toList()) {
        if (chip.toMap()["selected"].toBool())
            selected << chip.toMap()["key"].toString();
    }
    EXPECT_EQ(selected, QStringList{"lora"});

    // Moving the size slider writes at most 60; Custom on a preset starts the slider at the preset.
    sheet.setFontSize(60.4);
    sheet.tapCustomSpacing("lineHeight");
    settle();
    settleUntil([&] { return prefs().fontSize == 60; });
    EXPECT_EQ(prefs().fontSize, 60);
    EXPECT_EQ(prefs().lineHeight, "1.75");
    ReaderSpacingSlider *slider = sheet.spacingSlider("lineHeight");
    EXPECT_EQ(slider->value(), 1.75);
    // A drag is reported as start, moves and end, and the write is awaited after the end. The
    // number is stored in its short form "1.8".
    slider->dragStarted();
    slider->moved(1.8);
    slider->dragEnded(1.8);
    settle();
    settleUntil([&] { return prefs().lineHeight == "1.8"; });
    EXPECT_EQ(prefs().lineHeight, "1.8");

    // A web family the catalogue does not know gets no chip, and no built-in chip is marked.
    change([](const ReaderPrefs &p) { return p.copyWith({.fontFamily = QStringLiteral("gf:Nope Sans")}); });
    int marked = 0;
    const QVariantList chips = sheet.textTab()["chips"].toList();
    for (const QVariant &chip : chips)
        marked += chip.toMap()["selected"].toBool() ? 1 : 0;
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(chips.size(), 18);
    // A family the catalogue knows gets a chip of its own after the built-in ones, labelled
    // without the "gf:" prefix.
    change([](const ReaderPrefs &p) { return p.copyWith({.fontFamily = QStringLiteral("gf:Roboto")}); });
    EXPECT_EQ(sheet.textTab()["chips"].toList().last().toMap()["label"].toString(), "Roboto");
}

// The reader preferences page kept in the stack: its theme names and its choice pills (bound to the preferences)
// follow a language chosen meanwhile.
TEST_F(SheetOps, ThemeNamesAndChoicesFollowTheLanguage)
{
    ReaderSettingsSheetModel sheet;
    sheet.setNotifier(&notifier());
    // Asks the sheet afresh on each call, so the labels are those of the language chosen at that
    // moment.
    auto names = [&] {
        QStringList out;
        for (const QVariant &t : sheet.lookTab().value("themes").toList())
            out << t.toMap().value("label").toString();
        return out;
    };
    const QStringList before = names();
    ASSERT_TRUE(before.contains("Sepia")) << before.join(", ").toStdString();
    QSignalSpy look(&sheet, &ReaderSettingsSheetModel::lookTabChanged);
    // This local spy hides the fixture's prefs() for the rest of the test.
    QSignalSpy prefs(&sheet, &ReaderSettingsSheetModel::prefsChanged);
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    const QStringList after = names();
    // Restored as soon as the second reading is taken, because the localizations object is shared
    // across the process.
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_GE(look.count(), 1);
    EXPECT_GE(prefs.count(), 1) << "the page's pills are bound to the preferences";
    EXPECT_NE(after, before);
}

namespace {
// A novel's rule count as the glossary area would report it.
class FixedRuleCounts final : public TermRuleCounts
{
public:
    // Any key but "veyl" counts zero, so a sheet asking for the wrong novel would be noticed.
    int countFor(const QString &familyKey) override { return familyKey == QLatin1String("veyl") ? count : 0; }
    int count = 0;
};
} // namespace

TEST_F(SheetOps, TermReplacementLinkCountsTheNovelsRulesAndFollowsEdits)
{
    auto counts = std::make_unique<FixedRuleCounts>();
    // The scope takes ownership on the next line, so a plain pointer is kept for changing the
    // count and emitting the signal.
    FixedRuleCounts *fixed = counts.get();
    m_scope.scope().set<TermRuleCounts>(std::move(counts));
    ReaderSettingsSheetModel sheet;
    sheet.setNotifier(&notifier());
    // The property is set by name. Qt would accept a misspelt name as a new dynamic property,
    // without an error from the compiler.
    sheet.setProperty("familyKey", "veyl");
    EXPECT_EQ(sheet.readingTab()["termRulesCount"].toString(), "None yet");

    QSignalSpy refreshed(&sheet, &ReaderSettingsSheetModel::readingTabChanged);
    fixed->count = 3;
    emit fixed->changed(QStringLiteral("another"));
    EXPECT_EQ(refreshed.size(), 0) << "another novel's edit leaves the tab alone";
    emit fixed->changed(QStringLiteral("veyl"));
    EXPECT_EQ(refreshed.size(), 1);
    EXPECT_EQ(sheet.readingTab()["termRulesCount"].toString(), "3 replacements");
    // No signal is sent this time: readingTab() reads the count on each call, and changed() just
    // tells the view to ask again.
    fixed->count = 1;
    EXPECT_EQ(sheet.readingTab()["termRulesCount"].toString(), "1 replacement");
}

TEST_F(SheetOps, SheetModelReadingAndLookTabs)
{
    // A stored tap scroll of 150 is repaired to 100 when the row is read.
    runTask(DatabaseService::instance().db().execute("UPDATE reader_prefs SET tap_scroll_percent = 150 WHERE id = 1"));
    // The row was altered behind the notifier's back, which is how an out-of-range value gets in;
    // reloading makes the notifier read it.
    runTask(notifier().reloadFromDb());
    ReaderSettingsSheetModel sheet;
    sheet.setNotifier(&notifier());
    sheet.setProperty("windowWidth", 1400);
    QVariantMap reading = sheet.readingTab();
    EXPECT_EQ(reading["tapScrollSlider"].toDouble(), 100);
    EXPECT_EQ(reading["tapScrollText"].toString(), "100%");
    EXPECT_EQ(reading["termRulesCount"].toString(), "None yet");
    EXPECT_EQ(reading["toolbarOptions"].toList().size(), 12);

    sheet.toggleToolbarAction("copy");
    sheet.toggleBatteryPercent();
    settle();
    settleUntil([&] { return prefs().hiddenSelectionActions.contains(SelectionQuickAction::copy); });
    EXPECT_TRUE(prefs().hiddenSelectionActions.contains(SelectionQuickAction::copy));
    EXPECT_TRUE(prefs().showBatteryPercent);
    reading = sheet.readingTab();
    // An option is selected while its action is shown, so hiding copy clears the first one.
    EXPECT_FALSE(reading["toolbarOptions"].toList().first().toMap()["selected"].toBool());

    // "black" marks the Void tile; the dim row shows only with a background.
    change([](const ReaderPrefs &p) { return p.copyWith({.theme = QStringLiteral("black"), .bgOpacity = 0.95}); });
    QVariantMap look = sheet.lookTab();
    QStringList marked;
    for (const QVariant &tile : look["themes"].toList()) {
        if (tile.toMap()["selected"].toBool())
            marked << tile.toMap()["key"].toString();
    }
    EXPECT_EQ(marked, QStringList{"oled"});
    EXPECT_FALSE(look["showDim"].toBool());
    sheet.setPresetBackground("linen");
    settle();
    look = sheet.lookTab();
    EXPECT_TRUE(look["showDim"].toBool());
    // The opacity went in as 0.95 through a plain preference change, and the dim row still shows
    // no more than 0.85.
    EXPECT_EQ(look["dim"].toDouble(), 0.85);
    EXPECT_EQ(look["backgrounds"].toList().size(), 1 + 11 + 1);
}
