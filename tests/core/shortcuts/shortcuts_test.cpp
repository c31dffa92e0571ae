/*
 * Checks the keyboard shortcut system from chord values up to key presses in a real window. Chords
 * are made from Qt keys and held in binding sets whose edits return new sets; a notifier stores
 * them as JSON and drops the preference key when nothing differs from the defaults. A dispatcher
 * passes an action to the last handler registered for its scope, and the window tests send keys,
 * pastes and mouse buttons through AppShortcutsRules and AppShortcutsHost. Their fixture replaces
 * the app hooks with recorders, so calls lists the hooks that ran, in order.
 */
#include "core/config/preference_store.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/shortcuts/shortcuts.h"
#include "core/state/app_scope.h"
#include "support/temp_data_dir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using C = ShortcutChord;

QStringList labels(const QList<ShortcutChord> &chords)
{
    QStringList out;
    for (const ShortcutChord &chord : chords)
        out << chord.label();
    return out;
}

TEST(ShortcutCatalogue, DefaultsLabelsAndUniqueness)
{
    ASSERT_EQ(int(appShortcuts().size()), kAppShortcutCount);
    const ShortcutBindings defaults;
    EXPECT_EQ(labels(defaults.chordsFor(AppShortcut::pageForward)), (QStringList{"→", "PgDn", "Space"}));
    EXPECT_EQ(labels(defaults.chordsFor(AppShortcut::pageBack)), (QStringList{"←", "PgUp", "Shift+Space"}));
    EXPECT_EQ(labels(defaults.chordsFor(AppShortcut::fontBigger)), (QStringList{"Ctrl+=", "Ctrl++", "Ctrl+Num +"}));
    EXPECT_EQ(labels(defaults.chordsFor(AppShortcut::fontSmaller)), (QStringList{"Ctrl+−", "Ctrl+Num −"}));
    EXPECT_EQ(labels(defaults.chordsFor(AppShortcut::toggleToolbars)), (QStringList{"Enter", "Num Enter"}));
    EXPECT_EQ(labels(defaults.chordsFor(AppShortcut::contents)), QStringList{"Ctrl+Shift+C"});
    EXPECT_EQ(labels(defaults.chordsFor(AppShortcut::toggleSidebar)), QStringList{"Ctrl+\\"});
    EXPECT_EQ(labels(defaults.chordsFor(AppShortcut::toggleFullScreen)), QStringList{"F11"});
    EXPECT_EQ(labels(defaults.chordsFor(AppShortcut::dismiss)), QStringList{"Esc"});
    EXPECT_EQ(C(C::kArrowUp, true, true, true, true).label(), QStringLiteral("Ctrl+Alt+Shift+Win+↑"));
    EXPECT_EQ(C::plain('k').toString(), QStringLiteral("ShortcutChord(K)"));

    // No chord is a default of two actions.
    QSet<ShortcutChord> seen;
    // The expression tests before it inserts, and the comma operator turns the insert into true. A
    // chord met a second time skips the insert and fails under its own label.
    for (const AppShortcutInfo &info : appShortcuts())
        for (const ShortcutChord &chord : info.defaults)
            EXPECT_TRUE(!seen.contains(chord) && (seen.insert(chord), true)) << chord.label().toStdString();

    // Space belongs to the reader scope, so a lookup limited to the app scope finds nothing.
    // Without a scope argument the lookup still reaches reader bindings.
    EXPECT_EQ(defaults.actionFor(C::plain(C::kSpace), ShortcutScope::app), std::nullopt);
    EXPECT_EQ(defaults.actionFor(C::plain(C::kSpace), ShortcutScope::reader), AppShortcut::pageForward);
    EXPECT_EQ(defaults.actionFor(C(C::kSpace, false, false, false, true)), AppShortcut::pageBack);
}

