#pragma once

#include <QList>
#include <QString>
#include <optional>

class AppLocalizations;

// The ten top-level tabs, in branch order; a tab's index is its branch index in the tab shell.
enum class AppTab { library, discover, downloads, settings, books, community, stats, search, marks, vocabulary };

namespace AppTabs {

constexpr int kCount = 10;

QList<AppTab> all();
// Every tab that may fill a customisable slot (all but library and settings), in tab order.
QList<AppTab> slottable();
// The first tab whose id equals `id` exactly (case-sensitive, no trimming).
std::optional<AppTab> byId(const QString &id);
std::optional<AppTab> byBranch(int branch);

QString id(AppTab tab);
int branch(AppTab tab);
// The location of the tab's branch root ("/", "/discover", ..., "/tab/vocabulary").
QString location(AppTab tab);
// Icon names of the interface icon font: the usual one and the one shown while the tab is current.
QString icon(AppTab tab);
QString selectedIcon(AppTab tab);
QString label(AppTab tab, const AppLocalizations &l10n);
// One line about the tab; "" for library and settings.
QString description(AppTab tab, const AppLocalizations &l10n);

} // namespace AppTabs
