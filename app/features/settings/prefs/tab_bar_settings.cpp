/*
 * Presents the navigation tabs, the bar style and the home gestures to the settings views, and
 * sends edits back to their notifiers. Reads go straight to the notifiers' current state, and
 * their change signals, together with the language's, are merged into one. The setters start a
 * write without waiting for it and report the new value to analytics from their own arguments, not
 * from the state afterwards.
 */
#include "features/settings/prefs/tab_bar_settings.h"

#include "core/analytics/analytics_service.h"
#include "core/router/app_tab.h"
#include "core/router/nav_prefs.h"
#include "l10n/localizations.h"

namespace {
// Shared by options() and preview(), so a tab has the same keys in the picker and in the bar.
QVariantMap tabEntry(AppTab tab, const AppLocalizations &l10n)
{
    return {{QStringLiteral("id"), AppTabs::id(tab)},
            {QStringLiteral("icon"), AppTabs::icon(tab)},
            {QStringLiteral("label"), AppTabs::label(tab, l10n)},
            {QStringLiteral("description"), AppTabs::description(tab, l10n)}};
}

void logTabs(const NavTabsConfig &config)
{
    AnalyticsService::instance().logSettingChange(QStringLiteral("nav_tabs"), config.encode());
}
} // namespace

// Labels and descriptions are translated when read, so a language change has to refresh the views
// just as a changed setting does.
TabBarSettings::TabBarSettings(QObject *parent) : QObject(parent)
{
    connect(&NavTabsNotifier::instance(), &NavTabsNotifier::stateChanged, this, &TabBarSettings::changed);
    connect(&NavStyleNotifier::instance(), &NavStyleNotifier::stateChanged, this, &TabBarSettings::changed);
    connect(&HomeGesturesNotifier::instance(), &HomeGesturesNotifier::stateChanged, this, &TabBarSettings::changed);
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &TabBarSettings::changed);
}

QString TabBarSettings::slot1() const
{
    return AppTabs::id(NavTabsNotifier::instance().state().slot1);
}

QString TabBarSettings::slot2() const
{
    return AppTabs::id(NavTabsNotifier::instance().state().slot2);
}

bool TabBarSettings::isDefault() const
{
    return NavTabsNotifier::instance().state().isDefault();
}

QString TabBarSettings::navStyle() const
{
    return navStyleId(NavStyleNotifier::instance().state());
}

bool TabBarSettings::swipeTabs() const
{
    return HomeGesturesNotifier::instance().state().swipeTabs;
}

bool TabBarSettings::pullSearch() const
{
    return HomeGesturesNotifier::instance().state().pullSearch;
}

QVariantList TabBarSettings::options() const
{
    const AppLocalizations &l10n = CurrentLocalizations::instance().catalogue();
    QVariantList out;
    for (AppTab tab : AppTabs::slottable())
        out << tabEntry(tab, l10n);
    return out;
}

QVariantList TabBarSettings::preview() const
{
    const AppLocalizations &l10n = CurrentLocalizations::instance().catalogue();
    QVariantList out;
    for (AppTab tab : NavTabsNotifier::instance().state().tabs())
        out << tabEntry(tab, l10n);
    return out;
}

// Follows the order of preview(), joined into a single line of text.
QString TabBarSettings::previewLabel() const
{
    const AppLocalizations &l10n = CurrentLocalizations::instance().catalogue();
    QStringList labels;
    for (AppTab tab : NavTabsNotifier::instance().state().tabs())
        labels << AppTabs::label(tab, l10n);
    return labels.join(QStringLiteral(", "));
}

// Any slot other than 1 is read as slot 2; pickTab() is stricter and ignores such numbers.
QString TabBarSettings::tabIn(int slot) const
{
    return slot == 1 ? slot1() : slot2();
}

// Looks at the opposite slot: if slot 2 holds the tab `id`, asking for slot 1 gives true. Choosing
// the tab a slot already has is not a swap.
bool TabBarSettings::swaps(int slot, const QString &id) const
{
    return tabIn(slot == 1 ? 2 : 1) == id;
}

void TabBarSettings::pickTab(int slot, const QString &id)
{
    const std::optional<AppTab> tab = AppTabs::byId(id);
    // Refuses an unknown id, a tab that may not be placed in a slot, and a slot number other than
    // 1 or 2, before anything is written, dismissed or logged.
    if (!tab || !AppTabs::slottable().contains(*tab) || (slot != 1 && slot != 2))
        return;
    NavTabsNotifier &tabs = NavTabsNotifier::instance();
    // Worked out from the state before the write starts, so the logged configuration does not
    // depend on when the notifier updates itself.
    const NavTabsConfig next = tabs.state().withSlot(slot, *tab);
    tabs.setSlot(slot, *tab); // started, not awaited
    dismissHint();
    logTabs(next);
}

void TabBarSettings::reset()
{
    NavTabsNotifier::instance().reset(); // started, not awaited
    // A default-constructed configuration stands for the state after the reset, again without
    // waiting for the write.
    logTabs(NavTabsConfig());
}

void TabBarSettings::setNavStyle(const QString &style)
{
    const NavStyle next = decodeNavStyle(style);
    // Decoding and encoding again must give the same text. A string that does not survive the
    // round trip is no known style and is dropped, so it is neither stored nor logged.
    if (navStyleId(next) != style)
        return;
    NavStyleNotifier::instance().setStyle(next); // started, not awaited
    AnalyticsService::instance().logSettingChange(QStringLiteral("nav_style"), style);
}

void TabBarSettings::setSwipeTabs(bool on)
{
    HomeGesturesNotifier::instance().setSwipeTabs(on); // started, not awaited
    // The switch is logged as the text "true" or "false", also when it already had that value.
    AnalyticsService::instance().logSettingChange(QStringLiteral("home_swipe_tabs"), on ? QStringLiteral("true") : QStringLiteral("false"));
}

void TabBarSettings::setPullSearch(bool on)
{
    HomeGesturesNotifier::instance().setPullSearch(on); // started, not awaited
    AnalyticsService::instance().logSettingChange(QStringLiteral("home_pull_search"), on ? QStringLiteral("true") : QStringLiteral("false"));
}

void TabBarSettings::dismissHint()
{
    NavTabsHint::dismiss(); // started, not awaited
}
