#pragma once

#include "features/discover/data/custom_sources.h"
#include "features/discover/data/discover_repository.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The rules of the Discover list: which sources are listed, in which section and order, and how a tile looks.
// Everything is recomputed from the inputs on each change; nothing here is stored.
namespace DiscoverRules {

// An opaque colour from "#RRGGBB" or "RRGGBB"; anything else (three digits included) gives none.
std::optional<QColor> parseHex(const std::optional<QString> &text);
// The language groups, largest first, equal sizes by code; blank languages go to "other".
QList<QPair<QString, QList<SourceModel>>> groupByLanguage(const QList<SourceModel> &sources);
QString languageDisplayName(const QString &code);
// `query` already trimmed and lower-cased; an empty query matches everything.
bool sourceMatchesQuery(const QString &query, const QString &name, const QString &host);
// The name a catalogue tile shows: the display name when the service gave one (even empty), else the host.
QString serverName(const SourceModel &source);
// The single source listed while the running version is in store review.
SourceModel reviewRecord();

} // namespace DiscoverRules

struct DiscoverTile {
    enum class Kind { Server, Custom, Hidden, Skeleton };
    Kind kind = Kind::Server;
    QString host;
    QString name;
    QString url;        // what a tap opens: the base address or the custom source's address
    QString faviconUrl; // catalogue tiles only
    std::optional<QColor> tint; // none: the accent colour
    bool customBadge = false;
    bool favorite = false;
    bool selected = false;
};

struct DiscoverSection {
    enum class Kind { Favorites, Placeholders, Top, Language, Custom, Hidden };
    Kind kind = Kind::Favorites;
    QString code; // language sections
    int count = 0;
    bool collapsed = false;
    QList<DiscoverTile> tiles; // empty while collapsed
};

struct DiscoverListInputs {
    std::optional<QList<SourceModel>> catalogue; // none: not loaded yet
    bool underReview = false;
    QList<CustomSource> custom;
    QStringList hidden;
    QStringList favorites; // in the order they were added
    QStringList revealed;
    QString filter;
    QSet<QString> collapsedLanguages;
    bool hiddenExpanded = false;
    bool selectionMode = false;
    QSet<QString> selected;
};

struct DiscoverList {
    QList<DiscoverSection> sections;
    int count = 0;            // sources listed outside the hidden section
    QStringList visibleHosts; // what select-all selects
    bool noMatch = false;     // a filter that left nothing (after the catalogue loaded)
    bool actionTiles = true;  // only without a filter
    bool allSelected = false;
};

DiscoverList buildDiscoverList(const DiscoverListInputs &in);
