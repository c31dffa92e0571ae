/*
 * Exercises reader preferences from the plain record through its JSON, map and row forms up to the
 * notifier that loads and saves them in a database. Notifier tests run each coroutine to its end,
 * then compare two views: the state held in memory and the row read back by separate SQL. Raw SQL
 * also changes the row behind the notifier, which shows what a load or an update really touches.
 * Clock, settings, account and language objects are shared through scopes or singletons, so they
 * must be prepared before the notifier that uses them is built.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/reader_prefs_table.h"
#include "core/logging/log.h"
#include "core/config/preference_store.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/setting_sync.h"
#include "features/reader/data/reader_prefs_row.h"
#include "features/reader/data/tts_filter_rules_setting.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/providers/serial_turns.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"
#include "l10n/localizations.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// Builds an enabled rule without a description, so tests spell out only what they compare.
TtsFilterRule rule(const QString &pattern, const QString &replacement = QStringLiteral("x"))
{
    return TtsFilterRule{pattern, replacement, true, QString()};
}

// Reduces rules to their patterns, for checks where only membership and order matter.
QStringList patterns(const QList<TtsFilterRule> &rules)
{
    QStringList out;
    for (const TtsFilterRule &r : rules)
        out << r.pattern;
    return out;
}

} // namespace

// Turns go one at a time, the next on a later turn of the event loop. Turns that go while one is held and one
// is waited for (their owner destroyed mid-load) are not touched by the holder's ticket afterwards, and the
// waiter still resumes, so it can see its owner gone instead of staying suspended.
TEST(SerialTurns, OneAtATimeAndTurnsThatGoLeaveNobodyWaiting)
{
    // Held by pointer so the test can destroy the turns while one is taken and another awaited.
    auto turns = std::make_unique<SerialTurns>();
    QStringList order;
    // Lives outside the coroutine: the holder finishes at once, but its turn stays taken until the
    // test resets this.
    std::optional<SerialTurns::Ticket> held;
    auto holder = [&]() -> QCoro::Task<> {
        auto turn = turns->take();
        held.emplace(co_await turn);
        order << "held";
    };
    // The name is taken by value so the coroutine keeps its own copy while suspended; the argument
    // passed in is gone by then.
    auto waiter = [&](QString name) -> QCoro::Task<> {
        auto turn = turns->take();
        // This ticket is local, so the turn is given back when the coroutine ends. That is why
        // nothing is busy after "second" has run.
        SerialTurns::Ticket ticket = co_await turn;
        order << name;
    };
    auto first = holder();
    auto second = waiter("second");
    // A free turn is granted without going through the event loop, so the holder has already run
    // to its end here.
    EXPECT_EQ(order, QStringList{"held"});
    EXPECT_EQ(turns->waiting(), 1);
    held.reset();
    EXPECT_EQ(order, QStringList{"held"}) << "never inside the previous holder";
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (QStringList{"held", "second"}));
    EXPECT_FALSE(turns->busy());

    auto third = holder();
    auto fourth = waiter("fourth");
    // Destroyed with one ticket out and "fourth" still suspended, the case in which a waiter could
    // be left hanging.
    turns.reset();
    held.reset(); // releases nothing: the turns are gone
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (QStringList{"held", "second", "held", "fourth"}));
}

TEST(ReaderPrefsRecord, DefaultsAndCopyWith)
{
    const ReaderPrefs p;
    EXPECT_EQ(p.theme, "sepia");
    EXPECT_EQ(p.fontFamily, "newsreader");
    EXPECT_EQ(p.ttsFilterRules, defaultTtsFilterRules());
    EXPECT_EQ(p.mainSelectionActions, defaultMainSelectionActions());
    EXPECT_EQ(p.visibleReaderActions, defaultReaderActions());
    EXPECT_TRUE(p.twoFingerGesturesOn());
    EXPECT_EQ(p.ttsFollowViewportAlignment(), 0.5);

    // An empty change set must give back an equal record.
    EXPECT_EQ(p.copyWith({}), p);
    const ReaderPrefs selected = p.copyWith({.selectedCustomThemeId = QStringLiteral("a")});
    // In a change set nullopt means "leave as it is", so copyWith cannot clear the selected theme.
    EXPECT_EQ(selected.copyWith({.selectedCustomThemeId = std::nullopt}).selectedCustomThemeId, "a");

    // Carried-only fields survive every copy.
    const ReaderPrefs carried = p.withCarried("chapter", "espeak", QDateTime::fromSecsSinceEpoch(5));
    // Two copies in a row, so a field lost by either one would show.
    const ReaderPrefs copied = carried.copyWith({.fontSize = 30.0}).copyWith({.theme = QStringLiteral("dark")});
    EXPECT_EQ(copied.volumeKeyAction, "chapter");
    EXPECT_EQ(copied.ttsDeviceEngine, "espeak");
    EXPECT_EQ(copied.ttsFilterRulesSyncedAt, QDateTime::fromSecsSinceEpoch(5));
    EXPECT_EQ(copied.fontSize, 30.0);

    const ReaderPrefs gestures = p.copyWith({.pinchFontSize = false, .twoFingerTapAction = QStringLiteral("tts")});
    // One gesture is enough: with pinch off the tap action still keeps them on, and only when that
    // is "off" too does the answer become false.
    EXPECT_TRUE(gestures.twoFingerGesturesOn());
    EXPECT_FALSE(gestures.copyWith({.twoFingerTapAction = QStringLiteral("off")}).twoFingerGesturesOn());
    EXPECT_EQ(p.copyWith({.ttsFollowAlignment = QStringLiteral("top")}).ttsFollowViewportAlignment(), 0.25);
}

TEST(ReaderPrefsJson, FilterRules)
{
    // Compared as exact text: key order is fixed and an empty description is left out.
    EXPECT_EQ(ReaderPrefs::encodeTtsFilterRules(defaultTtsFilterRules()),
              R"([{"pattern":"---","replacement":" ","enabled":true},{"pattern":"***","replacement":" ","enabled":true},{"pattern":"...","replacement":", ","enabled":true}])");
    // Empty or unreadable text decodes to no rules and does not bring the default rules back.
    for (const char *text : {"", "[]", "{}", "not json"})
        EXPECT_TRUE(ReaderPrefs::decodeTtsFilterRules(text).isEmpty()) << text;

    // 131 characters: a space, 125 n and 5 m. Trimming comes before the cut at 120, which leaves
    // 120 n; cutting first would leave only 119 after the trim.
    const QString longNote = QString(" ") + QString(125, 'n') + QString(5, 'm');
    const TtsFilterRuleList rules = ReaderPrefs::decodeTtsFilterRules(
        QStringLiteral(R"([{"pattern":"","replacement":"a"},{"pattern":"b","replacement":3},)"
                       R"({"pattern":"c","replacement":"d","enabled":"no","description":"%1"},)"
                       R"({"pattern":"e","replacement":"","enabled":false,"description":"line\r\nbreak "}, 7])")
            .arg(longNote));
    // Five entries go in and two survive. The empty pattern, the numeric replacement and the bare
    // 7 are dropped, while an empty replacement is valid.
    ASSERT_EQ(rules.size(), 2);
    // "enabled" held the text "no", which is not a boolean, so the rule counts as enabled.
    EXPECT_TRUE(rules[0].enabled);
    EXPECT_EQ(rules[0].description, QString(120, 'n').trimmed());
    EXPECT_FALSE(rules[1].enabled);
    // Carriage return and line feed each become a space, hence two in the middle; the trailing
    // space is trimmed.
    EXPECT_EQ(rules[1].description, "line  break");
    EXPECT_EQ(ttsFilterRuleJson(rule("p", "")), R"({"pattern":"p","replacement":"","enabled":true})");
}

TEST(ReaderPrefsJson, ThemesColoursAndActions)
{
    // A single theme object without a "themes" list is still read. It becomes a one-entry
    // collection with a fixed id and name, and is selected.
    const CustomThemeCollection legacy = CustomThemeCollection::decode(R"({"bg":4278190080,"text":4294967295,"accent":1})");
    ASSERT_EQ(legacy.themes.size(), 1);
    EXPECT_EQ(legacy.themes[0].id, "legacy");
    EXPECT_EQ(legacy.themes[0].name, "Custom");
    EXPECT_EQ(legacy.selected, "legacy");

    const CustomThemeCollection numberSelected = CustomThemeCollection::decode(
        R"({"themes":[{"id":"a","name":"A","bg":1,"text":2,"accent":3},{"id":"b","bg":"x","text":2,"accent":3}],"selected":5})");
    // The second entry has text for its background and no name, so it is dropped. The numeric
    // selection is ignored rather than converted.
    EXPECT_EQ(numberSelected.themes.size(), 1);
    EXPECT_FALSE(numberSelected.selected.has_value());
    EXPECT_EQ(CustomThemeCollection::decode("[1]"), CustomThemeCollection());

    const CustomThemeCollection both{{CustomReaderTheme{"a", "A \"q\"", 0xFF000000, 0xFFFFFFFF, 0xFF112233}}, "a"};
    // Colours are written as unsigned decimals: 0xFF112233 is 4279312947, beyond the range of a
    // signed 32-bit integer.
    EXPECT_EQ(both.encode(),
              R"({"themes":[{"id":"a","name":"A \"q\"","bg":4278190080,"text":4294967295,"accent":4279312947}],"selected":"a"})");
    EXPECT_EQ(CustomThemeCollection::decode(both.encode()), both);
    // Names and ids that look like placeholders are stored as typed, and the document stays readable.
    const CustomThemeCollection marks{{CustomReaderTheme{"%1", "Tea 100%3", 0xFF000001, 0xFF000002, 0xFF000003},
                                       CustomReaderTheme{"b", "%2%5", 0xFF000004, 0xFF000005, 0xFF000006}}, "%1"};
    EXPECT_EQ(CustomThemeCollection::decode(marks.encode()), marks) << marks.encode().toStdString();
    // No selection is written as an explicit null, not by leaving the key out.
    EXPECT_EQ(CustomThemeCollection().encode(), R"({"themes":[],"selected":null})");

    const ColorList colors = ReaderPrefs::decodeCustomHighlightColors(R"([4294901760,"red",4294901760])");
    // Entries that are not numbers are skipped but repeated colours stay, unlike the hidden keys
    // below, where the second "gold" goes.
    EXPECT_EQ(colors, (ColorList{0xFFFF0000, 0xFFFF0000}));
    EXPECT_EQ(ReaderPrefs::encodeCustomHighlightColors({0x00000001}), "[1]");
    EXPECT_EQ(ReaderPrefs::decodeHiddenBuiltInHighlightKeys(R"(["gold",1,"gold","rose"])"), (QStringList{"gold", "rose"}));

    using A = ReaderAction;
    // The display action is put in even when the stored list is empty.
    EXPECT_EQ(decodeVisibleReaderActions("[]"), (QList<A>{A::display}));
    // The repeated "ai", the "x" and the number fall out. Four actions beside display are kept,
    // and "story", which comes after them, is not.
    EXPECT_EQ(decodeVisibleReaderActions(R"(["ai","ai","x",1,"tts","toc","rsvp","story","display"])"),
              (QList<A>{A::ai, A::tts, A::toc, A::rsvp, A::display}));
    // Unreadable text gives the defaults, whereas a readable empty list counts as a choice.
    EXPECT_EQ(decodeVisibleReaderActions("{"), defaultReaderActions());
    using S = SelectionQuickAction;
    // The default set is stored as an empty string, which keeps it distinct from "[]", a toolbar
    // deliberately left with no main actions.
    EXPECT_EQ(encodeMainSelectionActions(defaultMainSelectionActions()), "");
    EXPECT_EQ(decodeMainSelectionActions("[]"), QList<S>());
    // Of the four entries a single "ask" is left; neither "highlight" nor "off" is taken into the
    // main list.
    EXPECT_EQ(decodeMainSelectionActions(R"(["highlight","ask","ask","off"])"), QList<S>{S::ask});
    // Copy is written first although highlight was passed first, so the caller's order is not
    // kept.
    EXPECT_EQ(encodeHiddenSelectionActions({S::highlight, S::copy}), R"(["copy","highlight"])");
}

// The reading surfaces get the record as the map QML holds: reading it back gives the same record, lists and
// optional values included (a custom theme lost on the way would paint the pages in another theme's colours).
TEST(ReaderPrefsRecord, TheMapFormReadsBackWhole)
{
    const ReaderPrefs plain;
    // The default record covers the optional values that are not set.
    EXPECT_EQ(ReaderPrefs::fromVariantMap(plain.toVariantMap()), plain);

    using S = SelectionQuickAction;
    ReaderPrefs full = plain.withCarried("chapter", "espeak", QDateTime::fromSecsSinceEpoch(5));
    full.fontSize = 23.5;
    full.theme = QStringLiteral("custom");
    full.customThemes = CustomThemeList{CustomReaderTheme{"ct_1", "Moss", 0xFF3A5F0B, 0xFFE7E0D4, 0xFFD4A574},
                                        CustomReaderTheme{"ct_2", "Ink", 0xFF000001, 0xFFFFFFFE, 0xFF112233}};
    full.selectedCustomThemeId = QStringLiteral("ct_2");
    full.ttsFilterRules = TtsFilterRuleList{rule("Dr.", "Doctor"), TtsFilterRule{"x", "", false, "note"}};
    full.ttsFilterRulesUpdatedAt = QDateTime::fromSecsSinceEpoch(1700000000);
    // The second colour is half transparent, so a map form that dropped alpha would be noticed.
    full.customHighlightColors = ColorList{0xFF00FF00, 0x80123456};
    full.hiddenBuiltInHighlightKeys = QStringList{"rose"};
    full.hiddenSelectionActions = QList<S>{S::ask};
    full.mainSelectionActions = QList<S>{S::copy, S::speak};
    full.visibleReaderActions = QList<ReaderAction>{ReaderAction::toc, ReaderAction::display};
    // Guards the round trip below: two default records would compare equal without proving
    // anything.
    ASSERT_NE(full, plain);
    EXPECT_EQ(ReaderPrefs::fromVariantMap(full.toVariantMap()), full);
    // Picks out the selected theme: ct_2 has this background, and falling back to the first entry
    // would give 0xFF3A5F0B.
    EXPECT_EQ(ReaderTheme::colorsForPrefs(ReaderPrefs::fromVariantMap(full.toVariantMap())).bg, QColor::fromRgba(0xFF000001));
}

TEST(ReaderPrefsRow, RepairsOutOfRangeValues)
{
    // Fields not set here keep the row type's own defaults. Those that are set hold values the
    // reader cannot use as they stand.
    ReaderPrefsLocal row;
    row.keepScreenOnMinutes = 7;
    row.toolbarTapCount = 3;
    row.selectionLongPressAction = "nonsense";
    row.tapScrollPercent = 150;
    row.autoScrollSpeed = 1.0;
    row.rsvpWpm = 50;
    row.rsvpChunk = 9;
    row.readingGoalKind = "dailyMinutes";
    row.readingGoalTarget = 0;
    row.tapZoneMode = "everywhere";
    row.statusOverlay = "";
    row.ttsFollowAlignment = "Top";
    row.fontSize = 0;
    // NaN compares false with every bound, so a simple range check would not catch it.
    row.ttsSpeed = std::numeric_limits<double>::quiet_NaN();
    row.customThemeJson = "garbage";
    const ReaderPrefs p = readerPrefsFromRow(row);
    EXPECT_EQ(p.keepScreenOnMinutes, 5);
    EXPECT_EQ(p.toolbarTapCount, 1);
    EXPECT_EQ(p.selectionLongPressAction, "");
    // Numbers beyond a limit move to that limit: 150 becomes 100 here, and below a speed of 1
    // becomes 10, 50 words become 100 and a chunk of 9 becomes 3.
    EXPECT_EQ(p.tapScrollPercent, 100);
    EXPECT_EQ(p.autoScrollSpeed, 10.0);
    EXPECT_EQ(p.rsvpWpm, 100);
    EXPECT_EQ(p.rsvpChunk, 3);
    // The kind itself was valid, but a target of 0 switches the goal off; with a target of 3
    // further down the same kind is kept.
    EXPECT_EQ(p.readingGoalKind, "off");
    EXPECT_EQ(p.tapZoneMode, "bottomOnly");
    EXPECT_EQ(p.statusOverlay, "top");
    // Matching is case-sensitive, so "Top" is unknown and falls back to "center".
    EXPECT_EQ(p.ttsFollowAlignment, "center");
    // A zero size is replaced by the default 20, not raised to a smallest size.
    EXPECT_EQ(p.fontSize, 20.0);
    EXPECT_EQ(p.ttsSpeed, 1.0);
    EXPECT_TRUE(p.customThemes.isEmpty());

    // -1 is an accepted value of its own and must not be repaired the way 7 is.
    row.keepScreenOnMinutes = -1;
    row.readingGoalTarget = 3;
    EXPECT_EQ(readerPrefsFromRow(row).keepScreenOnMinutes, -1);
    EXPECT_EQ(readerPrefsFromRow(row).readingGoalKind, "dailyMinutes");
}

// Gives each test a data directory, an application scope with a fake clock and a started database.
// Members are built in declaration order, so directory and scope exist before the constructor body
// uses them, and they are destroyed in reverse, the scope before the directory.
class ReaderPrefsNotifierTest : public ::testing::Test
{
protected:
    ReaderPrefsNotifierTest()
    {
        auto clock = std::make_unique<FakeClock>();
        // The pointer is taken before ownership moves to the scope. It stays usable only as long
        // as the scope keeps this clock.
        m_clock = clock.get();
        m_scope.scope().set<Clock>(std::move(clock));
        // Paths are reset before the database starts, so none from an earlier test is carried into
        // it.
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
    }
    AppDatabase &db() { return DatabaseService::instance().db(); }
    // Reads the stored row directly, past the notifier. If the table is empty this returns a
    // default-constructed row instead of failing, so a missing row shows up only through the
    // values compared.
    ReaderPrefsLocal row()
    {
        auto task = db().run([table = db().readerPrefs()](SqlConnection &c) {
            return c.selectRows(table, "SELECT * FROM reader_prefs WHERE id = 1").value(0);
        });
        return runTask(task);
    }
    // Changes the database without telling the notifier, whose state stays as it was until it
    // reloads or updates.
    void exec(const QString &sql)
    {
        runTask(db().execute(sql));
    }
    // Waits for the load to finish, so the state seen afterwards comes from the row and not from
    // the initial defaults.
    std::unique_ptr<ReaderPrefsNotifier> loadedNotifier()
    {
        auto notifier = std::make_unique<ReaderPrefsNotifier>();
        runTask(notifier->whenLoaded());
        return notifier;
    }

    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeClock *m_clock = nullptr;
};

TEST_F(ReaderPrefsNotifierTest, NewRecordLoadsSeedAndUpdateKeepsSpeechColumns)
{
    auto notifier = loadedNotifier();
    EXPECT_EQ(notifier->state().theme, "sepia");
    EXPECT_EQ(notifier->state().fontFamily, "newsreader");
    // The seeded row holds the default rules written out in full.
    EXPECT_EQ(row().ttsFilterRulesJson, ReaderPrefs::encodeTtsFilterRules(defaultTtsFilterRules()));

    // The speech controller writes its own columns meanwhile; the settings writer leaves them alone.
    exec("UPDATE reader_prefs SET tts_voice = 'aria', tts_pitch = 1.4, tts_device_engine = 'e' WHERE id = 1");
    runTask(notifier->updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.fontSize = 24.0}); }));
    EXPECT_EQ(notifier->state().fontSize, 24.0);
    const ReaderPrefsLocal stored = row();
    EXPECT_EQ(stored.fontSize, 24.0);
    // The notifier loaded before the voice was changed, so saving its whole record would have
    // overwritten this value.
    EXPECT_EQ(stored.ttsVoice, "aria");
    EXPECT_EQ(stored.ttsPitch, 1.4);
}

TEST_F(ReaderPrefsNotifierTest, LoadRepairsAndMissingRowIsCreatedByFirstUpdate)
{
    exec("UPDATE reader_prefs SET keep_screen_on_minutes = 7, tap_scroll_percent = 150 WHERE id = 1");
    auto notifier = loadedNotifier();
    EXPECT_EQ(notifier->state().keepScreenOnMinutes, 5);
    EXPECT_EQ(notifier->state().tapScrollPercent, 100);
    EXPECT_EQ(row().keepScreenOnMinutes, 7); // not written back by the load

    exec("DELETE FROM reader_prefs");
    runTask(notifier->reloadFromDb());
    EXPECT_EQ(notifier->state().keepScreenOnMinutes, 5); // no row: the state stays
    runTask(notifier->updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.margin = QStringLiteral("wide")}); }));
    EXPECT_EQ(row().margin, "wide");
    // The update writes the state held in memory, so the repaired 5 now reaches the new row
    // although the load never stored it.
    EXPECT_EQ(row().keepScreenOnMinutes, 5);
}

// The seeded translation target is repaired from the language the user picked in the application, which
// speaks for them before the system's; a picked Vietnamese keeps the seed.
TEST_F(ReaderPrefsNotifierTest, SeededTargetLanguageFollowsTheChosenInterfaceLanguage)
{
    struct Case {
        const char *chosen;
        const char *stored;
    };
    for (const Case c : {Case{"de", "de"}, Case{"vi", "vi"}}) {
        SCOPED_TRACE(c.chosen);
        // The first pass leaves "de" behind, so the seed is put back for the second.
        exec("UPDATE reader_prefs SET translate_target_lang = 'vi' WHERE id = 1");
        // This flag marks the repair as done; without removing it the second pass would skip the
        // repair.
        AppScope::instance().prefs().remove(QStringLiteral("translate_target_seed_repaired_v1"));
        // The language has to be set before the notifier exists, because the repair starts from
        // its load.
        CurrentLocalizations::instance().setChosenLanguage(QString::fromLatin1(c.chosen));
        auto notifier = loadedNotifier();
        // The repair goes on after loading, so its flag is awaited. For "vi" the language does not
        // change, and the flag is the only sign that the repair ran.
        ASSERT_TRUE(waitUntil([] {
            return AppScope::instance().prefs().getBool(QStringLiteral("translate_target_seed_repaired_v1")).value_or(false);
        }));
        settleUntil([&] { return notifier->state().translateTargetLang == QLatin1String(c.stored); });
        EXPECT_EQ(row().translateTargetLang, c.stored);
        EXPECT_EQ(notifier->state().translateTargetLang, c.stored);
    }
    // The localizations object is shared by the whole process, so the choice is cleared for later
    // tests.
    CurrentLocalizations::instance().setChosenLanguage(QString());
}

TEST_F(ReaderPrefsNotifierTest, OverlappingUpdatesBothLandAndFailuresReachTheCaller)
{
    // Built without waiting for the load, unlike in the other tests, so both updates are queued
    // ahead of it.
    auto notifier = std::make_unique<ReaderPrefsNotifier>();
    // Started before the load finished and before each other: each sees the result of the one before.
    auto first = notifier->updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.fontSize = p.fontSize + 1}); });
    auto second = notifier->updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.fontSize = p.fontSize + 1}); });
    runTask(first);
    runTask(second);
    // The default 20 plus two steps. If both updates had started from the same record, one step
    // would be lost and this would be 21.
    EXPECT_EQ(notifier->state().fontSize, 22.0);
    EXPECT_EQ(row().fontSize, 22.0);

    LogCapture log;
    const ReaderPrefs before = notifier->state();
    // Without its table the next write must fail.
    exec("DROP TABLE reader_prefs");
    EXPECT_ANY_THROW(runTask(notifier->updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.fontSize = 9.0}); })));
    // A failed write leaves the state as it was, so the screen never shows a size that was not
    // stored.
    EXPECT_EQ(notifier->state(), before);
    EXPECT_TRUE(log.contains("[ReaderPrefs] write failed")) << log.lines().join("\n").toStdString();
}

TEST_F(ReaderPrefsNotifierTest, ActionsAndPalette)
{
    auto notifier = loadedNotifier();
    using A = ReaderAction;
    runTask(notifier->setReaderActions({}));
    // An empty choice still leaves display, the entry that cannot be removed.
    EXPECT_EQ(notifier->state().visibleReaderActions, QList<A>{A::display});
    runTask(notifier->setReaderActions({A::bookmark, A::display}));
    runTask(notifier->toggleReaderAction(A::ai, true));
    // The new action goes in before display, which stays last.
    EXPECT_EQ(notifier->state().visibleReaderActions, (QList<A>{A::bookmark, A::ai, A::display}));
    // Has no effect: display is still there in the list compared below.
    runTask(notifier->toggleReaderAction(A::display, false));
    runTask(notifier->toggleReaderAction(A::tts, true));
    runTask(notifier->toggleReaderAction(A::toc, true));
    runTask(notifier->toggleReaderAction(A::rsvp, true)); // a fifth: refused
    EXPECT_EQ(notifier->state().visibleReaderActions, (QList<A>{A::bookmark, A::ai, A::tts, A::toc, A::display}));
    runTask(notifier->resetReaderActions());
    EXPECT_EQ(decodeVisibleReaderActions(row().visibleReaderActionsJson), defaultReaderActions());

    using S = SelectionQuickAction;
    // Eleven actions are switched off one after another and each move is accepted. Only after that
    // is switching highlight off refused.
    for (S action : selectionToolbarActions().mid(0, 11))
        EXPECT_TRUE(runTask(notifier->setSelectionToolbarPlacement(action, SelectionToolbarPlacement::off)));
    // A refused move writes nothing: a value put in the row behind the notifier's back stays.
    exec("UPDATE reader_prefs SET theme = 'amoled' WHERE id = 1");
    EXPECT_FALSE(runTask(notifier->setSelectionToolbarPlacement(S::highlight, SelectionToolbarPlacement::off)));
    EXPECT_EQ(row().theme, "amoled");
    EXPECT_TRUE(runTask(notifier->setSelectionToolbarPlacement(S::highlight, SelectionToolbarPlacement::more)));
    // "more" is the middle place: the action is neither hidden nor in the main toolbar, so it is
    // missing from both lists.
    EXPECT_FALSE(notifier->state().hiddenSelectionActions.contains(S::highlight));
    EXPECT_FALSE(notifier->state().mainSelectionActions.contains(S::highlight));

    runTask(notifier->addCustomHighlightColor(0xFFFF0000));
    // Adding the same colour again does not store it twice.
    runTask(notifier->addCustomHighlightColor(0xFFFF0000));
    runTask(notifier->hideBuiltInHighlightColor("gold"));
    EXPECT_EQ(notifier->state().customHighlightColors, ColorList{0xFFFF0000});
    const QString storedColors = row().customHighlightColorsJson;
    runTask(notifier->removeCustomHighlightColor(0xFF00FF00));
    // Removing a colour that is not in the list leaves the stored text unchanged.
    EXPECT_EQ(row().customHighlightColorsJson, storedColors);
    // One custom colour and the three built-in ones left once gold is hidden.
    EXPECT_EQ(mergedHighlightPalette(notifier->state().customHighlightColors,
                                     notifier->state().hiddenBuiltInHighlightKeys).size(), 4);
}

TEST_F(ReaderPrefsNotifierTest, FilterRuleListOperations)
{
    auto notifier = loadedNotifier();
    runTask(notifier->addTtsFilterRule(rule("")));
    // A rule with an empty pattern is refused before anything is stored, so no edit time appears.
    EXPECT_FALSE(row().ttsFilterRulesUpdatedAt.has_value());
    runTask(notifier->addTtsFilterRule(rule("Dr.")));
    // A new rule goes in front of the existing ones.
    EXPECT_EQ(patterns(notifier->state().ttsFilterRules), (QStringList{"Dr.", "---", "***", "..."}));
    EXPECT_EQ(row().ttsFilterRulesUpdatedAt, m_clock->nowUtc().toLocalTime());

    runTask(notifier->replaceTtsFilterRules({rule("Q", "1"), rule("R"), rule("Q", "2"), rule("")}));
    // Patterns are unique within the list: the second Q and the empty rule are dropped.
    EXPECT_EQ(patterns(notifier->state().ttsFilterRules), (QStringList{"Q", "R"}));
    runTask(notifier->addTtsFilterRules({rule("P"), rule("Q", "new")}));
    EXPECT_EQ(patterns(notifier->state().ttsFilterRules), (QStringList{"P", "Q", "R"}));
    // A known pattern takes the new replacement instead of appearing twice.
    EXPECT_EQ(notifier->state().ttsFilterRules[1].replacement, "new");

    // The clock moves on so that any write below would leave a different edit time.
    m_clock->advance(std::chrono::seconds(10));
    const auto stamp = row().ttsFilterRulesUpdatedAt;
    runTask(notifier->addTtsFilterRules({rule("")}));
    // None of these calls changes the list: the rule is already enabled, index 3 lies past the
    // three rules at 0 to 2, and the move ends where it began. They must not renew the edit time,
    // or the list would look newly edited to the exchange.
    runTask(notifier->toggleTtsFilterRule(0, true));
    runTask(notifier->removeTtsFilterRule(3));
    runTask(notifier->updateTtsFilterRule(3, rule("Z")));
    runTask(notifier->reorderTtsFilterRule(1, 1));
    EXPECT_EQ(row().ttsFilterRulesUpdatedAt, stamp);

    runTask(notifier->replaceTtsFilterRules({rule("A"), rule("B"), rule("C"), rule("D")}));
    // The target index counts after removal: taking A out leaves B, C, D, and position 2 there
    // gives B, C, A, D. Counting before removal would give B, A, C, D.
    runTask(notifier->reorderTtsFilterRule(0, 2));
    EXPECT_EQ(patterns(notifier->state().ttsFilterRules), (QStringList{"B", "C", "A", "D"}));
    runTask(notifier->reorderTtsFilterRule(3, 0));
    EXPECT_EQ(patterns(notifier->state().ttsFilterRules), (QStringList{"D", "B", "C", "A"}));
    runTask(notifier->toggleTtsFilterRule(1, false));
    EXPECT_FALSE(ReaderPrefs::decodeTtsFilterRules(row().ttsFilterRulesJson)[1].enabled);
    runTask(notifier->replaceTtsFilterRules({}));
    // An emptied list is stored as "[]", so the default rules do not come back.
    EXPECT_EQ(row().ttsFilterRulesJson, "[]");
}

namespace {

// Records what the exchange was asked to do.
class RecordingSettingSync : public SettingSyncService
{
public:
    QCoro::Task<> push(const SyncedSetting &setting) override
    {
        ++pushes;
        // Reads through the setting as a real exchange would, so the test sees what would have
        // been sent.
        auto read = setting.read();
        lastSnapshot = co_await read;
    }
    // Only counts the call; the setting is neither read nor changed.
    QCoro::Task<> sync(const SyncedSetting &) override
    {
        ++syncs;
        co_return;
    }
    int pushes = 0;
    int syncs = 0;
    SettingSyncSnapshot lastSnapshot;
};

} // namespace

TEST_F(ReaderPrefsNotifierTest, FilterRulesExchangeOnlyWhenSignedIn)
{
    auto sync = std::make_unique<RecordingSettingSync>();
    // Kept for the checks, because the scope owns the object after the move.
    RecordingSettingSync *recorder = sync.get();
    m_scope.scope().set<SettingSyncService>(std::move(sync));
    auto notifier = loadedNotifier();

    runTask(notifier->addTtsFilterRule(rule("guest")));
    // Gives a push queued by the edit a chance to run, so the zero below means more than "not
    // yet".
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder->pushes, 0);

    AccountStateSource::instance().setState({true, false, "u1"});
    AccountStateSource::instance().setState({true, false, "u2"});
    AccountStateSource::instance().setState({true, true, "g"});
    // The two accounts cause one exchange each, while the state with the second flag set causes
    // none.
    EXPECT_EQ(recorder->syncs, 2);

    AccountStateSource::instance().setState({true, false, "u2"});
    runTask(notifier->pushTtsFilterRules());
    EXPECT_EQ(recorder->pushes, 1);
    // The rule was added before signing in and never exchanged, so it still counts as waiting. It
    // comes first because new rules go in front.
    EXPECT_TRUE(recorder->lastSnapshot.pending());
    EXPECT_EQ(recorder->lastSnapshot.value.toArray().first().toObject().value("pattern").toString(), "guest");
}

TEST_F(ReaderPrefsNotifierTest, FilterRulesSettingAppliesAndStamps)
{
    auto notifier = loadedNotifier();
    const TtsFilterRulesSetting setting(db());
    const QDateTime client = QDateTime::fromSecsSinceEpoch(1000);
    const QDateTime server = QDateTime::fromSecsSinceEpoch(2000);
    runTask(setting.applyRemote(client, server, QJsonArray{QJsonObject{{"pattern", "a"}, {"replacement", "b"}},
                                                            QJsonObject{{"replacement", "c"}}}));
    // The entry without a pattern is dropped, and the valid one gains its "enabled" key.
    EXPECT_EQ(row().ttsFilterRulesJson, R"([{"pattern":"a","replacement":"b","enabled":true}])");
    // An object is not a list of rules, so the stored rule survives instead of being replaced by
    // nothing.
    runTask(setting.applyRemote(client, server, QJsonObject{}));
    EXPECT_EQ(ReaderPrefs::decodeTtsFilterRules(row().ttsFilterRulesJson).size(), 1);

    runTask(setting.stampSynced(client.addSecs(1))); // not the stamp that was sent: nothing
    // This is the server time left by applyRemote, since the refused stamp wrote nothing.
    EXPECT_EQ(row().ttsFilterRulesSyncedAt, server);
    // The stamp counts only while the stored edit time equals the one that was sent. If the rules
    // were edited during the exchange the times differ, and the newer edit stays waiting.
    runTask(setting.stampSynced(client));
    EXPECT_EQ(row().ttsFilterRulesSyncedAt, m_clock->nowUtc().toLocalTime());
}

TEST_F(ReaderPrefsNotifierTest, ThemePicksFollowTheSystem)
{
    bool systemDark = false;
    // The probe is a replaceable function shared by all notifiers. This one refers to a local
    // variable, so it must be replaced again before the test returns.
    ReaderPrefsNotifier::systemDarkProbe() = [&] { return systemDark; };
    auto notifier = loadedNotifier();
    runTask(notifier->setThemeFollowSystem(true));
    // Turning following on in light mode makes the current theme the day theme.
    EXPECT_EQ(notifier->state().dayTheme, "sepia");
    // With no explicit slot the last argument says dark, so the night theme is set. The probe
    // still reports light, which is why the shown theme stays sepia.
    runTask(notifier->pickTheme("amoled", std::nullopt, true));
    EXPECT_EQ(notifier->state().nightTheme, "amoled");
    EXPECT_EQ(notifier->state().theme, "sepia");

    systemDark = true;
    runTask(notifier->syncThemeWithSystem());
    // The brightness differs from the one last seen, so the night theme takes over.
    EXPECT_EQ(notifier->state().theme, "amoled");
    runTask(notifier->toggleDayNight());
    EXPECT_EQ(notifier->state().theme, "sepia");
    runTask(notifier->syncThemeWithSystem()); // back to the foreground, same mode: the toggle holds
    EXPECT_EQ(notifier->state().theme, "sepia");

    runTask(notifier->saveCustomTheme({"x", "Mine", 0xFF101010, 0xFFEEEEEE, 0xFF00FF00}));
    // The slot stores the theme by id, while the shown theme is just "custom" and relies on the
    // selected id saved with the collection.
    EXPECT_EQ(notifier->state().nightTheme, "custom:x");
    EXPECT_EQ(notifier->state().theme, "custom");
    EXPECT_EQ(CustomThemeCollection::decode(row().customThemeJson).selected, "x");
    ReaderPrefsNotifier::systemDarkProbe() = &ReaderPrefsNotifier::platformDark;
}

TEST_F(ReaderPrefsNotifierTest, SavedCustomThemeRemembersTheBrightnessItWasPlacedBy)
{
    bool systemDark = false;
    ReaderPrefsNotifier::systemDarkProbe() = [&] { return systemDark; };
    auto notifier = loadedNotifier();
    runTask(notifier->setThemeFollowSystem(true)); // seen light
    systemDark = true;                              // turned dark while nothing asked
    runTask(notifier->saveCustomTheme({"n", "Night", 0xFF101010, 0xFFEEEEEE, 0xFF00FF00}));
    // The save asks the probe itself: relying on the light mode seen earlier would have put the
    // theme in the day slot.
    EXPECT_EQ(notifier->state().nightTheme, "custom:n");
    EXPECT_EQ(notifier->state().theme, "custom");
    runTask(notifier->toggleDayNight());
    // The day theme was left untouched by the save.
    EXPECT_EQ(notifier->state().theme, "sepia");
    // The save saw the dark desktop already: coming back in the same brightness keeps the switch.
    runTask(notifier->syncThemeWithSystem());
    EXPECT_EQ(notifier->state().theme, "sepia");
    // Puts the platform's own probe back, since the lambda's captured variable ends with this
    // test.
    ReaderPrefsNotifier::systemDarkProbe() = &ReaderPrefsNotifier::platformDark;
}
