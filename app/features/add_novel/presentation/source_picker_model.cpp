/*
 * Holds the picker's shared data in a scope-wide catalogue and turns it into nested variant lists
 * that QML can draw. Each setter of the catalogue stores its value and then emits changed, which
 * every model relays as its own, so the bound properties are read again. The model keeps only the
 * search text; sections and state are worked out from the catalogue on each read.
 */
#include "features/add_novel/presentation/source_picker_model.h"

#include "core/state/app_scope.h"

#include <QVariantMap>

SourcePickerCatalogue &SourcePickerCatalogue::instance()
{
    return AppScope::instance().get<SourcePickerCatalogue>();
}

std::unique_ptr<SourcePickerCatalogue> SourcePickerCatalogue::create(AppScope &)
{
    return std::make_unique<SourcePickerCatalogue>();
}

void SourcePickerCatalogue::toggleFavorite(const QString &host)
{
    // removeOne returns false when the host is not in the list, and only then is it appended.
    // Favourites therefore keep the order in which they were marked, and a host is never held
    // twice.
    if (!m_favorites.removeOne(host))
        m_favorites << host;
    emit changed();
}

void SourcePickerCatalogue::setServer(ServerState state, const QList<PickerSource> &sources)
{
    // State and list are both stored before the single signal, so a listener never sees the new
    // state with the old list.
    m_state = state;
    m_server = sources;
    emit changed();
}

void SourcePickerCatalogue::setCustom(const QList<PickerCustomSource> &sources)
{
    m_custom = sources;
    emit changed();
}

void SourcePickerCatalogue::setUnderReview(bool review)
{
    m_review = review;
    emit changed();
}

SourcePickerModel::SourcePickerModel(QObject *parent) : QObject(parent)
{
    connect(&SourcePickerCatalogue::instance(), &SourcePickerCatalogue::changed, this, &SourcePickerModel::changed);
}

void SourcePickerModel::setSearch(const QString &search)
{
    // Setting the same text again emits nothing, which spares QML a rebuild of all sections.
    if (search == m_search)
        return;
    m_search = search;
    emit changed();
}

QString SourcePickerModel::state() const
{
    const SourcePickerCatalogue &catalogue = SourcePickerCatalogue::instance();
    // Checked before the server state: under review the picker reports data even while the server
    // list is loading or has failed.
    if (catalogue.underReview())
        return QStringLiteral("data");
    switch (catalogue.serverState()) {
    case SourcePickerCatalogue::ServerState::Loading: return QStringLiteral("loading");
    case SourcePickerCatalogue::ServerState::Error: return QStringLiteral("error");
    case SourcePickerCatalogue::ServerState::Data: break;
    }
    return QStringLiteral("data");
}

QVariantList SourcePickerModel::sections() const
{
    const SourcePickerCatalogue &catalogue = SourcePickerCatalogue::instance();
    // Read once, so the sections and the favorite flag of each tile below come from the same list.
    const QStringList favorites = catalogue.favoriteHosts();
    const QList<PickerSection> sections = SourcePicker::sections(catalogue.serverSources(), catalogue.customSources(),
                                                                 favorites, catalogue.underReview(), m_search);
    QVariantList out;
    for (const PickerSection &section : sections) {
        QVariantMap entry;
        // Fixed sections carry a titleKey for QML to look up, while a language section carries a
        // finished title; an entry has one or the other.
        switch (section.kind) {
        case PickerSection::Kind::Favorites: entry[QStringLiteral("titleKey")] = QStringLiteral("discoverSectionFavorites"); break;
        case PickerSection::Kind::TopPicks: entry[QStringLiteral("titleKey")] = QStringLiteral("discoverSectionTopPicks"); break;
        case PickerSection::Kind::Language: entry[QStringLiteral("title")] = SourcePicker::languageDisplayName(section.languageKey); break;
        case PickerSection::Kind::Custom: entry[QStringLiteral("titleKey")] = QStringLiteral("discoverSectionCustom"); break;
        }
        entry[QStringLiteral("highlighted")] = section.kind == PickerSection::Kind::Favorites || section.kind == PickerSection::Kind::TopPicks;
        entry[QStringLiteral("count")] = section.tiles.size();
        QVariantList rows;
        QVariantList row;
        for (const PickerTile &tile : section.tiles) {
            QVariantMap item;
            item[QStringLiteral("name")] = tile.custom ? tile.customSource.effectiveName : tile.source.name();
            item[QStringLiteral("host")] = tile.host();
            item[QStringLiteral("address")] = tile.address();
            item[QStringLiteral("favicon")] = tile.custom ? QString() : tile.source.faviconUrl.value_or(QString());
            item[QStringLiteral("custom")] = tile.custom;
            item[QStringLiteral("favorite")] = favorites.contains(tile.host());
            row << item;
            // Tiles are laid out two to a row: five tiles give rows of 2, 2 and 1.
            if (row.size() == 2) {
                // The QVariant wrapper keeps the row as one nested element; appending the bare
                // list would pour its tiles straight into rows.
                rows.append(QVariant(row));
                row.clear();
            }
        }
        // An odd number of tiles leaves one over, which becomes a last row of its own.
        if (!row.isEmpty())
            rows.append(QVariant(row));
        entry[QStringLiteral("rows")] = rows;
        out << entry;
    }
    return out;
}

void SourcePickerModel::toggleFavorite(const QString &host)
{
    SourcePickerCatalogue::instance().toggleFavorite(host);
}

void SourcePickerModel::retry()
{
    SourcePickerCatalogue::instance().retry();
}
