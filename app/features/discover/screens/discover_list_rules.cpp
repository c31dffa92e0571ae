/*
 * Decides what the Discover list shows, from plain inputs and without keeping state.
 * buildDiscoverList works in stages: it chooses the candidates, applies the filter, splits off the
 * hidden hosts and deals the remaining sources out to sections in display order. Favourites take
 * their hosts first and the later sections skip those, so the order of the stages matters.
 * Matching, language grouping and the review entry come from SourcePicker, which keeps this list
 * in step with the add-novel picker.
 */
#include "features/discover/screens/discover_list_rules.h"

#include "features/add_novel/domain/source_picker.h"

#include <algorithm>
#include <cctype>

namespace DiscoverRules {

std::optional<QColor> parseHex(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QString digits = *text;
    // One leading # is optional: "1A2B3C" passes, while "#abc" leaves three digits and is refused.
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    if (digits.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // toUInt accepts a sign or blanks around the digits; the tint takes six hexadecimal digits only.
    const bool allHex = std::all_of(digits.begin(), digits.end(), [](QChar c) { return isxdigit(c.toLatin1()) && c.unicode() < 128; });
    if (!ok || !allHex)
        return std::nullopt;
    // "#1A2B3C" gives red 26, green 43 and blue 60.
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

QList<QPair<QString, QList<SourceModel>>> groupByLanguage(const QList<SourceModel> &sources)
{
    return SourcePicker::groupByLanguage(sources);
}

QString languageDisplayName(const QString &code)
{
    // The table is keyed by trimmed lower-case codes; an unknown code shows as given, upper-cased.
    const QString key = code.trimmed().toLower();
    const QString name = SourcePicker::languageDisplayName(key);
    // An answer equal to the upper-cased key counts as unknown. The caller's own code is then
    // used, blanks included, so an unknown " xx " shows as " XX ".
    return name == key.toUpper() ? code.toUpper() : name;
}

bool sourceMatchesQuery(const QString &query, const QString &name, const QString &host)
{
    return SourcePicker::matchesQuery(query, name, host);
}

QString serverName(const SourceModel &source)
{
    return source.displayName.value_or(source.host);
}

SourceModel reviewRecord()
{
    // The same record the add-novel picker offers in review.
    const PickerSource entry = SourcePicker::reviewEntry();
    SourceModel record;
    record.host = entry.host;
    record.baseUrl = entry.baseUrl;
    record.language = entry.language;
    record.status = entry.status;
    record.displayName = entry.displayName;
    record.novelCountEst = 75000;
    return record;
}

} // namespace DiscoverRules

namespace {

DiscoverTile serverTile(const SourceModel &source, const DiscoverListInputs &in, const QSet<QString> &favorites)
{
    DiscoverTile tile;
    tile.kind = DiscoverTile::Kind::Server;
    tile.host = source.host;
    tile.name = DiscoverRules::serverName(source);
    tile.url = source.baseUrl;
    tile.faviconUrl = source.faviconUrl.value_or(QString());
    tile.tint = DiscoverRules::parseHex(source.primaryColor);
    // A source the service hides but that was revealed for this user is marked like the user's own.
    tile.customBadge = !source.isVisible && in.revealed.contains(source.host);
    tile.favorite = favorites.contains(source.host);
    tile.selected = in.selected.contains(source.host);
    return tile;
}

DiscoverTile customTile(const CustomSource &source, const DiscoverListInputs &in, const QSet<QString> &favorites)
{
    // Favicon and tint stay at their defaults, as nothing is read for them from a custom source.
    DiscoverTile tile;
    tile.kind = DiscoverTile::Kind::Custom;
    tile.host = source.host();
    tile.name = source.effectiveName();
    tile.url = source.url;
    tile.customBadge = true;
    tile.favorite = favorites.contains(tile.host);
    tile.selected = in.selected.contains(tile.host);
    return tile;
}

DiscoverTile hiddenTile(const QString &host, const QString &name, const QString &url)
{
    // Favourite and selected are left at their defaults. Hidden hosts are also kept out of
    // visibleHosts, so selecting all passes over them.
    DiscoverTile tile;
    tile.kind = DiscoverTile::Kind::Hidden;
    tile.host = host;
    tile.name = name;
    tile.url = url;
    return tile;
}

} // namespace

DiscoverList buildDiscoverList(const DiscoverListInputs &in)
{
    DiscoverList out;
    // A filter of blanks alone becomes empty, which the query.isEmpty() tests below take as no
    // filter.
    const QString query = in.filter.trimmed().toLower();
    const bool loaded = in.catalogue.has_value();
    // The list gives the order of the favourites, the set made from it answers lookups. In review
    // both are empty, so no Favorites section appears.
    const QStringList favoriteOrder = in.underReview ? QStringList() : in.favorites;
    const QSet<QString> favoriteSet(favoriteOrder.begin(), favoriteOrder.end());
    const QSet<QString> hiddenSet(in.hidden.begin(), in.hidden.end());

    QList<SourceModel> candidates;
    // Review puts its one record in place of the catalogue, even a loaded one. Otherwise a source
    // goes on when its status is "ok".
    if (in.underReview)
        candidates << DiscoverRules::reviewRecord();
    else if (loaded)
        for (const SourceModel &source : *in.catalogue)
            if (source.status == QLatin1String("ok"))
                candidates << source;

    QList<SourceModel> matching;
    QSet<QString> matchingHosts;
    for (const SourceModel &source : candidates)
        if (DiscoverRules::sourceMatchesQuery(query, DiscoverRules::serverName(source), source.host)) {
            matching << source;
            matchingHosts.insert(source.host);
        }
    // A custom source for a site the list already shows is not listed twice.
    QList<CustomSource> matchingCustom;
    // matchingHosts was filled before the hidden hosts are split off, so a hidden catalogue source
    // still keeps out a custom one for its host. A catalogue source the filter rejects does not,
    // and the custom one can then match by its own name.
    for (const CustomSource &source : in.custom)
        if (!matchingHosts.contains(source.host()) && DiscoverRules::sourceMatchesQuery(query, source.effectiveName(), source.host()))
            matchingCustom << source;

    QList<DiscoverTile> hiddenTiles;
    QList<SourceModel> visible;
    QList<CustomSource> visibleCustom;
    for (const SourceModel &source : matching) {
        if (hiddenSet.contains(source.host))
            hiddenTiles << hiddenTile(source.host, DiscoverRules::serverName(source), source.baseUrl);
        else
            visible << source;
    }
    for (const CustomSource &source : matchingCustom) {
        if (hiddenSet.contains(source.host()))
            hiddenTiles << hiddenTile(source.host(), source.effectiveName(), source.url);
        else
            visibleCustom << source;
    }
    // The count and visibleHosts take in favourites and collapsed languages but not hidden
    // sources, so selecting all also reaches tiles in closed groups.
    out.count = int(visible.size() + visibleCustom.size());
    for (const SourceModel &source : visible)
        out.visibleHosts << source.host;
    for (const CustomSource &source : visibleCustom)
        out.visibleHosts << source.host();

    QList<DiscoverTile> favoriteTiles;
    QSet<QString> inFavorites;
    // Keeps the favourites' own order. One that is hidden or filtered out finds no match and gets
    // no tile: with favourites c, a, b and b hidden, the section shows c, a.
    for (const QString &host : favoriteOrder) {
        const SourceModel *server = nullptr;
        for (const SourceModel &source : visible)
            if (source.host == host)
                server = &source; // the later one when listed twice
        if (server) {
            favoriteTiles << serverTile(*server, in, favoriteSet);
            inFavorites.insert(host);
            continue;
        }
        for (const CustomSource &source : visibleCustom)
            if (source.host() == host) {
                favoriteTiles << customTile(source, in, favoriteSet);
                inFavorites.insert(host);
                break;
            }
    }

    if (!favoriteTiles.isEmpty())
        out.sections << DiscoverSection{DiscoverSection::Kind::Favorites, {}, int(favoriteTiles.size()), false, favoriteTiles};
    // The skeletons stand in for the catalogue alone; custom sources, favourites among them, are
    // still listed while it is missing.
    if (!loaded) {
        DiscoverSection placeholders{DiscoverSection::Kind::Placeholders, {}, 6, false, {}};
        DiscoverTile skeleton;
        skeleton.kind = DiscoverTile::Kind::Skeleton;
        placeholders.tiles.fill(skeleton, 6);
        out.sections << placeholders;
    }
    QList<DiscoverTile> top;
    QList<SourceModel> rest;
    for (const SourceModel &source : visible) {
        if (inFavorites.contains(source.host))
            continue;
        if (source.isTop)
            top << serverTile(source, in, favoriteSet);
        else
            rest << source;
    }
    if (!top.isEmpty())
        out.sections << DiscoverSection{DiscoverSection::Kind::Top, {}, int(top.size()), false, top};
    for (const auto &[code, sources] : DiscoverRules::groupByLanguage(rest)) {
        // The count covers the whole group and is set before tiles are left out, so a collapsed
        // group of 12 still reports 12.
        DiscoverSection group{DiscoverSection::Kind::Language, code, int(sources.size()), false, {}};
        // A filter shows every group open; clearing it brings the collapsed ones back.
        group.collapsed = query.isEmpty() && in.collapsedLanguages.contains(code);
        if (!group.collapsed)
            for (const SourceModel &source : sources)
                group.tiles << serverTile(source, in, favoriteSet);
        out.sections << group;
    }
    QList<DiscoverTile> custom;
    for (const CustomSource &source : visibleCustom)
        if (!inFavorites.contains(source.host()))
            custom << customTile(source, in, favoriteSet);
    if (!custom.isEmpty())
        out.sections << DiscoverSection{DiscoverSection::Kind::Custom, {}, int(custom.size()), false, custom};
    if (!hiddenTiles.isEmpty()) {
        // Here too the count is kept while closed. Unlike the language groups, this section is not
        // opened by a filter.
        DiscoverSection hidden{DiscoverSection::Kind::Hidden, {}, int(hiddenTiles.size()), !in.hiddenExpanded, {}};
        if (in.hiddenExpanded)
            hidden.tiles = hiddenTiles;
        out.sections << hidden;
    }

    // Needs the catalogue, so a filter typed during loading does not report a miss. Hidden matches
    // are not in the count, so noMatch can be set while the Hidden section is listed.
    out.noMatch = !query.isEmpty() && loaded && out.count == 0;
    out.actionTiles = query.isEmpty();
    // std::all_of is true for an empty range; the emptiness test keeps a list without visible
    // hosts from reading as all selected.
    out.allSelected = !out.visibleHosts.isEmpty()
                      && std::all_of(out.visibleHosts.begin(), out.visibleHosts.end(), [&](const QString &h) { return in.selected.contains(h); });
    return out;
}
