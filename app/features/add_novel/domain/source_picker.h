#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>

// The source picker's sections, computed from the server's sources, the custom sources, the favourite hosts,
// the review flag and the search text.
struct PickerSource {
    QString host;
    QString baseUrl;
    QString language;
    QString status = QStringLiteral("ok");
    std::optional<QString> displayName;
    std::optional<QString> faviconUrl;
    bool isTop = false;
    QString name() const { return displayName && !displayName->isEmpty() ? *displayName : host; }
};

struct PickerCustomSource {
    QString url;
    QString host;
    QString effectiveName;
};

struct PickerTile {
    bool custom = false;
    PickerSource source;       // when not custom
    PickerCustomSource customSource; // when custom
    QString host() const { return custom ? customSource.host : source.host; }
    QString address() const { return custom ? customSource.url : source.baseUrl; }
};

struct PickerSection {
    enum class Kind { Favorites, TopPicks, Language, Custom };
    Kind kind = Kind::Language;
    QString languageKey; // for Language sections
    QList<PickerTile> tiles;
};

namespace SourcePicker {

// The entry offered alone while the running version is under store review.
PickerSource reviewEntry();
// The header of a language group: a name from the table, else the code in upper case.
QString languageDisplayName(const QString &code);
// Whether a source matches the (trimmed, lower-cased) query by name or host.
bool matchesQuery(const QString &query, const QString &name, const QString &host);
// Sources grouped by language (trimmed, lower case; empty: "other"), largest group first, ties by key; within a
// group the given order. Any source type with a `language` text.
template <class Source>
QList<QPair<QString, QList<Source>>> groupByLanguage(const QList<Source> &sources)
{
    QList<QPair<QString, QList<Source>>> groups;
    for (const Source &source : sources) {
        QString key = source.language.trimmed().toLower();
        if (key.isEmpty())
            key = QStringLiteral("other");
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &group) { return group.first == key; });
        if (it == groups.end())
            groups.append({key, {source}});
        else
            it->second.append(source);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
        if (a.second.size() != b.second.size())
            return a.second.size() > b.second.size();
        return a.first < b.first;
    });
    return groups;
}
// The sections in order; empty when nothing matches.
QList<PickerSection> sections(const QList<PickerSource> &server, const QList<PickerCustomSource> &custom,
                              const QStringList &favoriteHosts, bool underReview, const QString &search);
// Tiles two to a row; an odd last row has one.
int rowCount(int tiles);

} // namespace SourcePicker
