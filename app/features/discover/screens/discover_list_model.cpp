/*
 * Turns the app-wide source states and the screen's own filter, collapse and selection state into
 * one list of rows. A change of the screen's own state alters a member and calls rebuild(), which
 * gathers the inputs, lets buildDiscoverList decide the sections and cuts their tiles into grid
 * rows. Hiding, favourites and custom sources are changed through DiscoverSources instead, whose
 * changed signal leads back to rebuild(). The properties share one changed signal, sent after the
 * built list and the rows are both replaced, so the two are read as a matching pair.
 */
#include "features/discover/screens/discover_list_model.h"

#include "core/logging/log.h"
#include "features/discover/data/discover_sources.h"
#include "features/discover/screens/novel_search_model.h"
#include "shared/components/feedback_sheet_door.h"
#include "shared/components/generated_book_cover.h"
#include "l10n/gen/keys/discover.h"

#include <QCoro/QCoroTask>
#include <cmath>

namespace {

const QString kTag = QStringLiteral("Discover");

// Runs a change of the app-wide source states; this screen does not report their failures.
void runQuietly(QCoro::Task<> task, QString what)
{
    // The task and label are parameters, not captures: the lambda object is gone at the end of
    // this statement, while the coroutine holds its own parameters until the awaited change
    // finishes.
    [](QCoro::Task<> t, QString label) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (const std::exception &error) {
            logLine(kTag, label + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
        }
    }(std::move(task), std::move(what));
}

QString kindName(DiscoverSection::Kind kind)
{
    switch (kind) {
    case DiscoverSection::Kind::Favorites: return QStringLiteral("favorites");
    case DiscoverSection::Kind::Placeholders: return QStringLiteral("placeholders");
    case DiscoverSection::Kind::Top: return QStringLiteral("top");
    case DiscoverSection::Kind::Language: return QStringLiteral("language");
    case DiscoverSection::Kind::Custom: return QStringLiteral("custom");
    case DiscoverSection::Kind::Hidden: return QStringLiteral("hidden");
    }
    return {};
}

QString tileKindName(DiscoverTile::Kind kind)
{
    switch (kind) {
    case DiscoverTile::Kind::Server: return QStringLiteral("server");
    case DiscoverTile::Kind::Custom: return QStringLiteral("custom");
    case DiscoverTile::Kind::Hidden: return QStringLiteral("hidden");
    case DiscoverTile::Kind::Skeleton: return QStringLiteral("skeleton");
    }
    return {};
}

QVariantMap tileMap(const DiscoverTile &tile)
{
    // A whole first character: a flag, an emoji or a letter with its marks would otherwise show in halves.
    const QString letter = tile.name.isEmpty() ? QStringLiteral("?") : firstGrapheme(tile.name).toUpper();
    // A missing tint becomes an empty string, a present one the "#rrggbb" form of the colour.
    return {{"kind", tileKindName(tile.kind)}, {"host", tile.host}, {"name", tile.name}, {"url", tile.url},
            {"faviconUrl", tile.faviconUrl}, {"tint", tile.tint ? tile.tint->name() : QString()},
            {"letter", letter}, {"customBadge", tile.customBadge}, {"favorite", tile.favorite}, {"selected", tile.selected}};
}

} // namespace

DiscoverListModel::DiscoverListModel(QObject *parent) : DiscoverListModel(DiscoverSources::instance(), parent) {}

DiscoverListModel::DiscoverListModel(DiscoverSources &sources, QObject *parent) : QObject(parent), m_sources(&sources)
{
    sources.watchListsWhile(this);
    connect(&sources, &DiscoverSources::changed, this, &DiscoverListModel::rebuild);
    // A list that opens on a catalogue that failed asks for it again, as Retry would: coming back to Discover
    // after the service was out should not need a tap to see whether it is back.
    if (sources.state() == DiscoverSources::State::Error)
        sources.reload();
    // Fills the rows at once, so a view has something to show before the sources send their next
    // change.
    rebuild();
}

