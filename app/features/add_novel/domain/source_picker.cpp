/*
 * Computes the source picker's sections from plain lists, without keeping state between calls.
 * sections first filters the sources by status and search text, then hands out tiles in a fixed
 * order: favourites, top picks, language groups, custom sources. Two host sets tie the steps
 * together: `listed` drops a custom source whose host a matching source already has, and
 * `shownFavorites` keeps a favourite from appearing again further down. Both compare hosts
 * exactly, so the input lists must spell a host the same way.
 */
#include "features/add_novel/domain/source_picker.h"

#include "core/network/service_endpoints.h"

#include <QHash>
#include <QUrl>
#include <algorithm>

namespace SourcePicker {

PickerSource reviewEntry()
{
    PickerSource source;
    // The catalogue site's origin is a setting shared with the free catalogues.
    const QString origin = ServiceEndpoints::gutenbergOrigin();
    source.host = QUrl(origin).host();
    // The slash is added here, so the origin is expected without one at its end.
    source.baseUrl = origin + QLatin1Char('/');
    source.language = QStringLiteral("en");
    source.status = QStringLiteral("ok");
    source.displayName = QStringLiteral("Project Gutenberg");
    return source;
}

QString languageDisplayName(const QString &code)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("en"), QStringLiteral("English")},         {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("zh"), QStringLiteral("中文")},               {QStringLiteral("zh-cn"), QStringLiteral("中文 (简体)")},
        {QStringLiteral("zh-tw"), QStringLiteral("中文 (繁體)")},      {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},              {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},         {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("th"), QStringLiteral("ภาษาไทย")},          {QStringLiteral("ar"), QStringLiteral("العربية")},
    };
    // Keys are matched as written, in lower case, which is the form groupByLanguage produces. Its
    // "other" group is not in the table and so reads "OTHER".
    return names.value(code, code.toUpper());
}

bool matchesQuery(const QString &query, const QString &name, const QString &host)
{
    // Name and host are lowered here but the query is not, so a caller must lower it first. An
    // empty query matches every source.
    return query.isEmpty() || name.toLower().contains(query) || host.toLower().contains(query);
}

QList<PickerSection> sections(const QList<PickerSource> &server, const QList<PickerCustomSource> &custom,
                              const QStringList &favoriteHosts, bool underReview, const QString &search)
{
    const QString q = search.trimmed().toLower();
    QList<PickerSource> base;
    if (underReview) {
        // The server's list is left aside here; custom sources are still matched further down.
        base << reviewEntry();
    } else {
        for (const PickerSource &source : server)
            if (source.status == QLatin1String("ok"))
                base << source;
    }
    QList<PickerSource> matching;
    QSet<QString> listed;
    for (const PickerSource &source : base) {
        if (matchesQuery(q, source.name(), source.host)) {
            matching << source;
            // Records hosts that passed the search, not the whole base list. A custom source whose
            // server counterpart was filtered out can therefore still match by its own name.
            listed.insert(source.host);
        }
    }
    QList<PickerCustomSource> matchingCustom;
    for (const PickerCustomSource &source : custom)
        if (!listed.contains(source.host) && matchesQuery(q, source.effectiveName, source.host))
            matchingCustom << source;
    if (matching.isEmpty() && matchingCustom.isEmpty())
        return {};

    QList<PickerSection> out;
    PickerSection favorites{PickerSection::Kind::Favorites, {}, {}};
    QSet<QString> shownFavorites;
    if (!underReview) {
        // Favourite tiles follow the order of favoriteHosts, not that of the sources. A host found
        // in neither list, for instance because the search removed it, is passed over.
        for (const QString &host : favoriteHosts) {
            const auto source = std::find_if(matching.begin(), matching.end(), [&](const PickerSource &s) { return s.host == host; });
            if (source != matching.end()) {
                favorites.tiles << PickerTile{false, *source, {}};
                shownFavorites.insert(host);
                continue;
            }
            const auto customSource = std::find_if(matchingCustom.begin(), matchingCustom.end(),
                                                   [&](const PickerCustomSource &s) { return s.host == host; });
            if (customSource != matchingCustom.end()) {
                favorites.tiles << PickerTile{true, {}, *customSource};
                shownFavorites.insert(host);
            }
        }
    }
    if (!favorites.tiles.isEmpty())
        out << favorites;
    PickerSection top{PickerSection::Kind::TopPicks, {}, {}};
    QList<PickerSource> rest;
    // Each remaining source goes to exactly one place: top picks or its language group.
    for (const PickerSource &source : matching) {
        if (shownFavorites.contains(source.host))
            continue;
        if (source.isTop)
            top.tiles << PickerTile{false, source, {}};
        else
            rest << source;
    }
    if (!top.tiles.isEmpty())
        out << top;
    // Groups are sized by what is left over. With three English sources, two of them top picks,
    // English counts 1 here and comes after a French group of 2.
    for (const auto &group : groupByLanguage(rest)) {
        PickerSection section{PickerSection::Kind::Language, group.first, {}};
        for (const PickerSource &source : group.second)
            section.tiles << PickerTile{false, source, {}};
        out << section;
    }
    PickerSection customSection{PickerSection::Kind::Custom, {}, {}};
    // Under review no favourites were collected, so every matching custom source lands here.
    for (const PickerCustomSource &source : matchingCustom)
        if (!shownFavorites.contains(source.host))
            customSection.tiles << PickerTile{true, {}, source};
    if (!customSection.tiles.isEmpty())
        out << customSection;
    return out;
}

int rowCount(int tiles)
{
    // Rounds up: 5 tiles give 3 rows, 4 give 2 and 0 gives 0.
    return (tiles + 1) / 2;
}

} // namespace SourcePicker
