#include "sheet_fixture.h"

#include "core/config/preference_store.h"
#include "core/network/connectivity_guard.h"
#include "features/reader/data/google_font_recents.h"
#include "features/reader/domain/reader_fonts.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/sheets/custom_theme_picker_model.h"
#include "features/reader/presentation/sheets/local_font_picker_model.h"
#include "features/reader/presentation/sheets/tts_filter_rule_models.h"
#include "features/reader/presentation/sheets/web_font_picker_model.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// Connectivity answered by the test.
struct ConnectivityOverride {
    explicit ConnectivityOverride(bool online)
    {
        // The coroutine reads the answer from the closure, not from its own frame, so the closure
        // must stay in place while it runs. With no co_await in the body there is no suspension
        // during which the probe could be replaced.
        ConnectivityGuard::probe() = [online]() -> QCoro::Task<bool> { co_return online; };
    }
    // The probe is shared by the whole process, so it must be put back or the next test would
    // inherit this answer. It goes back to the platform check, not to the previous probe, so
    // overrides do not nest.
    ~ConnectivityOverride() { ConnectivityGuard::probe() = &ConnectivityGuard::platformHasNetwork; }
};

// A font library held in memory. Its state is public, so a test can set up fonts, failures and
// import results beforehand and read the load requests afterwards.
class FakeFontLibrary : public LocalFontLibrary
{
public:
    QList<LocalFontEntry> list;
    QSet<QString> loaded, broken;
    // Every call is logged, repeats and failures included, so a test can tell a second request
    // from a font that is simply loaded already.
    QStringList loadRequests;
    LocalFontImportResult nextImport;
    bool useWorks = true;

    QList<LocalFontEntry> fonts() const override { return list; }
    bool isLoaded(const QString &id) const override { return loaded.contains(id); }
    bool isBroken(const QString &id) const override { return broken.contains(id); }
    QString familyFor(const QString &id) const override { return "ondrel_lf_" + id; }
    // A broken font is refused before anything changes: it is logged, but it is not marked loaded
    // and no signal goes out. The id is taken by value so that the coroutine frame owns it.
    QCoro::Task<bool> ensureLoaded(QString id) override
    {
        loadRequests << id;
        if (broken.contains(id))
            co_return false;
        // Marked before the signal, so a listener that asks isLoaded() in its slot already gets
        // true.
        loaded.insert(id);
        emit changed();
        co_return true;
    }
    QCoro::Task<> clearBroken(QString id) override
    {
        broken.remove(id);
        co_return;
    }
    // The picked files are ignored: the outcome is whatever the test put in nextImport. Its added
    // fonts join the list before the result is returned, so the caller can find them there.
    QCoro::Task<LocalFontImportResult> importFiles(QList<PickedFontFile>) override
    {
        list += nextImport.added;
        co_return nextImport;
    }
    QCoro::Task<bool> use(QString) override { co_return useWorks; }
    QCoro::Task<> rename(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString id) override
    {
        list.removeIf([&](const LocalFontEntry &f) { return f.id == id; });
        co_return;
    }
};

// The byte count is what matters here, since it decides whether the picker loads a font without
// being asked.
LocalFontEntry font(const QString &id, qint64 bytes)
{
    return LocalFontEntry{id, id.toUpper(), bytes, 1, {}};
}

} // namespace

using PickerModels = SheetFixture;