QString DiscoverListModel::loadState() const
{
    // The member is a QPointer and turns null once the sources object is destroyed. The list then
    // reads as loading, and the actions below that need the sources do nothing.
    if (!m_sources)
        return QStringLiteral("loading");
    switch (m_sources->state()) {
    case DiscoverSources::State::Loading: return QStringLiteral("loading");
    case DiscoverSources::State::Error: return QStringLiteral("error");
    case DiscoverSources::State::Data: return QStringLiteral("data");
    }
    return {};
}

bool DiscoverListModel::underReview() const
{
    return m_sources && m_sources->underReview();
}

int DiscoverListModel::columnsFor(qreal width)
{
    // The grid sits 16 in from both sides; columns 8 apart are at most 360 wide, so c columns fit an inner
    // width of up to 368 c - 8.
    const qreal inner = std::max<qreal>(0, width - 32);
    // Rounding up picks the fewest columns that stay within 360 each. Width 392 leaves 360 inside,
    // and 368 / 368 gives 1 column; width 400 leaves 368, and 376 / 368 is just over 1, so it
    // gives 2.
    return std::max(1, int(std::ceil((inner + 8.0) / (360.0 + 8.0))));
}

void DiscoverListModel::setWidth(qreal width)
{
    const int columns = columnsFor(width);
    // The tile rows are cut to the column count and the width itself is not kept, so a resize that
    // leaves the count alone needs no rebuild.
    if (columns == m_columns)
        return;
    m_columns = columns;
    rebuild();
}

void DiscoverListModel::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    m_filter = text;
    rebuild();
}

QString DiscoverListModel::browserLocation(const QString &url) const
{
    return NovelSearchModel::browserLocation(url);
}

void DiscoverListModel::toggleLanguage(const QString &code)
{
    // QSet::remove answers whether the code was there, so one call both opens a collapsed language
    // and tells that an open one has to be collapsed.
    if (!m_collapsed.remove(code))
        m_collapsed.insert(code);
    rebuild();
}

void DiscoverListModel::toggleHiddenSection()
{
    m_hiddenExpanded = !m_hiddenExpanded;
    rebuild();
}

void DiscoverListModel::enterSelection(const QString &host)
{
    m_selectionMode = true;
    // An empty host starts selection mode with nothing added to the selection.
    if (!host.isEmpty())
        m_selected.insert(host);
    rebuild();
}

void DiscoverListModel::toggleSelected(const QString &host)
{
    if (!m_selected.remove(host))
        m_selected.insert(host);
    rebuild();
}

void DiscoverListModel::toggleSelectAll()
{
    const QStringList hosts = m_list.visibleHosts;
    // Looks at the visible hosts alone. With a and b visible, and a and a filtered-out z selected,
    // the first call adds b, the next removes a and b, and z stays selected throughout.
    const bool all = std::all_of(hosts.begin(), hosts.end(), [this](const QString &h) { return m_selected.contains(h); });
    for (const QString &host : hosts) {
        if (all)
            m_selected.remove(host);
        else
            m_selected.insert(host);
    }
    rebuild();
}

void DiscoverListModel::exitSelection()
{
    m_selectionMode = false;
    m_selected.clear();
    rebuild();
}

void DiscoverListModel::hideSelected()
{
    // With nothing selected, selection mode stays on.
    if (m_selected.isEmpty())
        return;
    QStringList hosts;
    // The hosts in list order first, then any selected ones the filter hides now.
    for (const QString &host : m_list.visibleHosts)
        if (m_selected.contains(host))
            hosts << host;
    for (const QString &host : std::as_const(m_selected))
        if (!hosts.contains(host))
            hosts << host;
    // This clears m_selected, so the hosts must be gathered before it. It also means the selection
    // ends even when the sources are gone.
    exitSelection();
    if (m_sources)
        m_sources->hidden().add(hosts);
}

bool DiscoverListModel::back()
{
    if (!m_selectionMode)
        return false;
    exitSelection();
    return true;
}

void DiscoverListModel::hide(const QString &host)
{
    if (m_sources)
        m_sources->hidden().add({host});
}

