#include "core/router/app_tab.h"

#include "l10n/gen/keys/discover.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/nav.h"
#include "l10n/gen/keys/notif.h"
#include "l10n/gen/keys/palette.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/gen/keys/tab.h"
#include "l10n/localizations.h"

namespace {

struct TabInfo {
    AppTab tab;
    const char *id;
    const char *location;
    const char *icon;
    const char *selectedIcon;
};

constexpr TabInfo kTabs[] = {
    {AppTab::library, "library", "/", "import_contacts", "menu_book"},
    {AppTab::discover, "discover", "/discover", "explore", "explore"},
    {AppTab::downloads, "downloads", "/downloads", "download_for_offline", "download_for_offline"},
    {AppTab::settings, "settings", "/settings", "settings", "settings"},
    {AppTab::books, "books", "/tab/books", "library_books", "library_books"},
    {AppTab::community, "community", "/tab/community", "forum", "forum"},
    {AppTab::stats, "stats", "/tab/stats", "insights", "insights"},
    {AppTab::search, "search", "/tab/search", "search", "search"},
    {AppTab::marks, "marks", "/tab/marks", "bookmark_border", "bookmarks"},
    {AppTab::vocabulary, "vocabulary", "/tab/vocabulary", "translate", "translate"},
};

const TabInfo &info(AppTab tab)
{
    return kTabs[static_cast<int>(tab)];
}

} // namespace

namespace AppTabs {

QList<AppTab> all()
{
    QList<AppTab> tabs;
    for (const TabInfo &t : kTabs)
        tabs.append(t.tab);
    return tabs;
}

QList<AppTab> slottable()
{
    QList<AppTab> tabs;
    for (const TabInfo &t : kTabs)
        if (t.tab != AppTab::library && t.tab != AppTab::settings)
            tabs.append(t.tab);
    return tabs;
}

std::optional<AppTab> byId(const QString &id)
{
    for (const TabInfo &t : kTabs)
        if (id == QLatin1String(t.id))
            return t.tab;
    return std::nullopt;
}

std::optional<AppTab> byBranch(int branch)
{
    if (branch < 0 || branch >= kCount)
        return std::nullopt;
    return kTabs[branch].tab;
}

QString id(AppTab tab)
{
    return QString::fromLatin1(info(tab).id);
}

int branch(AppTab tab)
{
    return static_cast<int>(tab);
}

QString location(AppTab tab)
{
    return QString::fromLatin1(info(tab).location);
}

QString icon(AppTab tab)
{
    return QString::fromLatin1(info(tab).icon);
}

QString selectedIcon(AppTab tab)
{
    return QString::fromLatin1(info(tab).selectedIcon);
}

QString label(AppTab tab, const AppLocalizations &l10n)
{
    // Five tabs share the texts of other places that name the same thing.
    switch (tab) {
    case AppTab::library: return l10n.text(L10n::paletteGroupLibrary);
    case AppTab::discover: return l10n.text(L10n::discoverHeaderTitle);
    case AppTab::downloads: return l10n.text(L10n::notifChannelDownloadsName);
    case AppTab::settings: return l10n.text(L10n::navSettings);
    case AppTab::books: return l10n.text(L10n::libraryShelfKindBooks);
    case AppTab::community: return l10n.text(L10n::settingsCommunityTitle);
    case AppTab::stats: return l10n.text(L10n::navStats);
    case AppTab::search: return l10n.text(L10n::navSearch);
    case AppTab::marks: return l10n.text(L10n::navMarks);
    case AppTab::vocabulary: return l10n.text(L10n::navVocabulary);
    }
    return {};
}

QString description(AppTab tab, const AppLocalizations &l10n)
{
    switch (tab) {
    case AppTab::library:
    case AppTab::settings: return {};
    case AppTab::discover: return l10n.text(L10n::tabDescDiscover);
    case AppTab::downloads: return l10n.text(L10n::tabDescDownloads);
    case AppTab::books: return l10n.text(L10n::tabDescBooks);
    case AppTab::community: return l10n.text(L10n::tabDescCommunity);
    case AppTab::stats: return l10n.text(L10n::tabDescStats);
    case AppTab::search: return l10n.text(L10n::tabDescSearch);
    case AppTab::marks: return l10n.text(L10n::tabDescMarks);
    case AppTab::vocabulary: return l10n.text(L10n::tabDescVocabulary);
    }
    return {};
}

} // namespace AppTabs