TEST_F(PickerModels, WebFontSearchSettlesAfter300msAndNormalises)
{
    ConnectivityOverride offline(false);
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("p.ini"));
    WebFontPickerModel picker;
    picker.setNotifier(&notifier());
    picker.setStore(&store);
    picker.open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker.offline());
    EXPECT_EQ(picker.selected(), "");

    picker.textChanged(" R");
    m_clock->advance(200ms);
    picker.textChanged(" ROBO ");
    // 499 ms after the first text but only 299 ms after the second. Had the second not restarted
    // the wait, the query would already be "r".
    m_clock->advance(299ms);
    EXPECT_EQ(picker.query(), "");
    EXPECT_EQ(picker.families(), webFontFamilies());
    m_clock->advance(1ms);
    EXPECT_EQ(picker.query(), "robo");
    EXPECT_EQ(picker.families(), (QStringList{"Roboto", "Roboto Slab"}));
    EXPECT_FALSE(picker.showRecents());

    picker.textChanged(" ZZZ ");
    m_clock->advance(300ms);
    EXPECT_TRUE(picker.families().isEmpty());
    // The message quotes the trimmed, lower-case query, not the text as typed.
    EXPECT_EQ(picker.noMatchText(), "No font matches \"zzz\".");

    // Capitals sort before small letters.
    EXPECT_LT(webFontFamilies().indexOf("IBM Plex Sans"), webFontFamilies().indexOf("Inter"));
}

TEST_F(PickerModels, WebFontApplyWritesFontThenRecents)
{
    ConnectivityOverride online(true);
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("p.ini"));
    // "Gone Font" is not among the known families, so the picker leaves it out of its recents, yet
    // it stays in the store and still counts towards the five kept there.
    store.setStringList(GoogleFontRecents::prefKey(), {"Lora", "Gone Font", "Inter", "Lato", "Bitter"});
    change([](const ReaderPrefs &p) { return p.copyWith({.fontFamily = QStringLiteral("gf:Lato")}); });

    WebFontPickerModel picker;
    picker.setNotifier(&notifier());
    picker.setStore(&store);
    picker.open();
    QCoreApplication::processEvents();
    EXPECT_FALSE(picker.offline());
    EXPECT_EQ(picker.selected(), "Lato"); // pre-selected: apply is enabled at once
    EXPECT_EQ(picker.recents(), (QStringList{"Lora", "Inter", "Lato", "Bitter"}));

    QSignalSpy closed(&picker, &WebFontPickerModel::closeRequested);
    picker.select("Spectral");
    picker.apply();
    settle();
    settleUntil([&] { return prefs().fontFamily == "gf:Spectral"; });
    EXPECT_EQ(prefs().fontFamily, "gf:Spectral");
    EXPECT_EQ(closed.size(), 1);
    // A sixth distinct family drops the oldest.
    EXPECT_EQ(GoogleFontRecents::load(store), (QStringList{"Spectral", "Lora", "Gone Font", "Inter", "Lato"}));
    // Adding the family that is already first changes nothing: no duplicate, and nothing pushed
    // off the end.
    EXPECT_EQ(GoogleFontRecents::add(store, "Spectral"), GoogleFontRecents::load(store));

    change([](const ReaderPrefs &p) { return p.copyWith({.fontFamily = QStringLiteral("gf:Unknown Face")}); });
    picker.open();
    // Opening again reads the preference afresh. A family missing from the list selects nothing,
    // and the earlier "Spectral" does not linger.
    EXPECT_EQ(picker.selected(), "");
}

