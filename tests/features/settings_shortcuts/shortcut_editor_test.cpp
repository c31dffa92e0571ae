/*
 * Presses keys on a shortcut editor and checks what it reports and what it changes. Each test
 * starts recording for an action id, feeds presses through the fixture's key helper, and then
 * reads two places: the rows the editor offers to its page, and the bindings held by the
 * process-wide notifier. A press can be taken at once, refused as reserved, or held as a conflict
 * until it is confirmed. The last test covers the text filter and the label of one shortcut.
 */
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/state/app_scope.h"
#include "features/settings/shortcuts/shortcut_editor.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {

struct ShortcutEditorTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the editor goes before the
    // scope and the scope before the directory.
    TempDataDir dir;
    ScopedAppScope scope;
    ShortcutEditor editor;

    const ShortcutBindings &bindings() { return ShortcutBindingsNotifier::instance().bindings(); }
    // Asks for the groups afresh on each call, so it sees the current filter and recording state.
    // An id that is not listed gives an empty map, whose values read as 0, false or an empty
    // string.
    QVariantMap row(const QString &id)
    {
        for (const QVariant &group : editor.groups())
            for (const QVariant &action : group.toMap().value("actions").toList())
                if (action.toMap().value("id") == id)
                    return action.toMap();
        return {};
    }
    // Reads the bindings rather than the editor, and keeps their order, which the tests compare.
    QStringList chordLabels(AppShortcut shortcut)
    {
        QStringList out;
        for (const ShortcutChord &chord : bindings().chordsFor(shortcut))
            out << chord.label();
        return out;
    }
    // True means the editor took the press; false lets it go on to whatever else handles keys.
    bool key(int k, Qt::KeyboardModifiers m = {}) { return editor.recordKey(k, int(m), false); }
};

TEST_F(ShortcutEditorTest, ReplacingAChordKeepsItsPlace)
{
    EXPECT_FALSE(editor.canRestoreDefaults());
    EXPECT_FALSE(key(Qt::Key_A)) << "idle: keys go on";
    // With an index the chord at that place is replaced; without one, as in the next test, the new
    // chord is added.
    editor.startRecording("reader.find_in_book", 0);
    EXPECT_EQ(row("reader.find_in_book").value("replacingIndex").toInt(), 0);
    // No other action holds Ctrl+Shift+F, so the press is stored at once and ends the recording.
    EXPECT_TRUE(key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(editor.recording());
    EXPECT_EQ(chordLabels(AppShortcut::findInBook), QStringList{"Ctrl+Shift+F"});
    EXPECT_TRUE(row("reader.find_in_book").value("customised").toBool());
    EXPECT_TRUE(editor.canRestoreDefaults());
    editor.restoreDefaults();
    EXPECT_FALSE(editor.canRestoreDefaults());
}

TEST_F(ShortcutEditorTest, ConflictsReservedChordsModifiersAndEscape)
{
    editor.startRecording("reader.find_in_book");
    EXPECT_TRUE(key(Qt::Key_Shift, Qt::ShiftModifier)) << "a modifier alone keeps waiting";
    EXPECT_TRUE(editor.recording());

    // A reserved chord is taken from the keyboard but not stored: the row names it and recording
    // goes on, so another chord can be tried.
    EXPECT_TRUE(key(Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(row("reader.find_in_book").value("reservedChord").toString(), QStringLiteral("Ctrl+C"));
    EXPECT_TRUE(key(Qt::Key_Tab));
    EXPECT_EQ(row("reader.find_in_book").value("reservedChord").toString(), QStringLiteral("Tab"));
    EXPECT_TRUE(editor.recording());

    // Ctrl+K belongs to another action, so it is held as a conflict, and the earlier refusal is
    // cleared from the row.
    EXPECT_TRUE(key(Qt::Key_K, Qt::ControlModifier));
    QVariantMap r = row("reader.find_in_book");
    EXPECT_EQ(r.value("conflictChord").toString(), QStringLiteral("Ctrl+K"));
    EXPECT_EQ(r.value("conflictLabelKey").toString(), QStringLiteral("shortcutSearchEverything"));
    EXPECT_TRUE(r.value("reservedChord").toString().isEmpty());
    EXPECT_TRUE(bindings().isDefault()) << "nothing changes before Replace";
    // Confirming moves the chord: Ctrl+F gains Ctrl+K behind it, while the former owner is left
    // with no chord and counts as customised.
    editor.confirmReplace();
    EXPECT_EQ(chordLabels(AppShortcut::findInBook), (QStringList{"Ctrl+F", "Ctrl+K"}));
    EXPECT_TRUE(chordLabels(AppShortcut::searchEverything).isEmpty());
    EXPECT_TRUE(row("app.search_everything").value("customised").toBool());

    // Escape ends editing; Shift+Escape is a chord like any other.
    editor.startRecording("reader.dismiss");
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(editor.recording());
    editor.startRecording("reader.dismiss");
    EXPECT_TRUE(key(Qt::Key_Escape, Qt::ShiftModifier));
    EXPECT_EQ(chordLabels(AppShortcut::dismiss), (QStringList{"Esc", "Shift+Esc"}));

    // The action's own chord while adding: no conflict, it moves to the end.
    editor.startRecording("reader.dismiss");
    EXPECT_TRUE(key(Qt::Key_Escape, Qt::ShiftModifier));
    editor.startRecording("reader.dismiss");
    // Index 0 is Esc, since Shift+Esc went to the end; removing works while a recording is open.
    editor.removeChord("reader.dismiss", 0);
    EXPECT_EQ(chordLabels(AppShortcut::dismiss), QStringList{"Shift+Esc"});
}

TEST_F(ShortcutEditorTest, FilterByLabelOrChord)
{
    // Fixed labels keep the matches independent of the language. "other" contains none of the
    // queries below.
    editor.labelOf = [](const char *key) { return QString::fromLatin1(key) == "shortcutNextChapter" ? "Next chapter"
                                                  : QString::fromLatin1(key) == "shortcutPageForward" ? "Next page"
                                                  : QString::fromLatin1(key) == "shortcutSearchEverything" ? "Search everything"
                                                                                                           : QString("other"); };
    const auto ids = [&] {
        QStringList out;
        for (const QVariant &group : editor.groups())
            for (const QVariant &action : group.toMap().value("actions").toList())
                out << action.toMap().value("id").toString();
        return out;
    };
    EXPECT_EQ(ids().size(), kAppShortcutCount);
    // The query is trimmed and ignores case. Results keep the order of the groups, so the page
    // comes before the chapter.
    editor.setQuery("  NEXT ");
    EXPECT_EQ(ids(), (QStringList{"reader.page_forward", "reader.next_chapter"}));
    editor.setQuery("ctrl+k");
    EXPECT_EQ(ids(), QStringList{"app.search_everything"});
    // Groups left without a matching action are dropped, not returned empty.
    editor.setQuery("zzz");
    EXPECT_TRUE(editor.groups().isEmpty());
    EXPECT_EQ(editor.showShortcutsLabel(), QStringLiteral("Ctrl+/"));
    // 0x2F is the character code of the slash, so this takes away Ctrl+/ and the label falls back
    // to a dash.
    ShortcutBindingsNotifier::instance().remove(AppShortcut::showShortcuts, ShortcutChord::primary(0x2F));
    EXPECT_EQ(editor.showShortcutsLabel(), QStringLiteral("—"));
}

} // namespace