void DiscoverListModel::unhide(const QString &host)
{
    if (m_sources)
        m_sources->hidden().remove(host);
}

void DiscoverListModel::toggleFavorite(const QString &host, bool isFavorite)
{
    // The rows are not touched here; they follow when the sources send changed. The task runs on
    // by itself, and an exception from it ends up in the log.
    if (m_sources)
        runQuietly(m_sources->toggleFavorite(host, isFavorite), QStringLiteral("favourite change"));
}

void DiscoverListModel::removeCustom(const QString &url)
{
    if (m_sources)
        runQuietly(m_sources->custom().remove(url), QStringLiteral("custom source removal"));
}

void DiscoverListModel::retry()
{
    if (m_sources)
        m_sources->reload();
}

void DiscoverListModel::requestSource()
{
    FeedbackSheetRequest request;
    request.title = L10n::discoverRequestSourceTitle();
    request.type = QStringLiteral("feature_request");
    request.contextSummary = L10n::discoverRequestSourceContextSummary();
    request.context = {{QStringLiteral("kind"), QStringLiteral("source_request")}};
    request.prefill = L10n::discoverRequestSourcePrefill();
    feedbackSheetOpener()(request);
}

void DiscoverListModel::rebuild()
{
    DiscoverListInputs in;
    if (m_sources) {
        // The catalogue stays unset until it has loaded, which is how buildDiscoverList tells "not
        // loaded" from "loaded but empty".
        if (m_sources->state() == DiscoverSources::State::Data)
            in.catalogue = m_sources->visibleSources();
        in.underReview = m_sources->underReview();
        in.custom = m_sources->custom().sources();
        in.hidden = m_sources->hidden().hosts();
        in.favorites = m_sources->favoriteHosts();
        in.revealed = m_sources->revealed().hosts();
    }
    in.filter = m_filter;
    in.collapsedLanguages = m_collapsed;
    in.hiddenExpanded = m_hiddenExpanded;
    in.selectionMode = m_selectionMode;
    in.selected = m_selected;
    m_list = buildDiscoverList(in);

    QVariantList rows;
    if (m_list.noMatch)
        rows << QVariantMap{{"type", "noMatch"}, {"text", m_filter.trimmed()}};
    for (const DiscoverSection &section : m_list.sections) {
        const QString kind = kindName(section.kind);
        if (section.kind != DiscoverSection::Kind::Placeholders) {
            QString title;
            if (section.kind == DiscoverSection::Kind::Language)
                title = DiscoverRules::languageDisplayName(section.code);
            // "code" is upper-cased, while "rawCode" keeps the form toggleLanguage() must get
            // back, because collapsed codes are compared unchanged with the group's own code.
            rows << QVariantMap{{"type", "header"}, {"section", kind}, {"code", section.code.toUpper()},
                                {"rawCode", section.code}, {"title", title}, {"count", section.count},
                                {"collapsed", section.collapsed}};
        }
        // Seven tiles in three columns start rows at 0, 3 and 6, and 6 + 3 >= 7 marks the last. A
        // collapsed section has no tiles and gives its header alone. m_columns must stay at least
        // 1, or the loop would not advance.
        for (qsizetype i = 0; i < section.tiles.size(); i += m_columns) {
            QVariantList tiles;
            for (qsizetype j = i; j < std::min(section.tiles.size(), i + m_columns); ++j)
                tiles << tileMap(section.tiles[j]);
            // The grid is inset 4 above its first row and below its last; rows are 6 apart.
            rows << QVariantMap{{"type", "tiles"}, {"section", kind}, {"tiles", tiles}, {"first", i == 0},
                                {"last", i + m_columns >= section.tiles.size()}};
        }
    }
    if (m_list.actionTiles)
        rows << QVariantMap{{"type", "actions"}};
    m_rows = rows;
    emit changed();
}

QList<QPair<QString, QUrl>> discoverListScreens()
{
    return {{QStringLiteral("DiscoverScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Discover/DiscoverScreen.qml"))}};
}