TEST_F(PickerModels, CustomThemeHexWheelTargetsAndSave)
{
    struct Hex {
        const char *text;
        std::optional<QRgb> color;
    } hexes[] = {{"#a1b2c3", 0xFFA1B2C3}, {" A1B2C3 ", 0xFFA1B2C3}, {"#a1b2c", std::nullopt},
                 {"##a1b2c3", std::nullopt}, {"#a1b2c3ff", std::nullopt}, {"", std::nullopt}};
    // Six digits are required, with one optional hash and spaces around them allowed. Five digits,
    // eight digits and a doubled hash all fail, and a parsed colour gets full alpha.
    for (const Hex &h : hexes)
        EXPECT_EQ(parseThemeHex(h.text), h.color) << h.text;
    // Alpha is dropped and each channel is padded to two digits, so 0x0A gives "0A" and not "A".
    EXPECT_EQ(themeHex(0xFF0A0B0C), "#0A0B0C");

    CustomThemePickerModel picker;
    picker.setNotifier(&notifier());
    picker.start(QString());
    EXPECT_TRUE(picker.isNew());
    EXPECT_EQ(picker.hexText(), "#14110D");

    picker.hexEdited("#a1b2c3");
    EXPECT_EQ(picker.bg(), QColor(0xA1, 0xB2, 0xC3));
    EXPECT_EQ(picker.hexText(), "#a1b2c3"); // left as typed
    picker.hexCommitted();
    EXPECT_EQ(picker.hexText(), "#A1B2C3");
    // Five digits do not parse, so the last good colour stays while the typing is unfinished.
    picker.hexEdited("#12345");
    EXPECT_EQ(picker.bg(), QColor(0xA1, 0xB2, 0xC3));

    picker.selectTarget(CustomThemePickerModel::TextColour);
    // Switching the target replaces the unfinished "#12345" with the text colour's own value.
    EXPECT_EQ(picker.hexText(), "#E7E0D4");
    picker.wheelChanged(QColor::fromRgba(0x80102030)); // no alpha survives
    EXPECT_EQ(picker.text().rgba(), 0xFF102030u);
    EXPECT_EQ(picker.hexText(), "#102030");
    EXPECT_EQ(picker.bg(), QColor(0xA1, 0xB2, 0xC3)); // earlier edits stay

    picker.setName(QString(30, QLatin1Char('n')));
    EXPECT_EQ(picker.name().size(), 24);

    // Cancel: the dialog is closed without Save and nothing is stored.
    settle();
    EXPECT_TRUE(prefs().customThemes.isEmpty());

    picker.setName("   ");
    picker.save();
    settle();
    // The store is asynchronous, and the size assertion that follows guards the indexing into the
    // list.
    settleUntil([&] { return prefs().customThemes.size() == 1; });
    ASSERT_EQ(prefs().customThemes.size(), 1);
    EXPECT_EQ(prefs().customThemes[0].name, "Untitled theme");
    EXPECT_EQ(prefs().theme, "custom");
    EXPECT_EQ(prefs().selectedCustomThemeId, prefs().customThemes[0].id);

    // Editing keeps the id and the place.
    CustomThemePickerModel edit;
    edit.setNotifier(&notifier());
    edit.start(prefs().customThemes[0].id);
    EXPECT_FALSE(edit.isNew());
    edit.setName("Night");
    edit.save();
    settle();
    settleUntil([&] { return prefs().customThemes.size() == 1; });
    ASSERT_EQ(prefs().customThemes.size(), 1);
    EXPECT_EQ(prefs().customThemes[0].name, "Night");
}

// "Pronounce" on selected words edits the rule that has them as its pattern (matched exactly), else adds a rule
// on top, and tells which.
TEST_F(PickerModels, ASelectedPhraseEditsItsRuleOrAddsOneAndSaysWhich)
{
    const TtsFilterRuleList two{{"Mr.", "Mister", true, ""}, {"Dr.", "Doctor", false, "title"}};
    change([&](const ReaderPrefs &p) { return p.copyWith({.ttsFilterRules = two}); });
    TtsFilterRulesModel list;
    list.setNotifier(&notifier());
    EXPECT_EQ(list.indexOfPattern("Dr."), 1);
    EXPECT_EQ(list.indexOfPattern("dr."), -1) << "patterns match exactly";
    EXPECT_EQ(list.indexOfPattern("Dr. "), -1);

    // The index says which rule to replace. The message is returned at once, while the changed
    // rule is waited for separately.
    EXPECT_EQ(list.applyPhraseEditorResult(ttsRuleToMap({"Dr.", "Doc", true, ""}), 1), "TTS rule updated");
    settleUntil([&] { return prefs().ttsFilterRules[1].replacement == "Doc"; });
    ASSERT_EQ(prefs().ttsFilterRules.size(), 2);
    EXPECT_EQ(prefs().ttsFilterRules[1].replacement, "Doc");

    // Opened for a new rule, it stays a new rule on top even when its pattern was typed into an existing one's.
    EXPECT_EQ(list.applyPhraseEditorResult(ttsRuleToMap({"Mr.", "Mr", true, ""}), -1), "TTS rule added");
    settleUntil([&] { return prefs().ttsFilterRules.size() == 3; });
    ASSERT_EQ(prefs().ttsFilterRules.size(), 3);
    EXPECT_EQ(prefs().ttsFilterRules[0].replacement, "Mr");
    // An empty map stands for a dismissed editor, and it wins even over a valid index.
    EXPECT_TRUE(list.applyPhraseEditorResult({}, 0).isEmpty()) << "a dismissed editor changes nothing";
}

