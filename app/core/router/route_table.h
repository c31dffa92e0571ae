#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// How a route's page is presented.
enum class PageKind {
    plain,         // the standard page
    framed760,     // wrapped in the desktop page frame, content at most 760 wide
    framed,        // wrapped in the desktop page frame, no width limit
    coverZoom,     // zooms out of the tapped cover when the push carries one
    librarySearch, // the library search's own transition page
    named,         // a standard page with a fixed name and key
};

// One location pattern of the route table. `pattern` is the full pattern ("/novel/:key/reader/:idx");
// `parent` is the full pattern of the route below it on the same stack, "" for a stack's first route.
struct RouteDef {
    QString pattern;
    int branch = -1; // -1: the root navigator, above the whole shell
    QString parent;
    QString screen;
    PageKind page = PageKind::plain;
    bool framedNamed = false; // named pages that are framed as well
    QString redirectTo;       // a route that only sends elsewhere
    QString pageName;         // named pages
    QString pageKey;
    bool asyncBookRedirect = false;
};

// One resolved location.
struct RouteMatch {
    const RouteDef *route = nullptr;
    QString location;        // as asked (path and query)
    QString path;            // the location's path, without query
    QMap<QString, QString> params; // path parameters, decoded
    QMap<QString, QString> query;  // query parameters, decoded (first value of each name)
    std::optional<QString> queryValue(const QString &name) const
    {
        const auto it = query.constFind(name);
        return it == query.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
};

namespace RouteTable {

// Every route in matching order: the 28 top-level routes, then the ten branches in branch order. The first
// pattern that matches wins.
const QList<RouteDef> &routes();
const RouteDef *byPattern(const QString &pattern);
// The route a location resolves to, none when no pattern matches. Path segments are split before they are
// decoded, so an encoded "/" inside a key stays in the key.
std::optional<RouteMatch> match(const QString &location);
// The matches of the routes below `m` on its stack (parents first), then `m` itself.
QList<RouteMatch> chain(const RouteMatch &m);
// The arguments the route's screen receives (names as the screens take them).
QVariantMap screenArguments(const RouteMatch &m, const QVariant &extra = {});
// The branch root locations in branch order.
QString branchRoot(int branch);
// A page pushed by its screen alone (AppRouter::pushPage): it has no location of its own, so no link or typed
// address reaches it, and the router's location stays that of the page it was opened from. None for a screen
// that is not one of them.
const RouteDef *plainPage(const QString &screen);

} // namespace RouteTable

// Query parsing shared by the reader routes.
std::optional<double> parseReaderScrollPercent(const std::optional<QString> &value);
std::optional<int> parseReaderHighlightOffset(const std::optional<QString> &value);
bool parseReaderListen(const std::optional<QString> &value);
// A decimal integer (an optional minus sign, then digits), none otherwise.
std::optional<int> parseDecimalInt(const std::optional<QString> &value);

// A path segment made from a key or an id: percent-encoded, so it can add or change no segment of a location.
QString locationSegment(const QString &value);
