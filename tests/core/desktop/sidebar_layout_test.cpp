/*
 * Checks the sidebar's layout as a value and then its stored form. SidebarLayout's edits return a
 * new layout and leave the old one as it was, so the tests build many variants from one base. The
 * notifier holds the current layout for a scope and writes it to the preference store when an edit
 * really changes it; load must come before its first use in a scope.
 */
#include "core/config/preference_store.h"
#include "core/desktop/sidebar_layout.h"
#include "core/state/app_scope.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

namespace {

using E = SidebarEntry;
using S = SidebarSection;

// Compared as text, so the section order library, find, you is part of the format; QJsonObject
// would sort the keys. Some ids differ from the enum names: novels is stored as tab:library,
// highlights as tab:marks.
const QString kDefaultJson = QStringLiteral(
    R"({"library":["tab:library","tab:books","tab:marks","collections"],"find":["tab:discover","tab:downloads","page:tts-voices"],"you":["tab:stats","tab:community","page:appearance"]})");

TEST(SidebarLayoutTest, DefaultsAndStoredFormsOfAnyShape)
{
    EXPECT_EQ(SidebarLayout::fromJson(std::nullopt).toJson(), kDefaultJson);
    EXPECT_EQ(SidebarLayout::defaults().hidden(),
              (QList<E>{E::folders, E::libraryServers, E::notebook, E::search, E::catalog, E::vocabulary, E::channels,
                        E::wallet, E::notifications, E::readerPrefs, E::ttsPrefs, E::ai, E::backup, E::storage,
                        E::shortcuts}));

    // A null expected means the defaults. Bad entries are dropped one by one: a repeat keeps its
    // first place, even across sections, and an unknown id or a number goes. A wrong overall
    // shape, such as cut-off text or a section that is no list, discards the whole value.
    struct Case {
        const char *stored;
        const char *expected;
    };
    const Case cases[] = {
        {R"({"library":["tab:books","tab:books","page:wallet","page:gone"],"you":["page:wallet"]})",
         R"({"library":["tab:books","page:wallet"],"find":[],"you":[]})"},
        {R"({"library":[42]})", R"({"library":[],"find":[],"you":[]})"},
        {R"(["tab:books"])", nullptr},
        {R"({"library":["tab:bo)", nullptr},
        {R"({"library":"tab:books"})", nullptr},
        {R"({"library":["tab:library","collections"],"find":[],"you":["page:storage"]})",
         R"({"library":["tab:library","collections"],"find":[],"you":["page:storage"]})"},
    };
    for (const Case &c : cases) {
        const QString expected = c.expected ? QString::fromUtf8(c.expected) : kDefaultJson;
        EXPECT_EQ(SidebarLayout::fromJson(QString::fromUtf8(c.stored)).toJson(), expected) << c.stored;
    }
}

TEST(SidebarLayoutTest, EditsMoveReorderAddAndHide)
{
    const SidebarLayout base = SidebarLayout::defaults();
    EXPECT_EQ(base.move(E::novels, -1), base);
    EXPECT_EQ(base.move(E::collections, +1), base);
    EXPECT_EQ(base.move(E::novels, +1).of(S::library), (QList<E>{E::books, E::novels, E::highlights, E::collections}));

    const SidebarLayout abc = SidebarLayout(SidebarLayout::Lists{QList<E>{E::novels, E::books, E::highlights}, {}, {}});
    // The target is a gap counted before the row is taken out: moving row 0 to gap 2 puts it
    // between the old rows 1 and 2, and gap 3 is the end. A source out of range changes nothing.
    struct Case {
        int from, to;
        QList<E> expected;
    };
    const Case cases[] = {
        {0, 2, {E::books, E::novels, E::highlights}},
        {2, 0, {E::highlights, E::novels, E::books}},
        {0, 3, {E::books, E::highlights, E::novels}},
        {5, 0, {E::novels, E::books, E::highlights}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(abc.reorder(S::library, c.from, c.to).of(S::library), c.expected) << c.from << "→" << c.to;

    // A drop in edit mode: rows 34 apart, the dragged row's middle decides its slot.
    struct Drop {
        int from;
        double offset;
        QList<E> expected;
    };
    // Row 0 has its middle at 17. Moved by 10 it is at 27, still in the first row; by 52 it is at
    // 69, past 68 where the third row starts, so dropGap must give gap 3.
    const Drop drops[] = {
        {0, 10, {E::novels, E::books, E::highlights}},   // not past half a row: stays
        {0, 52, {E::books, E::highlights, E::novels}},   // two rows down
        {2, -40, {E::novels, E::highlights, E::books}},  // one row up
        {1, 900, {E::novels, E::highlights, E::books}},  // past the end: last
        {1, -900, {E::books, E::novels, E::highlights}}, // past the start: first
    };
    for (const Drop &d : drops)
        EXPECT_EQ(abc.reorder(S::library, d.from, SidebarLayout::dropGap(d.from, d.offset, 34, 3)).of(S::library),
                  d.expected)
            << d.from << " by " << d.offset;

    const SidebarLayout withWallet = base.add(E::wallet);
    EXPECT_EQ(withWallet.of(S::you).last(), E::wallet);
    // Adding an entry already shown moves it, so it can't stand in two sections.
    const SidebarLayout moved = withWallet.add(E::wallet, S::library);
    EXPECT_EQ(moved.of(S::library).last(), E::wallet);
    EXPECT_FALSE(moved.of(S::you).contains(E::wallet));

    SidebarLayout empty = base;
    // An emptied section must be stored as an empty list, or it could not be told from one never
    // set.
    for (E entry : base.of(S::find))
        empty = empty.remove(entry);
    EXPECT_TRUE(empty.of(S::find).isEmpty());
    EXPECT_TRUE(empty.toJson().contains(QStringLiteral("\"find\":[]")));
    EXPECT_EQ(empty.remove(E::discover), empty);
}

TEST(SidebarLayoutTest, NotifierStoresChangesOnly)
{
    TempDataDir dir;
    ScopedAppScope scope;
    PreferenceStore &store = AppScope::instance().prefs();
    SidebarLayoutNotifier::load(store);
    SidebarLayoutNotifier &notifier = SidebarLayoutNotifier::instance();
    // Novels is already first and the layout is already the default, so neither call changes
    // anything.
    notifier.move(E::novels, -1);
    notifier.reset();
    EXPECT_FALSE(store.getString(SidebarLayoutNotifier::kKey)) << "unchanged layouts write nothing";
    notifier.add(E::shortcuts);
    EXPECT_EQ(store.getString(SidebarLayoutNotifier::kKey)->contains(QStringLiteral("page:shortcuts")), true);

    // A second scope starts without the first one's notifier, so the added entry can only come
    // from the store.
    ScopedAppScope next;
    SidebarLayoutNotifier::load(AppScope::instance().prefs());
    EXPECT_TRUE(SidebarLayoutNotifier::instance().layout().contains(E::shortcuts));
    // Being in the layout and being in the shell are separate: novels is in the default layout,
    // yet the answer for it is false.
    EXPECT_TRUE(sidebarEntryInShell(E::shortcuts));
    EXPECT_TRUE(sidebarEntryInShell(E::catalog));
    EXPECT_FALSE(sidebarEntryInShell(E::wallet));
    EXPECT_FALSE(sidebarEntryInShell(E::novels));
}

} // namespace