TEST_F(PickerModels, SpeechRuleListSearchAndEditorResults)
{
    const TtsFilterRuleList five{{"Mr.", "Mister", true, ""},  {"---", "", true, "dashes"}, {"Dr.", "Doctor", true, ""},
                                 {"~", " ", false, ""},       {"LOL", "laughing", true, "Chat Speak"}};
    change([&](const ReaderPrefs &p) { return p.copyWith({.ttsFilterRules = five}); });
    TtsFilterRulesModel list;
    list.setNotifier(&notifier());
    EXPECT_TRUE(list.showSearch());

    list.setSearch("  CHAT ");
    // The search ignores case and outer spaces and also covers the description: "chat" is found
    // only in "Chat Speak".
    EXPECT_EQ(list.matchingIndexes(), QList<int>{4});
    list.setSearch("doc");
    EXPECT_EQ(list.matchingIndexes(), QList<int>{2});
    // The one visible row is row 0 but carries index 2. Toggling by row position would switch off
    // "Mr." instead.
    list.toggle(list.rows().first().toMap()["index"].toInt(), false); // acts on the full-list index
    settle();
    settleUntil([&] { return !(prefs().ttsFilterRules[2].enabled); });
    EXPECT_FALSE(prefs().ttsFilterRules[2].enabled);
    list.setSearch(" nothing ");
    // Unlike the font picker, this message quotes the search as typed, spaces included.
    EXPECT_EQ(list.emptyText(), "No rules match \" nothing \".");

    list.setSearch("");
    EXPECT_EQ(list.rows()[1].toMap()["replacementText"].toString(), "(removed)");
    EXPECT_EQ(list.rows()[2].toMap()["replacementText"].toString(), "\"Doctor\"");
    EXPECT_EQ(list.rows()[3].toMap()["replacementText"].toString(), "(space)");

    // A new rule with an existing pattern takes that rule's place.
    list.applyEditorResult(ttsRuleToMap({"Dr.", "Doc", true, ""}), -1);
    settle();
    settleUntil([&] { return prefs().ttsFilterRules[2].replacement == "Doc"; });
    // Still five, where applyPhraseEditorResult with -1 would have added a sixth rule beside the
    // old "Dr.".
    EXPECT_EQ(prefs().ttsFilterRules.size(), 5);
    EXPECT_EQ(prefs().ttsFilterRules[2].replacement, "Doc");
    list.applyEditorResult(ttsRuleToMap({"St.", "Saint", true, ""}), -1);
    settle();
    settleUntil([&] { return prefs().ttsFilterRules.first().pattern == "St."; });
    EXPECT_EQ(prefs().ttsFilterRules.first().pattern, "St.");

    TtsFilterRuleEditorModel editor;
    // An empty map with a phrase starts a new rule with the pattern already filled in, so the
    // focus goes to the replacement.
    editor.start({}, "Mrs.");
    EXPECT_FALSE(editor.editMode());
    EXPECT_TRUE(editor.focusReplacement());
    editor.setReplacement(" ");
    EXPECT_FALSE(editor.previewActive());
    editor.setNote("   ");
    EXPECT_EQ(editor.result()["description"].toString(), "");
    // A lone space is a real replacement and is kept, whereas a blank note is reduced to nothing.
    EXPECT_EQ(editor.result()["replacement"].toString(), " ");
    editor.setPattern("");
    EXPECT_FALSE(editor.canConfirm());
    // Without a pattern the result is the same empty map that a dismissed editor gives. A pattern
    // of spaces does count and is kept untrimmed.
    EXPECT_TRUE(editor.result().isEmpty());
    editor.setPattern("  ");
    EXPECT_EQ(editor.result()["pattern"].toString(), "  ");

    editor.start(ttsRuleToMap({"~", "x", false, "n"}), QString());
    EXPECT_TRUE(editor.editMode());
    EXPECT_FALSE(editor.enabled());
}

