/*
 * Checks the navigation settings: the table of tabs, the two free slots of the tab bar, the bar's
 * style, the home gestures, the one-time hint and the app language. Each setting is kept as text
 * or a flag under its own key in the preference store. A static load reads it at start-up, and a
 * notifier then holds the state and writes changes back. Tests that touch the store open a fresh
 * scope first, so they start from an empty one.
 */
#include "core/router/app_locale.h"
#include "core/router/app_tab.h"
#include "core/router/nav_prefs.h"
#include "core/state/app_scope.h"
#include "l10n/localizations.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(AppTab, IdsBranchesAndLookups)
{
    const QList<AppTab> tabs = AppTabs::all();
    ASSERT_EQ(tabs.size(), 10);
    // A tab's branch number is its position in all(), so reordering the list renumbers the
    // branches. The id must also lead back to the same tab, because ids are what the store holds.
    for (int i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(AppTabs::branch(tabs[i]), i);
        EXPECT_EQ(AppTabs::byId(AppTabs::id(tabs[i])), tabs[i]);
    }
    EXPECT_EQ(AppTabs::location(AppTab::library), "/");
    EXPECT_EQ(AppTabs::location(AppTab::vocabulary), "/tab/vocabulary");
    EXPECT_EQ(AppTabs::byId("Library"), std::nullopt) << "ids are case-sensitive";
    EXPECT_EQ(AppTabs::byId(" library"), std::nullopt);
    EXPECT_EQ(AppTabs::slottable().size(), 8);
    EXPECT_FALSE(AppTabs::slottable().contains(AppTab::settings));

    ScopedAppScope scope;
    const AppLocalizations &en = AppLocalizations::of();
    EXPECT_EQ(AppTabs::label(AppTab::downloads, en), "Downloads");
    EXPECT_EQ(AppTabs::label(AppTab::books, en), "Books");
    EXPECT_EQ(AppTabs::label(AppTab::marks, en), "Highlights");
    EXPECT_EQ(AppTabs::description(AppTab::library, en), "");
    EXPECT_EQ(AppTabs::description(AppTab::stats, en), "Reading time, streaks and recaps");
}

TEST(NavTabsConfig, DecodeTable)
{
    const NavTabsConfig def;
    // Decoding accepts exactly two different slottable ids with a comma between them, or falls
    // back to the default as a whole. "books, marks" fails on the space, and "books,settings" does
    // not keep its good half. The stored value is optional so that an absent key and an empty
    // string are separate cases.
    const struct {
        std::optional<QString> stored;
        NavTabsConfig expected;
    } cases[] = {
        {std::nullopt, def},
        {QString(), def},
        {QStringLiteral("discover,stats"), def},
        {QStringLiteral("books,marks"), {AppTab::books, AppTab::marks}},
        {QStringLiteral("books,books"), def},
        {QStringLiteral("library,books"), def},
        {QStringLiteral("books,settings"), def},
        {QStringLiteral("books, marks"), def},
        {QStringLiteral("books,marks,stats"), def},
        {QStringLiteral("Books,marks"), def},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NavTabsConfig::decode(c.stored), c.expected) << c.stored.value_or("<absent>").toStdString();
    EXPECT_EQ(NavTabsConfig({AppTab::books, AppTab::marks}).encode(), "books,marks");
    EXPECT_EQ(def.debugText(), "NavTabsConfig(discover,stats)");
}

TEST(NavTabsConfig, WithSlotSwapsOrKeeps)
{
    const NavTabsConfig def;
    // The default is discover, stats. Putting stats into slot 1 moves discover to slot 2, where
    // stats was, so no tab is ever in both slots; decode would turn such a pair down.
    EXPECT_EQ(def.withSlot(1, AppTab::stats), NavTabsConfig({AppTab::stats, AppTab::discover}));
    EXPECT_EQ(def.withSlot(2, AppTab::discover), NavTabsConfig({AppTab::stats, AppTab::discover}));
    EXPECT_EQ(def.withSlot(1, AppTab::discover), def);
    EXPECT_EQ(def.withSlot(2, AppTab::books), NavTabsConfig({AppTab::discover, AppTab::books}));
    EXPECT_EQ(def.withSlot(7, AppTab::books), NavTabsConfig({AppTab::discover, AppTab::books})) << "any other slot is 2";
    EXPECT_EQ(def.tabs(), (QList<AppTab>{AppTab::library, AppTab::discover, AppTab::stats, AppTab::settings}));
}

