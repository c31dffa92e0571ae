/*
 * Holds the app's route table and turns location text into a route, its parameters and the
 * arguments of its screen. match tries the table from the top, so the first fitting pattern wins
 * and the order in buildRoutes is part of the behaviour. chain then puts the parent pages in front
 * of a match, and screenArguments maps path, query and extra data onto named values, chosen by the
 * pattern's text. The parsers at the end treat malformed numbers as absent, and locationSegment is
 * the encoding counterpart of the decoding done while matching.
 */
#include "core/router/route_table.h"

#include "core/router/settings_pages.h"

#include <QRegularExpression>
#include <algorithm>
#include <QUrlQuery>
#include <cmath>

namespace {

// Base of the other route builders; whatever is not set here keeps its RouteDef default.
RouteDef top(const char *pattern, const char *screen, PageKind page = PageKind::plain)
{
    RouteDef r;
    r.pattern = QString::fromLatin1(pattern);
    r.screen = QString::fromLatin1(screen);
    r.page = page;
    return r;
}

// Adds the shell branch to a route made by top(). parent is the pattern of the page beneath, which
// chain looks up as text, so it has to equal a table entry letter for letter; the empty default
// means no parent.
RouteDef inBranch(int branch, const char *pattern, const char *screen, const char *parent = "",
                  PageKind page = PageKind::plain)
{
    RouteDef r = top(pattern, screen, page);
    r.branch = branch;
    r.parent = QString::fromLatin1(parent);
    return r;
}

RouteDef named(const char *pattern, const char *screen, const char *name, const char *key)
{
    RouteDef r = top(pattern, screen, PageKind::named);
    r.framedNamed = true;
    r.pageName = QString::fromLatin1(name);
    r.pageKey = QString::fromLatin1(key);
    return r;
}

// Lists the routes in matching order. Where a fixed segment and a parameter could both fit, the
// fixed one must come first: "/books/servers/add" stands before "/books/servers/:id", which would
// otherwise take it with the id "add".
QList<RouteDef> buildRoutes()
{
    QList<RouteDef> r;
    // Above the whole shell, on the root navigator.
    r << top("/force-update", "ForceUpdateScreen");
    r << top("/onboarding", "OnboardingScreen");
    r << top("/auth/reset-password", "ResetPasswordScreen");
    r << top("/wallet", "WalletScreen", PageKind::framed760);
    r << top("/notifications", "NotificationsScreen", PageKind::framed760);
    r << top("/lamps", "LampsScreen", PageKind::framed);
    // Shows the same screen as "/lamps"; screenArguments tells the two apart by setting circles to
    // true for this pattern.
    r << top("/circles", "LampsScreen", PageKind::framed);
    r << top("/lamps/country/:code", "LampsCountryScreen", PageKind::framed);
    r << top("/circles/join/:code", "CirclePreviewScreen", PageKind::framed);
    // The circle pages opened from the lamps screen: find or start, one circle, its preview, its edit form.
    r << top("/circles/find", "CircleFindScreen", PageKind::framed);
    // The extra segment "c" keeps ids apart from the fixed words: a circle with the id "find"
    // lives at "/circles/c/find" and cannot be confused with "/circles/find".
    r << top("/circles/c/:id", "CircleScreen", PageKind::framed);
    r << top("/circles/c/:id/preview", "CirclePreviewScreen", PageKind::framed);
    r << top("/circles/c/:id/edit", "CircleCreateScreen", PageKind::framed);
    r << top("/library-search", "LibrarySearchScreen", PageKind::librarySearch);
    r << top("/account", "AccountScreen");
    r << top("/wardrobe", "WardrobeScreen", PageKind::framed760);
    r << top("/novel/:key/reader/:idx", "ReaderScreen", PageKind::coverZoom);
    r << top("/audiobook/:key", "AudiobookPlayerScreen", PageKind::coverZoom);
    RouteDef book = top("/book/:key", "BookReaderRoute", PageKind::coverZoom);
    book.asyncBookRedirect = true;
    r << book;
    r << top("/notebook", "NotebookScreen", PageKind::framed760);
    r << top("/community", "CommunityFeedScreen", PageKind::framed760);
    r << top("/channels", "ChannelsScreen", PageKind::framed760);
    r << top("/channels/:channelId", "ChannelDetailScreen", PageKind::framed760);
    r << top("/posts/:postId", "PostDetailScreen", PageKind::framed760);
    r << named("/tts-voices", "DownloadVoicesScreen", "tts-voices", "tts-voices-screen");
    r << named("/tts-system-voices", "SystemVoicePickerScreen", "tts-system-voices", "tts-system-voices-screen");
    r << top("/tts-cast", "CastScreen");
    r << top("/rules/import", "RulePackLinkScreen");
    r << top("/novel/:key/comments", "NovelCommentsScreen", PageKind::framed760);
    r << top("/progress", "ProgressScreen", PageKind::framed760);
    r << top("/progress/style", "ProgressStyleScreen", PageKind::framed760);
    r << top("/progress/ranks", "RanksScreen", PageKind::framed760);
    r << top("/progress/share/:rank", "RankShareScreen", PageKind::framed760);
    r << top("/progress/rank-up/:rank", "RankUpScreen");
    r << top("/vocabulary/review", "FlashcardScreen");

    // The tab shell's branches.
    r << inBranch(0, "/", "LibraryScreen");
    r << inBranch(0, "/novel/:key", "NovelDetailScreen", "/", PageKind::coverZoom);
    r << inBranch(0, "/shelf/:status", "StatusShelfScreen", "/");

    r << inBranch(1, "/discover", "DiscoverScreen");
    r << inBranch(1, "/discover/source/:id", "BrowseScreen", "/discover");
    r << inBranch(1, "/discover/browser", "SourceBrowserScreen", "/discover");
    r << inBranch(1, "/discover/search", "NovelSearchScreen", "/discover");

    r << inBranch(2, "/downloads", "DownloadsScreen");

    r << inBranch(3, "/settings", "SettingsScreen");
    // Settings pages are declared in their own list; each brings its parent pattern and redirect
    // target, and all of them join branch 3.
    for (const SettingsPage &page : SettingsPages::all()) {
        RouteDef route = inBranch(3, page.route, page.screen, page.parent);
        route.redirectTo = QString::fromLatin1(page.redirectTo);
        r << route;
    }

    r << inBranch(4, "/tab/books", "BooksTabScreen");
    r << inBranch(4, "/catalog", "GutenbergCatalogScreen");
    r << inBranch(4, "/catalog/audiobooks", "AudiobookCatalogScreen");
    r << inBranch(4, "/catalog/peppercarrot", "PepperCarrotScreen");
    r << inBranch(4, "/books/folders", "LinkedFoldersScreen");
    r << inBranch(4, "/books/wifi", "WifiTransferScreen");
    r << inBranch(4, "/books/servers", "LibraryServersScreen");
    r << inBranch(4, "/books/servers/add", "AddServerScreen");
    r << inBranch(4, "/books/servers/calibre", "CalibreGuideScreen");
    r << inBranch(4, "/books/servers/:id", "ServerBrowseScreen");
    r << inBranch(4, "/books/shelf/:status", "BookStatusShelfScreen");
    // Has to follow the other "/books/" routes of two segments: placed earlier, it would take
    // "/books/wifi" as a book with the key "wifi".
    r << inBranch(4, "/books/:key", "BookDetailScreen", "", PageKind::coverZoom);

    r << inBranch(5, "/tab/community", "ChannelsScreen");
    r << inBranch(6, "/tab/stats", "StatsScreen");
    r << inBranch(7, "/tab/search", "NovelSearchScreen");
    r << inBranch(8, "/tab/marks", "MarksScreen");
    r << inBranch(9, "/tab/vocabulary", "SavedWordsScreen");
    return r;
}

// The raw (still encoded) segments of a path; "/" has none.
QStringList rawSegments(const QString &path)
{
    // A trailing or doubled slash adds no segment, so "/discover/" splits just like "/discover".
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts;
}

// Compares segment by segment and returns the decoded parameters, or nothing at the first
// mismatch. An empty map is still a match, as for "/settings", so callers must test the optional
// and not the map.
std::optional<QMap<QString, QString>> matchPattern(const QStringList &pattern, const QStringList &segments)
{
    if (pattern.size() != segments.size())
        return std::nullopt;
    QMap<QString, QString> params;
    for (int i = 0; i < pattern.size(); ++i) {
        // Decoding comes after the split, so an escaped slash stays inside its segment:
        // "/book/a%2Fb" yields the key "a/b" and not a third segment.
        const QString decoded = QUrl::fromPercentEncoding(segments[i].toUtf8());
        if (pattern[i].startsWith(QLatin1Char(':'))) {
            if (decoded.isEmpty())
                return std::nullopt;
            params.insert(pattern[i].mid(1), decoded);
        } else if (decoded != pattern[i]) {
            return std::nullopt;
        }
    }
    return params;
}

// The reverse of matchPattern: puts parameters, escaped anew, into a pattern.
// "/discover/source/:id" with the id "a b" gives "/discover/source/a%20b". The pattern "/" has no
// segments and comes back as "/"; a parameter missing from the map leaves its segment empty.
QString fillPattern(const QString &pattern, const QMap<QString, QString> &params)
{
    QStringList out;
    for (const QString &seg : pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out << (seg.startsWith(QLatin1Char(':')) ? locationSegment(params.value(seg.mid(1))) : seg);
    return QLatin1Char('/') + out.join(QLatin1Char('/'));
}

// An absent value becomes an invalid QVariant instead of a default, so a receiver can tell "not
// given" from 0.
QVariant optionalVariant(const std::optional<int> &v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariant optionalVariant(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariant optionalVariant(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

} // namespace

namespace RouteTable {

const QList<RouteDef> &routes()
{
    // Built on first use and not changed afterwards, which keeps the RouteDef pointers handed out
    // by byPattern and match usable while the app runs.
    static const QList<RouteDef> table = buildRoutes();
    return table;
}

// Finds pages that have no location. Their pattern is empty and they are kept out of the main
// table, so match cannot return them; any other screen name gives null.
const RouteDef *plainPage(const QString &screen)
{
    static const QList<RouteDef> pages{
        top("", "LeaderboardScreen", PageKind::framed760),
        top("", "BlockedReadersScreen"),
    };
    for (const RouteDef &page : pages)
        if (page.screen == screen)
            return &page;
    return nullptr;
}

// Expects the pattern's own text, not a location: "/novel/:key" is found, while "/novel/n1" gives
// null.
const RouteDef *byPattern(const QString &pattern)
{
    for (const RouteDef &r : routes())
        if (r.pattern == pattern)
            return &r;
    return nullptr;
}

// Looks at path and query alone; a scheme or host in the location plays no part in choosing the
// route. Nothing is returned when no pattern fits.
std::optional<RouteMatch> match(const QString &location)
{
    const QUrl url(location, QUrl::TolerantMode);
    QString path = url.path(QUrl::FullyEncoded);
    // A location made of a query alone, such as "?q=x", has an empty path and counts as the
    // library root.
    if (path.isEmpty())
        path = QStringLiteral("/");
    const QStringList segments = rawSegments(path);
    for (const RouteDef &route : routes()) {
        const std::optional<QMap<QString, QString>> params =
            matchPattern(route.pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), segments);
        if (!params)
            continue;
        RouteMatch m;
        m.route = &route;
        m.location = location;
        // Once decoded, the path no longer shows where its segments end, because "a%2Fb" has
        // become "a/b"; read parameters from params instead of splitting this again.
        m.path = QUrl::fromPercentEncoding(path.toUtf8());
        m.params = *params;
        const QUrlQuery query(url);
        // The first value of a repeated name wins: "?ch=2&ch=5" keeps 2.
        for (const auto &item : query.queryItems(QUrl::FullyDecoded))
            if (!m.query.contains(item.first))
                m.query.insert(item.first, item.second);
        return m;
    }
    return std::nullopt;
}

// Returns the match with its ancestors in front, outermost first: "/novel/n1" gives the library,
// then the novel. Ancestors get the child's parameters but not its query, so a placeholder in a
// parent pattern must bear the same name as in the child.
QList<RouteMatch> chain(const RouteMatch &m)
{
    QList<RouteMatch> out{m};
    const RouteDef *route = m.route;
    // Ends only if the parent patterns never form a ring, so each one must lead up to a route
    // without a parent.
    while (route && !route->parent.isEmpty()) {
        const RouteDef *parent = byPattern(route->parent);
        // An unknown parent ends the walk and keeps the ancestors found so far.
        if (!parent)
            break;
        RouteMatch pm;
        pm.route = parent;
        pm.params = m.params;
        pm.location = fillPattern(parent->pattern, m.params);
        pm.path = pm.location;
        out.prepend(pm);
        route = parent;
    }
    return out;
}

// Takes the first table entry of a branch as its root, so buildRoutes must list the root ahead of
// the branch's other pages: branch 4 gives "/tab/books" and not "/catalog". A number that no route
// carries falls back to the library.
QString branchRoot(int branch)
{
    for (const RouteDef &r : routes())
        if (r.branch == branch)
            return r.pattern;
    return QStringLiteral("/");
}

// Builds the screen's named arguments from path parameters, query and extra, the data passed
// beside the location. Cases are told apart by pattern and not by screen, since one screen can
// serve several routes with different arguments. Optional values that are absent stay in the map
// as invalid variants. A pattern without a case here gives an empty map, so a new route with
// arguments needs its own case.
QVariantMap screenArguments(const RouteMatch &m, const QVariant &extra)
{
    QVariantMap a;
    if (!m.route)
        return a;
    const QString &p = m.route->pattern;
    // q reads the query and gives an optional; param reads the path and gives an empty string for
    // a name the pattern lacks.
    const auto q = [&m](const char *name) { return m.queryValue(QString::fromLatin1(name)); };
    const auto param = [&m](const char *name) { return m.params.value(QString::fromLatin1(name)); };

    if (p == QLatin1String("/lamps") || p == QLatin1String("/circles")) {
        a[QStringLiteral("circles")] = p == QLatin1String("/circles");
    } else if (p == QLatin1String("/lamps/country/:code")) {
        a[QStringLiteral("country")] = param("code");
    } else if (p == QLatin1String("/circles/join/:code")) {
        a[QStringLiteral("code")] = param("code");
    } else if (p.startsWith(QLatin1String("/circles/c/:id"))) {
        // The prefix test covers the circle, its preview and its edit form, which all take the
        // same id. The preview screen gets a code instead when it is reached through a join link.
        a[QStringLiteral("circleId")] = param("id");
    } else if (p == QLatin1String("/library-search")) {
        a[QStringLiteral("initialQuery")] = optionalVariant(q("q"));
    } else if (p == QLatin1String("/novel/:key/reader/:idx")) {
        a[QStringLiteral("novelKey")] = param("key");
        // Novel and book readers receive the same set of argument names; the key that does not
        // apply is an invalid variant.
        a[QStringLiteral("bookKey")] = QVariant();
        // Text that is not a number opens chapter 0: "/novel/n1/reader/x" gives index 0.
        a[QStringLiteral("index")] = parseDecimalInt(param("idx")).value_or(0);
        a[QStringLiteral("scrollFraction")] = optionalVariant(parseReaderScrollPercent(q("pct")));
        a[QStringLiteral("highlightOffset")] = optionalVariant(parseReaderHighlightOffset(q("hl")));
        a[QStringLiteral("listen")] = parseReaderListen(q("listen"));
    } else if (p == QLatin1String("/audiobook/:key")) {
        a[QStringLiteral("bookKey")] = param("key");
        a[QStringLiteral("chapter")] = optionalVariant(parseDecimalInt(q("ch")));
        a[QStringLiteral("autoplay")] = q("play") == QStringLiteral("1");
    } else if (p == QLatin1String("/book/:key")) {
        // Here -1 means that no chapter was asked for, where the novel reader falls back to 0.
        // Scroll and highlight positions belong to a chapter, so they are dropped without one:
        // "/book/b?pct=0.5" gives index -1 and no scrollFraction, while "/book/b?idx=0&pct=0.5"
        // keeps 0.5.
        const int index = parseDecimalInt(q("idx")).value_or(-1);
        a[QStringLiteral("bookKey")] = param("key");
        a[QStringLiteral("novelKey")] = QVariant();
        a[QStringLiteral("index")] = index;
        a[QStringLiteral("scrollFraction")] =
            index >= 0 ? optionalVariant(parseReaderScrollPercent(q("pct"))) : QVariant();
        a[QStringLiteral("highlightOffset")] =
            index >= 0 ? optionalVariant(parseReaderHighlightOffset(q("hl"))) : QVariant();
        a[QStringLiteral("listen")] = parseReaderListen(q("listen"));
    } else if (p == QLatin1String("/notebook")) {
        a[QStringLiteral("novelKey")] = q("key").value_or(QString());
        a[QStringLiteral("chapter")] = optionalVariant(parseDecimalInt(q("ch")));
        const QVariantMap args = extra.toMap();
        // The callback is taken only from a map carrying the notebookArgs entry, so a map meant
        // for another screen is not mistaken for notebook arguments. An extra that is no map
        // converts to an empty one and gives none.
        a[QStringLiteral("onOpenMark")] = args.contains(QStringLiteral("notebookArgs"))
                                              ? args.value(QStringLiteral("onOpenMark"))
                                              : QVariant();
    } else if (p == QLatin1String("/progress/style")) {
        a[QStringLiteral("firstVisit")] = q("first") == QStringLiteral("1");
    } else if (p == QLatin1String("/progress/share/:rank") || p == QLatin1String("/progress/rank-up/:rank")) {
        // Ranks are held within 1 to 9: "0" gives 1, "12" gives 9, and text that is not a number
        // gives 1.
        a[QStringLiteral("rank")] = std::clamp(parseDecimalInt(param("rank")).value_or(1), 1, 9);
    } else if (p == QLatin1String("/tab/community") || p == QLatin1String("/channels")) {
        // The community tab alone shows a channel beside the list on wide windows.
        a[QStringLiteral("communityTab")] = p == QLatin1String("/tab/community");
    } else if (p == QLatin1String("/channels/:channelId")) {
        a[QStringLiteral("channelId")] = param("channelId");
    } else if (p == QLatin1String("/posts/:postId")) {
        a[QStringLiteral("postId")] = param("postId");
    } else if (p == QLatin1String("/tts-voices")) {
        // A voices argument record, or a plain text naming the focus.
        const QVariantMap args = extra.toMap();
        // The marker entry decides, not the type alone: a map without it lands in the last case,
        // with no focus. Each case sets the same three keys, so the screen finds a fixed set.
        if (args.contains(QStringLiteral("downloadVoicesArgs"))) {
            a[QStringLiteral("focusId")] = args.value(QStringLiteral("focusId"));
            a[QStringLiteral("castOnly")] = args.value(QStringLiteral("castOnly")).toBool();
            a[QStringLiteral("language")] = args.value(QStringLiteral("language"));
        } else if (extra.typeId() == QMetaType::QString) {
            a[QStringLiteral("focusId")] = extra.toString();
            a[QStringLiteral("castOnly")] = false;
            a[QStringLiteral("language")] = QVariant();
        } else {
            a[QStringLiteral("focusId")] = QVariant();
            a[QStringLiteral("castOnly")] = false;
            a[QStringLiteral("language")] = QVariant();
        }
    } else if (p == QLatin1String("/tts-cast")) {
        a[QStringLiteral("novelKey")] = q("key").value_or(QString());
    } else if (p == QLatin1String("/rules/import")) {
        a[QStringLiteral("payload")] = q("d").value_or(QString());
    } else if (p == QLatin1String("/novel/:key/comments")) {
        a[QStringLiteral("novelKey")] = param("key");
    } else if (p == QLatin1String("/novel/:key")) {
        a[QStringLiteral("novelKey")] = param("key");
        a[QStringLiteral("scrollToFirstNew")] = q("scrollToFirstNew") == QStringLiteral("1");
    } else if (p == QLatin1String("/shelf/:status") || p == QLatin1String("/books/shelf/:status")) {
        a[QStringLiteral("status")] = param("status");
    } else if (p == QLatin1String("/discover/source/:id")) {
        a[QStringLiteral("sourceId")] = param("id");
    } else if (p == QLatin1String("/discover/browser")) {
        // An explicit url wins over sourceId; with neither, target is an invalid variant.
        const std::optional<QString> url = q("url");
        a[QStringLiteral("target")] = url ? QVariant(*url) : optionalVariant(q("sourceId"));
        a[QStringLiteral("epubOnly")] = q("epubOnly") == QStringLiteral("true");
        // Links opened from reading (openInAppBrowser) browse without the add actions.
        a[QStringLiteral("plainBrowsing")] = q("browseOnly") == QStringLiteral("true");
    } else if (p == QLatin1String("/discover/search")) {
        a[QStringLiteral("initialQuery")] = optionalVariant(q("q"));
        a[QStringLiteral("asTab")] = false;
    } else if (p == QLatin1String("/tab/search")) {
        // As a tab the search starts without a query, even when the location carries a q.
        a[QStringLiteral("initialQuery")] = QVariant();
        a[QStringLiteral("asTab")] = true;
    } else if (p == QLatin1String("/settings/feedback/:id")) {
        a[QStringLiteral("id")] = param("id");
    } else if (p == QLatin1String("/books/servers/add")) {
        a[QStringLiteral("editId")] = optionalVariant(q("edit"));
    } else if (p == QLatin1String("/books/servers/:id")) {
        a[QStringLiteral("serverId")] = param("id");
        const std::optional<QString> feed = q("feed");
        // Strict mode makes a malformed address invalid instead of repairing it, and an absent
        // feed leaves an empty QUrl. The next line turns both into an invalid variant.
        const QUrl feedUrl = feed ? QUrl(*feed, QUrl::StrictMode) : QUrl();
        a[QStringLiteral("feed")] = feedUrl.isValid() && !feedUrl.isEmpty() ? QVariant(feedUrl) : QVariant();
        a[QStringLiteral("title")] = optionalVariant(q("title"));
    } else if (p == QLatin1String("/books/:key")) {
        a[QStringLiteral("bookKey")] = param("key");
    }
    return a;
}

} // namespace RouteTable

// The pattern asks for an optional minus and digits, so "+7" and " 7" count as absent while "-7"
// is read. Too many digits, as in "9999999999", pass the pattern but overflow an int, which is why
// ok is tested as well.
std::optional<int> parseDecimalInt(const std::optional<QString> &value)
{
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+$"));
    if (!value || !decimal.match(*value).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int n = value->toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

std::optional<double> parseReaderScrollPercent(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    // The infinities are read as numbers too (and clamped); NaN and other text count as absent.
    const QString text = value->trimmed();
    if (text == QLatin1String("Infinity") || text == QLatin1String("+Infinity"))
        return 1.0;
    if (text == QLatin1String("-Infinity"))
        return 0.0;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || std::isnan(v))
        return std::nullopt;
    // The value is already a fraction and is not divided by 100: "0.25" stays 0.25, while "40" is
    // cut to 1.
    return std::clamp(v, 0.0, 1.0);
}

// Allows no sign, so a result is never negative: "-1" counts as absent, while "0" is a real
// offset.
std::optional<int> parseReaderHighlightOffset(const std::optional<QString> &value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!value || !digits.match(*value).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int n = value->toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

bool parseReaderListen(const std::optional<QString> &value)
{
    // Only the exact text "1" turns listening on; "true" and an absent value both give false.
    return value && *value == QLatin1String("1");
}

// Escapes the slash along with other reserved characters, so a key stays one segment: "a/b"
// becomes "a%2Fb", which matchPattern turns back into "a/b". Percent-encoding yields plain ASCII,
// so fromLatin1 loses nothing.
QString locationSegment(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