TEST_F(PickerModels, LocalFontsLoadSmallOnesAndReportImports)
{
    FakeFontLibrary library;
    library.list = {font("small", 100'000), font("big", 5 * 1024 * 1024), font("active", 4 * 1024 * 1024)};
    change([](const ReaderPrefs &p) { return p.copyWith({.fontFamily = QStringLiteral("lf:active")}); });

    LocalFontPickerModel picker;
    picker.setLibrary(&library);
    picker.setNotifier(&notifier());
    QCoreApplication::processEvents();
    EXPECT_EQ(picker.selectedId(), "active");
    EXPECT_FALSE(picker.canUse()); // already the reader font
    EXPECT_TRUE(library.loadRequests.contains("small"));
    EXPECT_TRUE(library.loadRequests.contains("active")); // large, but selected
    EXPECT_FALSE(library.loadRequests.contains("big"));

    picker.select("big");
    QCoreApplication::processEvents();
    EXPECT_TRUE(library.isLoaded("big"));
    // Usable now because it is loaded and is not the font the reader already has.
    EXPECT_TRUE(picker.canUse());
    EXPECT_EQ(library.loadRequests.count("small"), 1); // once per opening

    // Cancelling the file dialog never sets the busy flag.
    QSignalSpy changes(&picker, &LocalFontPickerModel::changed);
    picker.importFiles({});
    // An empty pick returns before any state changes, so not even one change signal goes out.
    EXPECT_EQ(changes.size(), 0);

    library.nextImport = {{font("new", 10)}, {}};
    QSignalSpy messages(&picker, &LocalFontPickerModel::message);
    picker.importFiles({"/tmp/New.ttf"});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0][0].toString(), "Font added");
    EXPECT_EQ(picker.selectedId(), "new");
    EXPECT_FALSE(picker.busy());

    using P = LocalFontProblem;
    const LocalFontEntry a = font("a", 1);
    struct Report {
        LocalFontImportResult result;
        const char *text;
    } reports[] = {
        {{{}, {}}, ""},
        {{{a, a}, {}}, "2 fonts added"},
        {{{}, {{"Serif.woff2", P::webFont}}}, "Serif.woff2 is a web font (WOFF). Pick the TTF or OTF version."},
        {{{a, a}, {{"Serif.woff2", P::webFont}}},
         "2 fonts added · 1 file skipped · Serif.woff2 is a web font (WOFF). Pick the TTF or OTF version."},
        {{{}, {{"a.ttf", P::limit}, {"b.ttf", P::limit}}},
         "2 files skipped · You can keep up to 30 fonts. Delete one to add another."},
    };
    // The parts come in a fixed order: fonts added, files skipped, then the reason. A single
    // skipped file with nothing added gives the reason alone, and two files over the limit share
    // one reason.
    for (const Report &r : reports)
        EXPECT_EQ(localFontImportMessage(r.result), r.text) << r.text;

    picker.remove("new");
    QCoreApplication::processEvents();
    // Removing the selected font leaves nothing selected; the choice does not fall back to the
    // reader's "active".
    EXPECT_EQ(picker.selectedId(), "");

    // Tapping a broken font clears its mark and tries again; a failed use keeps the sheet open.
    library.list << font("cracked", 10);
    library.broken.insert("cracked");
    // The mark has to be cleared before the load, because the fake library refuses any font still
    // marked broken.
    picker.select("cracked");
    QCoreApplication::processEvents();
    EXPECT_FALSE(library.isBroken("cracked"));
    EXPECT_TRUE(library.isLoaded("cracked"));
    library.useWorks = false;
    QSignalSpy closed(&picker, &LocalFontPickerModel::closeRequested);
    picker.use();
    QCoreApplication::processEvents();
    EXPECT_EQ(closed.size(), 0);
}