TEST(ShortcutChordKeys, QtKeysMapToStableCodesAndBack)
{
    // One key event and the chord expected from it. An empty code marks a bare modifier or lock
    // key, for which fromKey returns nothing.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<qint64> code;
        int mask;
        const char *label;
    };
    // Codes do not simply copy Qt's numbers. Key_K becomes 0x6B, the lower-case letter; Backtab,
    // which Qt sends for Shift+Tab, becomes Tab with Shift; and F11 is ten codes after F1. The
    // keypad flag selects a separate code for plus and minus, changes nothing for an arrow, and
    // does not show in the mask, where Ctrl is 2 and Shift is 8.
    const Case cases[] = {
        {Qt::Key_K, Qt::ControlModifier, 0x6B, 2, "Ctrl+K"},
        {Qt::Key_Shift, Qt::ShiftModifier, std::nullopt, 0, ""},
        {Qt::Key_Control, Qt::ControlModifier, std::nullopt, 0, ""},
        {Qt::Key_Meta, Qt::MetaModifier, std::nullopt, 0, ""},
        {Qt::Key_CapsLock, {}, std::nullopt, 0, ""},
        {Qt::Key_Escape, Qt::ShiftModifier, C::kEscape, 8, "Shift+Esc"},
        {Qt::Key_Backtab, Qt::ShiftModifier, C::kTab, 8, "Shift+Tab"},
        {Qt::Key_Return, {}, C::kEnter, 0, "Enter"},
        {Qt::Key_Enter, Qt::KeypadModifier, C::kNumpadEnter, 0, "Num Enter"},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, C::kNumpadPlus, 2, "Ctrl+Num +"},
        {Qt::Key_Minus, Qt::KeypadModifier, C::kNumpadMinus, 0, "Num −"},
        {Qt::Key_Plus, Qt::ControlModifier, 0x2B, 2, "Ctrl++"},
        {Qt::Key_Minus, Qt::ControlModifier, 0x2D, 2, "Ctrl+−"},
        {Qt::Key_Left, Qt::KeypadModifier, C::kArrowLeft, 0, "←"},
        {Qt::Key_PageDown, {}, C::kPageDown, 0, "PgDn"},
        {Qt::Key_F11, {}, C::kF1 + 10, 0, "F11"},
        {Qt::Key_Backslash, Qt::ControlModifier, 0x5C, 2, "Ctrl+\\"},
        {Qt::Key_Comma, Qt::ControlModifier, 0x2C, 2, "Ctrl+,"},
        {Qt::Key_Delete, {}, C::kDelete, 0, "Del"},
        {Qt::Key_Space, {}, C::kSpace, 0, "Space"},
    };
    for (const Case &c : cases) {
        const auto chord = ShortcutChord::fromKey(c.key, c.modifiers);
        ASSERT_EQ(chord.has_value(), c.code.has_value()) << c.label;
        if (!chord)
            continue;
        EXPECT_EQ(chord->key(), *c.code) << c.label;
        EXPECT_EQ(chord->mask(), c.mask) << c.label;
        EXPECT_EQ(chord->label(), QString::fromUtf8(c.label));
        // Stored codes read back as the same key.
        EXPECT_EQ(ShortcutChord::fromJson(QJsonDocument::fromJson(chord->toJsonText().toUtf8()).object()), chord);
    }
    // A key outside the tables still reads back as itself.
    const auto other = ShortcutChord::fromKey(Qt::Key_VolumeUp, {});
    ASSERT_TRUE(other);
    EXPECT_EQ(ShortcutChord::fromKey(Qt::Key_VolumeUp, {}), other);
    EXPECT_NE(other->label(), QStringLiteral("?"));
}