TEST(NavPreferences, EmptyStoreGivesDefaultsAndSettersWriteAsTheyShould)
{
    TempDataDir dir;
    ScopedAppScope scope;
    PreferenceStore &store = AppScope::instance().prefs();
    EXPECT_EQ(NavTabsNotifier::load(store), NavTabsConfig{});
    EXPECT_EQ(NavStyleNotifier::load(store), NavStyle::floating);
    EXPECT_EQ(HomeGesturesNotifier::load(store), (HomeGestures{true, true}));
    EXPECT_EQ(AppLocaleNotifier::load(store), "");

    NavTabsNotifier &tabs = NavTabsNotifier::instance();
    runTask(tabs.setSlot(1, AppTab::discover));
    EXPECT_FALSE(store.containsKey("nav_tabs_v1")) << "an unchanged configuration writes nothing";
    // The spy starts after the call that changes nothing, so the one signal counted below belongs
    // to the change to books.
    QSignalSpy tabsChanged(&tabs, &NavTabsNotifier::stateChanged);
    runTask(tabs.setSlot(2, AppTab::books));
    EXPECT_EQ(store.getString("nav_tabs_v1"), "discover,books");
    EXPECT_EQ(tabsChanged.size(), 1);
    // Reset stores the default in full instead of removing the key.
    runTask(tabs.reset());
    EXPECT_EQ(store.getString("nav_tabs_v1"), "discover,stats");

    runTask(NavStyleNotifier::instance().setStyle(NavStyle::floating));
    EXPECT_FALSE(store.containsKey("nav_style_v1"));
    runTask(NavStyleNotifier::instance().setStyle(NavStyle::classic));
    EXPECT_EQ(store.getString("nav_style_v1"), "classic");
    store.setString("nav_style_v1", "Classic");
    EXPECT_EQ(NavStyleNotifier::load(store), NavStyle::floating) << "ids are case-sensitive";

    HomeGesturesNotifier &gestures = HomeGesturesNotifier::instance();
    // Unlike the tabs and the style, a gesture setter writes its flag without comparing it first.
    // Each flag has its own key, so setting one leaves the other absent.
    runTask(gestures.setPullSearch(true));
    EXPECT_EQ(store.getBool("home_pull_search_v1"), true) << "written even when unchanged";
    EXPECT_FALSE(store.containsKey("home_swipe_tabs_v1")) << "only the changed flag's key";
    runTask(gestures.setSwipeTabs(false));
    EXPECT_EQ(gestures.state(), (HomeGestures{false, true}));
}

TEST(NavPreferences, StoredChoiceIsTheFirstValue)
{
    TempDataDir dir;
    ScopedAppScope scope;
    PreferenceStore &store = AppScope::instance().prefs();
    store.setString("nav_tabs_v1", "books,marks");
    store.setBool("home_swipe_tabs_v1", false);
    // The returned values are not needed here. The calls matter because they leave behind the
    // values the notifiers start with, so they must come before the first use of instance() and
    // before the store changes.
    NavTabsNotifier::load(store);
    HomeGesturesNotifier::load(store);
    // The store changes after the start-up read: the notifiers keep the preloaded values.
    store.setString("nav_tabs_v1", "search,stats");
    EXPECT_EQ(NavTabsNotifier::instance().state(), NavTabsConfig({AppTab::books, AppTab::marks}));
    EXPECT_FALSE(HomeGesturesNotifier::instance().state().swipeTabs);
}

TEST(NavTabsHint, ClaimedOnceAlsoAfterDismiss)
{
    TempDataDir dir;
    ScopedAppScope scope;
    EXPECT_TRUE(runTask(NavTabsHint::claim()));
    EXPECT_FALSE(runTask(NavTabsHint::claim()));
    // Dismissing must not make the hint available again.
    runTask(NavTabsHint::dismiss());
    EXPECT_FALSE(runTask(NavTabsHint::claim()));
}

TEST(AppLocale, StoredFormEntriesAndCatalogue)
{
    TempDataDir dir;
    ScopedAppScope scope;
    PreferenceStore &store = AppScope::instance().prefs();
    store.setString("app_locale", "system");
    EXPECT_EQ(AppLocaleNotifier::load(store), "") << "\"system\" is the same as absent";
    store.setString("app_locale", "de");
    EXPECT_EQ(AppLocaleNotifier::load(store), "de");

    AppLocaleNotifier &locale = AppLocaleNotifier::instance();
    runTask(locale.setLocale(QStringLiteral("es")));
    EXPECT_EQ(store.getString("app_locale"), "es");
    EXPECT_EQ(CurrentLocalizations::instance().chosenLanguage(), "es") << "the catalogue follows at once";
    EXPECT_EQ(effectiveAppLocale(), "es");
    // No choice is stored as the word "system", which load reads back as an empty string.
    runTask(locale.setLocale(std::nullopt));
    EXPECT_EQ(store.getString("app_locale"), "system");

    EXPECT_EQ(appLanguageEntryFor(std::nullopt), std::nullopt);
    // Both "iw" and "in" are outdated language codes. The first finds no entry, the second is
    // mapped to the Indonesian one.
    EXPECT_EQ(appLanguageEntryFor(QStringLiteral("iw")), std::nullopt) << "Hebrew is not offered";
    ASSERT_TRUE(appLanguageEntryFor(QStringLiteral("in")));
    EXPECT_EQ(appLanguageEntryFor(QStringLiteral("in"))->nativeName, "Bahasa Indonesia") << "deprecated code mapped";
    EXPECT_EQ(appLanguageTable().size(), 12);
    EXPECT_EQ(appSupportedLocales().first(), "en");
}
