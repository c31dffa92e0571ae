/*
 * Builds the rows of the settings pane from the shared table of settings pages, and answers which
 * row is lit and where a click leads. The rows come from `items`, and each row's route is the
 * value `isSelected` and `open` expect back. Section labels travel in the same list with an empty
 * route, which both methods refuse.
 */
#include "core/desktop/settings_nav.h"

#include "core/router/app_router.h"
#include "core/router/settings_pages.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "shared/components/notification_count.h"

std::unique_ptr<DesktopSettingsNavModel> DesktopSettingsNavModel::create(AppScope &)
{
    return std::unique_ptr<DesktopSettingsNavModel>(new DesktopSettingsNavModel());
}

DesktopSettingsNavModel *DesktopSettingsNavModel::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(AppScope::instance().get<DesktopSettingsNavModel>());
}

QVariantList DesktopSettingsNavModel::items() const
{
    const auto row = [](const char *icon, const char *labelKey, const char *route, bool outlined = false) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("outlined"), outlined},
                           {QStringLiteral("labelKey"), QString::fromLatin1(labelKey)},
                           {QStringLiteral("route"), QString::fromLatin1(route)}};
    };
    // A section label goes above the first page of each section.
    QVariantList out;
    QLatin1String section("");
    for (const SettingsPage &page : SettingsPages::all()) {
        if (!page.inPane)
            continue;
        // Compares the text with the previous page's section only, so pages of one section must
        // stand together in the table or their label appears twice.
        if (section != QLatin1String(page.section)) {
            section = QLatin1String(page.section);
            out << row("", page.section, "");
        }
        out << row(*page.paneIcon ? page.paneIcon : page.icon, page.titleKey, page.route, page.paneOutlined);
    }
    return out;
}

bool DesktopSettingsNavModel::isSelected(const QString &path, const QString &route)
{
    // Without the empty check a section label would match every path, since "" plus "/" begins
    // them all.
    return !route.isEmpty() && (path == route || path.startsWith(route + QLatin1Char('/')));
}

void DesktopSettingsNavModel::open(const QString &route)
{
    if (!route.isEmpty())
        AppRouter::instance().go(route);
}