TEST(ShortcutChordKeys, ReservedChords)
{
    // Reservation depends on the exact modifiers: Ctrl+Z is reserved with and without Shift, while
    // Ctrl+A is reserved and Ctrl+Shift+A is free to bind.
    struct Case {
        ShortcutChord chord;
        bool reserved;
    };
    const Case cases[] = {
        {C::plain(C::kTab), true},
        {C(C::kTab, false, false, false, true), true},
        {C::primary('a'), true},
        {C('w', true, false, false, false), true},
        {C::primary('z', false, true), true},
        {C::primary('v'), true},
        {C('v', true, false, false, false), true},
        {C::primary('v', true), false},
        {C::primary('c', false, true), false},
        {C::primary('a', false, true), false},
        {C::primary('z', true), false},
        {C::plain('z'), false},
        {C::primary('k'), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isReservedChord(c.chord), c.reserved) << c.chord.label().toStdString();
}

TEST(ShortcutBindingsEdits, AssignRemoveResetAndConflicts)
{
    const ShortcutBindings defaults;
    // Ctrl+K moved to "Find in book" leaves "Search everything" with nothing.
    const ShortcutBindings moved = defaults.assign(AppShortcut::findInBook, C::primary('k'), std::nullopt);
    EXPECT_EQ(labels(moved.chordsFor(AppShortcut::findInBook)), (QStringList{"Ctrl+F", "Ctrl+K"}));
    EXPECT_TRUE(moved.chordsFor(AppShortcut::searchEverything).isEmpty());
    // An empty list is an entry of its own: it means no chords at all, whereas a missing entry
    // means the defaults.
    EXPECT_TRUE(moved.hasEntry(AppShortcut::searchEverything));
    // In the stored form k is the key code and m the mask: 102 is f, 107 is k, and 2 is Ctrl.
    // Actions still at their defaults are left out.
    EXPECT_EQ(moved.encode(), QStringLiteral(R"({"app.search_everything":[],"reader.find_in_book":[{"k":102,"m":2},{"k":107,"m":2}]})"));
    EXPECT_TRUE(defaults.isDefault()) << "the receiver is unchanged";

    // Replacing keeps the position.
    const ShortcutBindings replaced = defaults.assign(AppShortcut::nextChapter, C::primary('n'), C::primary(C::kArrowRight));
    EXPECT_EQ(labels(replaced.chordsFor(AppShortcut::nextChapter)), (QStringList{"Ctrl+N", "Ctrl+]"}));

    // Removing and adding back the only default gives the defaults again: no entry.
    const ShortcutBindings back = defaults.remove(AppShortcut::findInBook, C::primary('f'))
                                      .assign(AppShortcut::findInBook, C::primary('f'), std::nullopt);
    EXPECT_TRUE(back.isDefault());

    // The defaults in another order are stored.
    const ShortcutBindings reordered = defaults.remove(AppShortcut::pageForward, C::plain(C::kArrowRight))
                                           .assign(AppShortcut::pageForward, C::plain(C::kArrowRight), std::nullopt);
    EXPECT_EQ(labels(reordered.chordsFor(AppShortcut::pageForward)), (QStringList{"PgDn", "Space", "→"}));
    EXPECT_FALSE(reordered.isDefault());
    EXPECT_TRUE(reordered.reset(AppShortcut::pageForward).isDefault());

    // The example of the stored form: Ctrl+Shift+F added to "Find in book", every chord removed from "Next page".
    ShortcutBindings example = defaults.assign(AppShortcut::findInBook, C::primary('f', false, true), std::nullopt);
    // The loop walks the list of the untouched defaults while example is replaced at each step.
    // Mask 10 in the result is Ctrl, 2, plus Shift, 8.
    for (const ShortcutChord &chord : defaults.chordsFor(AppShortcut::pageForward))
        example = example.remove(AppShortcut::pageForward, chord);
    EXPECT_EQ(example.encode(), QStringLiteral(R"({"reader.find_in_book":[{"k":102,"m":2},{"k":102,"m":10}],"reader.page_forward":[]})"));
    EXPECT_EQ(ShortcutBindings::decode(example.encode()), example);
}

TEST(ShortcutBindingsEdits, DecodeToleratesAnyShape)
{
    // Text that cannot be used falls back to the defaults: no text, no JSON object, a value that
    // is not a list, or an action id the catalogue lacks.
    struct Case {
        std::optional<QString> text;
        bool allDefaults;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {"", true},
        {"[1,2]", true},
        {"not json", true},
        {R"({"reader.page_forward":"x"})", true},
        {R"({"no.such_action":[{"k":1,"m":0}]})", true},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(ShortcutBindings::decode(c.text).isDefault()) << c.text.value_or("(none)").toStdString();

    // A list with a bad chord is treated differently from a value that is no list: the entry
    // stays, the chord is dropped, and the action ends with no chords instead of its defaults.
    const ShortcutBindings bad = ShortcutBindings::decode(QStringLiteral(R"({"reader.page_forward":[{"k":"a","m":0}]})"));
    EXPECT_TRUE(bad.chordsFor(AppShortcut::pageForward).isEmpty());
    // Mask 18 is 16 + 2; the extra bit 16 is dropped and Ctrl remains. The second chord is
    // discarded because 1.5 is not a whole key code.
    const ShortcutBindings wide = ShortcutBindings::decode(QStringLiteral(R"({"app.search_everything":[{"k":107,"m":18},{"k":1.5,"m":0}]})"));
    EXPECT_EQ(labels(wide.chordsFor(AppShortcut::searchEverything)), QStringList{"Ctrl+K"});
    // Stored order is kept; a list equal to the defaults is stored as read.
    const ShortcutBindings ordered = ShortcutBindings::decode(QStringLiteral(R"({"reader.step_back":[{"k":4294968068,"m":0}],"reader.dismiss":[]})"));
    ASSERT_EQ(ordered.entries().size(), 2u);
    EXPECT_EQ(ordered.entries()[0].first, AppShortcut::stepBack);
    EXPECT_FALSE(ordered.isDefault());
}

TEST(ShortcutBindingsStore, NotifierStoresEditsAndRemovesTheKeyAtDefaults)
{
    TempDataDir dir;
    ScopedAppScope scope;
    PreferenceStore &store = AppScope::instance().prefs();
    store.setString(ShortcutBindingsNotifier::kKey, R"({"app.search_everything":[]})");
    ShortcutBindingsNotifier::load(store);
    ShortcutBindingsNotifier &notifier = ShortcutBindingsNotifier::instance();
    EXPECT_TRUE(notifier.bindings().chordsFor(AppShortcut::searchEverything).isEmpty());

    // Once every action is back at its defaults the key is removed, not written as an empty
    // object, so untouched bindings and a missing key are the same state.
    notifier.reset(AppShortcut::searchEverything);
    EXPECT_FALSE(store.getString(ShortcutBindingsNotifier::kKey));
    notifier.assign(AppShortcut::importBook, C::primary('i'), C::primary('o'));
    EXPECT_EQ(store.getString(ShortcutBindingsNotifier::kKey), QStringLiteral(R"({"app.import_book":[{"k":105,"m":2}]})"));
    notifier.resetAll();
    EXPECT_FALSE(store.getString(ShortcutBindingsNotifier::kKey));
    EXPECT_TRUE(notifier.bindings().isDefault());
}

TEST(ShortcutDispatcherTest, LastHandlerOfTheScopeRuns)
{
    ScopedAppScope scope;
    ShortcutDispatcher &dispatcher = ShortcutDispatcher::instance();
    EXPECT_FALSE(dispatcher.dispatch(AppShortcut::pageForward));
    QStringList ran;
    // registerHandler returns a function that removes the handler again, so the caller has to keep
    // it. These handlers capture ran by reference, and both are removed before the test ends.
    auto lower = dispatcher.registerHandler(ShortcutScope::reader, [&](AppShortcut) { ran << "lower"; return true; });
    auto upper = dispatcher.registerHandler(ShortcutScope::reader, [&](AppShortcut) { ran << "upper"; return false; });
    EXPECT_FALSE(dispatcher.dispatch(AppShortcut::pageForward)) << "earlier handlers are never tried";
    EXPECT_FALSE(dispatcher.dispatch(AppShortcut::openSettings)) << "no app handler";
    // The second call must do nothing; above all it must not remove lower, which is on top by
    // then.
    upper();
    upper();
    EXPECT_TRUE(dispatcher.dispatch(AppShortcut::pageForward));
    EXPECT_EQ(ran, (QStringList{"upper", "lower"}));
    lower();
    EXPECT_FALSE(dispatcher.hasHandler(ShortcutScope::reader));
}

} // namespace

#include "core/router/app_router.h"
#include "core/router/onboarding_status.h"
#include "core/shortcuts/app_shortcuts_host.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

namespace {

// Members are destroyed in reverse order of declaration: the QML item goes first, then its
// component, the host, the window and the engine. The scope and the data directory outlive all of
// these, so keep this order when adding members.
struct ShortcutHostTest : ::testing::Test {
    TempDataDir dir;
    ScopedAppScope scope;
    QStringList calls;
    QString clipboard;

    ShortcutHostTest()
    {
        OnboardingStatus::instance().setRow(true);
        AppRouter::instance().go("/");
        AppShortcutsHooks &hooks = AppShortcutsHooks::instance();
        hooks.showCommandPalette = [this] { calls << "palette"; };
        hooks.showAddNovelSheet = [this](const QString &url) { calls << "add:" + url; };
        hooks.toggleSidebar = [this] { calls << "sidebar"; };
    }
    // Takes inTextField before repeat, while handleKey wants repeat first, so the two change
    // places in the call. Returns whether the key was taken. The clipboard goes in as a function,
    // so a test can change the text between presses.
    bool press(int key, Qt::KeyboardModifiers modifiers, bool inTextField = false, bool repeat = false)
    {
        return AppShortcutsRules::handleKey(key, modifiers, repeat, inTextField, [this] { return clipboard; });
    }

    // Makes the item and shows it in a host filling a window. Placed after it is made, as QML places it: the host
    // watches the window it lands in.
    QQuickItem *showInHost(const QByteArray &qml, QSize size)
    {
        component = std::make_unique<QQmlComponent>(&engine);
        component->setData(qml, QUrl());
        made.reset(component->create());
        auto *item = qobject_cast<QQuickItem *>(made.get());
        // The cast is null both when the QML failed to load and when its root is not a QQuickItem.
        // made owns the root object; setParentItem further down only sets the visual parent.
        if (!item) {
            ADD_FAILURE() << component->errorString().toStdString();
            return nullptr;
        }
        window.resize(size);
        host = std::make_unique<AppShortcutsHost>();
        host->setParentItem(window.contentItem());
        host->setSize(size);
        item->setParentItem(host.get());
        window.show();
        // A window that is never exposed gives null as well, so callers assert on the result
        // before sending input.
        return QTest::qWaitForWindowExposed(&window) ? item : nullptr;
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<AppShortcutsHost> host;
    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QObject> made;
};

TEST_F(ShortcutHostTest, TextFieldsKeepTheirKeysAndCtrlChordsGoOn)
{
    EXPECT_FALSE(press(Qt::Key_K, {}, true));
    EXPECT_FALSE(press(Qt::Key_Left, {}, true));
    EXPECT_FALSE(press(Qt::Key_Escape, {}, true));
    clipboard = "https://example.test/novel";
    EXPECT_FALSE(press(Qt::Key_V, Qt::ControlModifier, true)) << "the field pastes itself";
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(press(Qt::Key_K, Qt::ControlModifier, true));
    EXPECT_FALSE(press(Qt::Key_K, Qt::ControlModifier, false, true)) << "repeats are ignored";
    EXPECT_EQ(calls, QStringList{"palette"});
}

// Before a text field sees a key: the app chords it would otherwise eat (Ctrl+K deletes to the end of the line
// in the toolkit's fields) run their action; moving and deleting keys, unbound chords and plain keys stay with it.
TEST_F(ShortcutHostTest, BoundCtrlChordsRunBeforeATextFieldTakesThem)
{
    // Binds Ctrl+Left, so its row below shows that a cursor-moving chord stays with the field even
    // when an action has it.
    ShortcutBindingsNotifier::instance().assign(AppShortcut::toggleSidebar, C(C::kArrowLeft, false, true, false, false),
                                                std::nullopt);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        bool taken;
        QStringList calls;
    };
    // A held Ctrl+K is taken but runs nothing: if it were let through, the repeat would reach the
    // field and delete text there. Ctrl+U is let through because no action has it.
    const Case cases[] = {
        {Qt::Key_K, Qt::ControlModifier, false, true, {"palette"}},
        {Qt::Key_K, Qt::ControlModifier, true, true, {}},
        {Qt::Key_K, {}, false, false, {}},
        {Qt::Key_U, Qt::ControlModifier, false, false, {}},
        {Qt::Key_Left, Qt::ControlModifier, false, false, {}},
        {Qt::Key_Backspace, Qt::ControlModifier, false, false, {}},
    };
    for (const Case &c : cases) {
        calls.clear();
        EXPECT_EQ(AppShortcutsRules::takeBeforeTextField(c.key, c.modifiers, c.repeat), c.taken) << c.key;
        EXPECT_EQ(calls, c.calls) << c.key;
    }
}

// The same in a window: Ctrl+K pressed in a focused text field opens the palette and leaves the text alone.
TEST_F(ShortcutHostTest, CtrlKInAFocusedTextFieldOpensThePalette)
{
    QQuickItem *field = showInHost("import QtQuick\nTextInput { width: 200; height: 30; text: \"a title\" }", QSize(300, 100));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    // With the cursor at the start, a Ctrl+K that reached the field would delete the whole title,
    // and the x typed later lands in front.
    field->setProperty("cursorPosition", 0);
    ASSERT_TRUE(field->hasActiveFocus());
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(calls, QStringList{"palette"});
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("a title"));
    QTest::keyClick(&window, Qt::Key_X);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("xa title")) << "plain keys stay with the field";
}

