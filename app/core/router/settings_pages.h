#pragma once

#include <QList>
#include <QString>

// The settings pages, one row each. A row gives the page's route below "/settings" (and the screen the route
// opens), its entry in the desktop settings pane, the icon and texts of its tile on the hub, its sidebar row
// where it offers one, and, for a page whose view the settings area carries, that view. The route table, the
// settings pane, the sidebar, the hub and the settings area's screen list all read these rows, so a page is
// added, moved or renamed in one place. Rows are in the order the pane and the hub show them; the pages that
// neither shows follow.
struct SettingsPage
{
    const char *route;               // "/settings/storage"
    const char *screen;              // the screen the route opens; "" for a route that only redirects
    const char *parent = "/settings"; // the route below it on the settings stack
    const char *section = "";        // catalogue key of the pane's section label above it ("" for none)
    const char *icon = "";           // the hub tile's and the pane's icon
    const char *titleKey = "";       // catalogue key of the page's name in the pane, the hub and the sidebar
    const char *subtitleKey = "";    // catalogue key of the hub tile's second line ("" for none)
    bool inPane = false;             // listed in the desktop settings pane
    const char *paneIcon = "";       // the pane's icon where it differs from the tile's
    bool paneOutlined = false;       // the pane draws that icon in its outlined face
    const char *sidebarIcon = "";    // the sidebar row's icon; "" when the page has no sidebar row
    bool sidebarOutlined = false;    // the sidebar draws that icon in its outlined face
    const char *view = "";           // the settings area's view, under "qrc:/qt/qml/Velmora/Settings/"
    const char *redirectTo = "";     // a route that only sends elsewhere
};

namespace SettingsPages {

const QList<SettingsPage> &all();
// The row of `route`, nullptr when no settings page has that route.
const SettingsPage *byRoute(const QString &route);

} // namespace SettingsPages
