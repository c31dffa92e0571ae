/*
 * Copies the state of the Discover sources into the form the add-novel picker shows, and sends the
 * picker's actions back to them. A change signal from the sources leads to a full rebuild, so
 * nothing is patched in place. Favourites are not part of that copy: they are read from the
 * sources at each call. The installer puts this catalogue into the application's scope and
 * connects the add-novel sheet to the custom sources.
 */
#include "features/discover/data/picker_catalogue.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/add_novel/presentation/add_novel_sheet_model.h"
#include "features/discover/data/discover_sources.h"

DiscoverPickerCatalogue::DiscoverPickerCatalogue(DiscoverSources &sources) : m_sources(sources)
{
    // With `this` as the context the connection ends with the catalogue. The first refresh is
    // called by hand because changes from before the connection sent it nothing.
    connect(&sources, &DiscoverSources::changed, this, [this] { refresh(); });
    refresh();
}

void DiscoverPickerCatalogue::refresh()
{
    QList<PickerSource> server;
    for (const SourceModel &source : m_sources.visibleSources()) {
        PickerSource entry;
        entry.host = source.host;
        entry.baseUrl = source.baseUrl;
        entry.language = source.language;
        entry.status = source.status;
        entry.displayName = source.displayName;
        entry.faviconUrl = source.faviconUrl;
        entry.isTop = source.isTop;
        server << entry;
    }
    QList<PickerCustomSource> custom;
    for (const CustomSource &source : m_sources.custom().sources())
        custom << PickerCustomSource{source.url, source.host(), source.effectiveName()};
    // The last branch takes whatever is neither Loading nor Error, so a state added to the enum
    // would show as Data until it is mapped here.
    const ServerState state = m_sources.state() == DiscoverSources::State::Loading ? ServerState::Loading
                              : m_sources.state() == DiscoverSources::State::Error ? ServerState::Error
                                                                                   : ServerState::Data;
    // Each setter tells the views; the last one carries the whole change.
    QSignalBlocker quiet(this);
    setServer(state, server);
    setCustom(custom);
    setUnderReview(m_sources.underReview());
    // Unblocked by hand, since the blocker would otherwise last to the end of the function and
    // swallow the emit below.
    quiet.unblock();
    emit changed();
}

QStringList DiscoverPickerCatalogue::favoriteHosts() const
{
    return m_sources.favoriteHosts();
}

void DiscoverPickerCatalogue::toggleFavorite(const QString &host)
{
    const bool isFavorite = m_sources.favoriteHosts().contains(host);
    // Host and flag are parameters, which a coroutine keeps in its own frame. Captures would live
    // in this local lambda and be gone once the function returns during the wait.
    auto run = [](DiscoverSources *sources, QString h, bool fav) -> QCoro::Task<> {
        try {
            auto toggle = sources->toggleFavorite(h, fav);
            co_await toggle;
        } catch (const std::exception &error) {
            // The task is dropped by the caller, so a failure that is not logged here would be
            // seen by nobody.
            logLine("DiscoverSources", QStringLiteral("favourite change failed: ") + QString::fromUtf8(error.what()));
        }
    };
    QCoro::Task<> task = run(&m_sources, host, isFavorite);
    Q_UNUSED(task);
}

void DiscoverPickerCatalogue::retry()
{
    m_sources.reload();
}

void installDiscoverSources()
{
    AppScope &scope = AppScope::instance();
    scope.set<SourcePickerCatalogue>(std::make_unique<DiscoverPickerCatalogue>(DiscoverSources::instance()));
    AddNovelSheetHooks::instance().coverNovelSite = [](QString url) { return DiscoverSources::instance().custom().ensureForNovelUrl(url); };
}