TEST_F(ShortcutHostTest, PastingAnAddressOutsideTextFields)
{
    struct Case {
        const char *clipboard;
        Qt::KeyboardModifiers modifiers;
        bool handled;
        QStringList calls;
    };
    // Ctrl+V is taken in each row, even for an empty clipboard, but the sheet opens just for the
    // http and https addresses, with the blanks around them trimmed. The modifier must be Ctrl
    // alone: with Shift added, or with Meta in its place, the key goes on.
    const Case cases[] = {
        {"  https://example.test/novel/1  ", Qt::ControlModifier, true, {"add:https://example.test/novel/1"}},
        {"http://example.test", Qt::ControlModifier, true, {"add:http://example.test"}},
        {"ftp://example.test/file", Qt::ControlModifier, true, {}},
        {"just some words", Qt::ControlModifier, true, {}},
        {"", Qt::ControlModifier, true, {}},
        {"https://example.test", Qt::MetaModifier, false, {}},
        {"https://example.test", Qt::ControlModifier | Qt::ShiftModifier, false, {}},
    };
    for (const Case &c : cases) {
        calls.clear();
        clipboard = QString::fromUtf8(c.clipboard);
        EXPECT_EQ(press(Qt::Key_V, c.modifiers), c.handled) << c.clipboard;
        EXPECT_EQ(calls, c.calls) << c.clipboard;
    }
}

