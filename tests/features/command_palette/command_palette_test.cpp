/*
 * Builds the palette's rows from a small made-up library and checks which groups appear, in what
 * order and how many rows each may have. The fixture calls buildPaletteItems directly with its own
 * entries, chapter index and bindings, so those tests need no application state. The last test
 * drives CommandPaletteModel instead, which reads the shared dispatcher and the app scope, so it
 * sets both up first and unregisters its handler at the end.
 */
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/state/app_scope.h"
#include "features/command_palette/command_palette.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {

LibrarySearchEntry entry(const QString &key, const QString &title, int daysAgo)
{
    LibrarySearchEntry e;
    e.readerKey = key;
    e.title = title;
    e.author = QStringLiteral("Author ") + key;
    // Counts back from a fixed UTC moment, so the order by activity does not depend on the clock
    // or the time zone.
    e.lastActivity = QDateTime(QDate(2026, 1, 31), QTime(12, 0), Qt::UTC).addDays(-daysAgo);
    return e;
}

struct PaletteTest : ::testing::Test {
    QList<LibrarySearchEntry> entries;
    ChapterTitleIndex chapters;
    ShortcutBindings bindings;
    bool readerOpen = false;

    PaletteTest()
    {
        // Since 7 and 10 share no factor, (i * 7) % 10 gives ten different ages and no ties. Novel
        // 0 is 0 days old and novel 3 is 21 % 10 = 1 day old, so the order by activity differs
        // from the order of insertion.
        for (int i = 0; i < 10; ++i)
            entries << entry(QStringLiteral("n%1").arg(i), QStringLiteral("Dragon Novel %1").arg(i), (i * 7) % 10);
        QList<int> entryOf, indexes;
        QList<QString> titles;
        for (int i = 0; i < 12; ++i) {
            // All twelve chapters belong to entry 0; the three lists run in parallel, one element
            // per chapter.
            entryOf << 0;
            indexes << i;
            titles << QStringLiteral("Dragon chapter %1").arg(i);
        }
        chapters = ChapterTitleIndex::build(entries, entryOf, indexes, titles);
    }
    QList<PaletteItem> build(const QString &q)
    {
        // The scope callback reads readerOpen when it is called, so a test can flip the flag
        // between two builds. Labels not listed in the second callback come back as their key.
        return buildPaletteItems(
            q, entries, chapters, bindings,
            [this](ShortcutScope scope) { return scope == ShortcutScope::app || readerOpen; },
            [](const char *key) {
                const QString k = QString::fromLatin1(key);
                return k == "shortcutToggleFullScreen" ? QStringLiteral("Full screen")
                     : k == "shortcutOpenSettings" ? QStringLiteral("Settings")
                     : k == "shortcutPageForward" ? QStringLiteral("Next page") : k;
            },
            [](const QString &q) { return QStringLiteral("Search the text for ") + q; });
    }
    static int count(const QList<PaletteItem> &items, PaletteGroup group)
    {
        return int(std::count_if(items.begin(), items.end(), [&](const PaletteItem &i) { return i.group == group; }));
    }
};

TEST_F(PaletteTest, EmptyQueryContinuesFiveMostRecentThenAppCommands)
{
    const QList<PaletteItem> items = build("  ");
    ASSERT_EQ(count(items, PaletteGroup::continueReading), 5);
    EXPECT_EQ(items[0].title, QStringLiteral("Dragon Novel 0"));
    EXPECT_EQ(items[1].title, QStringLiteral("Dragon Novel 3")) << "sorted by last activity";
    EXPECT_EQ(items[0].location, QStringLiteral("/novel/n0"));
    EXPECT_EQ(count(items, PaletteGroup::text), 0);
    for (const PaletteItem &item : items) {
        if (item.group == PaletteGroup::commands) {
            EXPECT_EQ(shortcutInfo(*item.command).scope, ShortcutScope::app);
        }
    }
    EXPECT_EQ(count(items, PaletteGroup::commands), 6) << "every app action but the palette itself";
}

TEST_F(PaletteTest, MatchesAreCappedAndCommandsOnlyMode)
{
    const QList<PaletteItem> items = build("dragon");
    // All ten novels and twelve chapters match, so 6 and 8 are the caps and not the number of
    // matches.
    EXPECT_EQ(count(items, PaletteGroup::library), 6);
    EXPECT_EQ(count(items, PaletteGroup::chapters), 8);
    EXPECT_EQ(count(items, PaletteGroup::text), 1);
    EXPECT_EQ(items.last().location, QStringLiteral("/library-search?q=dragon"));

    readerOpen = true;
    const QList<PaletteItem> all = build(">");
    EXPECT_EQ(count(all, PaletteGroup::commands), kAppShortcutCount - 1);
    EXPECT_EQ(all.size(), kAppShortcutCount - 1);
    const QList<PaletteItem> full = build("> FULL");
    ASSERT_EQ(full.size(), 1);
    EXPECT_EQ(full[0].keyCap, QStringLiteral("F11"));

    // One Latin letter is not searchable: matching commands only.
    const QList<PaletteItem> one = build("s");
    EXPECT_EQ(count(one, PaletteGroup::library) + count(one, PaletteGroup::text), 0);
    EXPECT_GT(count(one, PaletteGroup::commands), 0);

    // kF1 + 10 is F11, the chord that gave the key cap above; the command stays listed without it.
    bindings = bindings.remove(AppShortcut::toggleFullScreen, ShortcutChord::plain(ShortcutChord::kF1 + 10));
    EXPECT_EQ(build(">full")[0].keyCap, QString()) << "no chord, no key cap";
}

TEST(CommandPaletteModelTest, SelectionWrapsAndResetsOnTyping)
{
    TempDataDir dir;
    ScopedAppScope scope;
    auto unregister = ShortcutDispatcher::instance().registerHandler(ShortcutScope::app, [](AppShortcut) { return true; });
    CommandPaletteModel model;
    const int rows = int(model.items().size());
    // With a single row, moving up from the first would land on the same row and prove nothing
    // about wrapping.
    ASSERT_GT(rows, 1);
    model.moveSelection(-1);
    EXPECT_EQ(model.selectedIndex(), rows - 1);
    model.moveSelection(1);
    EXPECT_EQ(model.selectedIndex(), 0);
    model.moveSelection(1);
    model.setQuery(">");
    EXPECT_EQ(model.selectedIndex(), 0);

    // The open flag is static and outlives the model, so each successful tryOpen() is paired with
    // closed().
    EXPECT_TRUE(CommandPaletteModel::tryOpen());
    EXPECT_FALSE(CommandPaletteModel::tryOpen()) << "a second opening does nothing";
    CommandPaletteModel::closed();
    EXPECT_TRUE(CommandPaletteModel::tryOpen());
    CommandPaletteModel::closed();
    unregister();
}

} // namespace