TEST_F(ShortcutHostTest, AppActionsAndTheOnesTheHostDeclines)
{
    // False hands the key on, so the host declines what it cannot carry out instead of swallowing
    // it. These four presses leave calls empty, which the comparison after the sidebar chord
    // confirms.
    EXPECT_FALSE(press(Qt::Key_F6, {})) << "the root screen switches panes";
    EXPECT_FALSE(press(Qt::Key_Right, {})) << "reader keys are the reader's";
    EXPECT_FALSE(press(Qt::Key_F11, {})) << "no window controller yet";
    EXPECT_FALSE(press(Qt::Key_O, Qt::ControlModifier)) << "no import sheet to show";
    EXPECT_TRUE(press(Qt::Key_Backslash, Qt::ControlModifier));
    EXPECT_EQ(calls, QStringList{"sidebar"});
    EXPECT_TRUE(press(Qt::Key_Slash, Qt::ControlModifier));
    EXPECT_EQ(AppRouter::instance().location(), QStringLiteral("/settings/shortcuts"));

    // Rebinding moves the action.
    ShortcutBindingsNotifier::instance().assign(AppShortcut::toggleSidebar, ShortcutChord::primary('b'), std::nullopt);
    calls.clear();
    EXPECT_TRUE(press(Qt::Key_B, Qt::ControlModifier));
    EXPECT_EQ(calls, QStringList{"sidebar"});
    // And the dispatcher reaches the same rules once a host exists.
    AppShortcutsHost registering;
    // The host just made has no window; constructing it is enough for a dispatched app action to
    // reach the hooks.
    calls.clear();
    EXPECT_TRUE(ShortcutDispatcher::instance().dispatch(AppShortcut::searchEverything));
    EXPECT_EQ(calls, QStringList{"palette"});
}

// The mouse's back button closes the dialog over the page before it leaves the page; a dialog that keeps itself
// open keeps the page too. Every press is recorded, one inside a dialog as well.
TEST_F(ShortcutHostTest, BackButtonClosesTheTopDialogFirst)
{
    // The popup covers x 20 to 220 and y 20 to 120 of a 300 by 200 window, so (60, 60) is inside
    // it and (250, 180) is outside. The alias on the root lets the test reach the popup from C++.
    QQuickItem *page = showInHost("import QtQuick\nimport QtQuick.Controls\nItem {\n"
                                  "  property alias dialog: dialog\n"
                                  "  Popup { id: dialog; modal: true; x: 20; y: 20; width: 200; height: 100\n"
                                  "          closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside }\n}",
                                  QSize(300, 200));
    ASSERT_TRUE(page);
    page->setSize(window.size());
    AppRouter &router = AppRouter::instance();
    router.push("/settings/storage");
    const QString framed = router.location();
    // Going back must be possible here, or an unchanged location later would prove nothing about
    // the dialog.
    ASSERT_TRUE(router.canPop());
    QObject *dialog = page->property("dialog").value<QObject *>();
    ASSERT_TRUE(dialog);

    QMetaObject::invokeMethod(dialog, "open");
    // Waiting on opened, not on visible, lets any opening transition finish before the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
    QTest::mouseClick(&window, Qt::BackButton, {}, QPoint(60, 60));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); })) << "the dialog closes";
    EXPECT_EQ(router.location(), framed) << "the page under the dialog stays";
    EXPECT_EQ(AppShortcutsRules::lastPointerDownPosition(), std::optional<QPointF>(QPointF(60, 60)));

    dialog->setProperty("closePolicy", 0); // a busy dialog: no way out until its work ends
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
    QTest::mouseClick(&window, Qt::BackButton, {}, QPoint(250, 180));
    // Nothing happening cannot be waited for, so the event loop gets 50 ms in which a wrong close
    // or navigation would show.
    QTest::qWait(50);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(router.location(), framed);
    // The close policy governs closing by user input only, so a direct call still closes the
    // popup.
    QMetaObject::invokeMethod(dialog, "close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }));

    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(150, 150));
    EXPECT_EQ(AppShortcutsRules::lastPointerDownPosition(), std::optional<QPointF>(QPointF(150, 150)));
    QTest::mouseClick(&window, Qt::BackButton, {}, QPoint(150, 150));
    EXPECT_NE(router.location(), framed) << "with no dialog, back leaves the page";
}

} // namespace
