/*
 * Builds the rows of the search source picker from the catalogue, the custom sources, the stars
 * and the search plans. The model caches no rows: entries and noMatch each run the whole
 * computation again, and a change in the sources, custom sources, plans or filter only emits
 * changed so that QML asks anew. Starring and plan loading run as detached coroutines, and their
 * effect comes back through those same signals.
 */
#include "features/discover/screens/search_source_picker_model.h"

#include "core/logging/log.h"
#include "features/add_novel/domain/source_picker.h"
#include "features/discover/data/discover_sources.h"
#include "features/discover/data/search_engine.h"

#include <QPointer>
#include <QVariantMap>
#include <algorithm>

QList<SearchPickerEntry> searchPickerEntries(const QList<SourceModel> &sources, const QList<CustomSource> &custom,
                                             const QSet<QString> &favorites,
                                             const std::function<std::optional<PlanEntry>(const QString &)> &planFor,
                                             const QString &filter)
{
    QList<SearchPickerEntry> all;
    QSet<QString> listed;
    for (const SourceModel &source : sources) {
        if (source.status != QLatin1String("ok"))
            continue;
        const std::optional<PlanEntry> plan = planFor ? planFor(source.host) : std::nullopt;
        // A plan that is not known yet counts as searchable, so a row may show unmarked at first
        // and gain its mark, or vanish if it is not starred, once the plan arrives.
        const bool unsupported = plan && plan->mode == ClientSearchMode::unsupported;
        // A source the service cannot search stays only as long as the user keeps it starred.
        if ((unsupported && !favorites.contains(source.host)) || listed.contains(source.host))
            continue;
        // Only sources that are really shown are recorded. A catalogue source skipped above leaves
        // its host free, so a custom source with the same host can still appear below.
        listed.insert(source.host);
        all << SearchPickerEntry{source.host, source.name(), source.faviconUrl, source.isTop, false, unsupported};
    }
    for (const CustomSource &source : custom) {
        const QString host = source.host();
        if (listed.contains(host))
            continue;
        listed.insert(host);
        all << SearchPickerEntry{host, source.displayName && !source.displayName->isEmpty() ? *source.displayName : host,
                                 std::nullopt, false, true, false};
    }
    // With "c" starred and "a" a top source, the names a, b, c come out as c, a, b. The sort is
    // stable, so full ties keep the order of insertion, catalogue before custom.
    std::stable_sort(all.begin(), all.end(), [&favorites](const SearchPickerEntry &a, const SearchPickerEntry &b) {
        const bool fa = favorites.contains(a.host), fb = favorites.contains(b.host);
        if (fa != fb)
            return fa;
        if (a.top != b.top)
            return a.top;
        return a.name.toLower() < b.name.toLower();
    });
    const QString query = filter.trimmed().toLower();
    QList<SearchPickerEntry> kept;
    for (const SearchPickerEntry &entry : all)
        if (SourcePicker::matchesQuery(query, entry.name, entry.host))
            kept << entry;
    return kept;
}

// Returns a reference to one shared function, empty until somebody assigns it. It is read when a
// model is constructed, so a later assignment does not affect existing models.
std::function<SearchSourcePickerModel::Deps()> &SearchSourcePickerModel::defaultDeps()
{
    static std::function<Deps()> made;
    return made;
}

// The first pair of parentheses fetches the stored function and the second calls it to make the
// Deps.
SearchSourcePickerModel::SearchSourcePickerModel(QObject *parent)
    : SearchSourcePickerModel(defaultDeps() ? defaultDeps()()
                                            : Deps{&DiscoverSources::instance(),
                                                   [](const QString &host) { return NovelSearchEngine::instance().modes().planFor(host); },
                                                   [](QStringList hosts) { return NovelSearchEngine::instance().modes().ensureFor(std::move(hosts)); },
                                                   &NovelSearchEngine::instance().modes()},
                              parent)
{
}

// The sources pointer is used without a check and must not be null; planFor, ensurePlans and plans
// may be left empty.
SearchSourcePickerModel::SearchSourcePickerModel(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    m_deps.sources->watchListsWhile(this);
    connect(m_deps.sources, &DiscoverSources::changed, this, &SearchSourcePickerModel::changed);
    connect(&m_deps.sources->custom(), &CustomSourcesNotifier::changed, this, &SearchSourcePickerModel::changed);
    // The string form of connect is needed because plans is a plain QObject, whose type declares
    // no changed(). The name is matched at run time, so renaming that signal would break this
    // without a compile error.
    if (m_deps.plans)
        connect(m_deps.plans, SIGNAL(changed()), this, SIGNAL(changed()));
}

QString SearchSourcePickerModel::phase() const
{
    switch (m_deps.sources->state()) {
    case DiscoverSources::State::Loading:
        return QStringLiteral("loading");
    case DiscoverSources::State::Error:
        return QStringLiteral("error");
    case DiscoverSources::State::Data:
        break;
    }
    return QStringLiteral("data");
}

void SearchSourcePickerModel::setFilter(const QString &filter)
{
    // Compares the raw text: " ab" and "ab" are different filters here, although trimming later
    // gives them the same rows.
    if (filter == m_filter)
        return;
    m_filter = filter;
    emit changed();
}

QList<SearchPickerEntry> SearchSourcePickerModel::current() const
{
    const QStringList favorites = m_deps.sources->favoriteHosts();
    return searchPickerEntries(m_deps.sources->visibleSources(), m_deps.sources->custom().sources(),
                               QSet<QString>(favorites.cbegin(), favorites.cend()), m_deps.planFor, m_filter);
}

QVariantList SearchSourcePickerModel::entries() const
{
    QVariantList out;
    // Rows appear only in the "data" phase, so custom sources, too, stay out while the catalogue
    // is loading or has failed.
    if (phase() != QLatin1String("data"))
        return out;
    const QStringList favorites = m_deps.sources->favoriteHosts();
    for (const SearchPickerEntry &entry : current())
        out << QVariantMap{{QStringLiteral("host"), entry.host},
                           {QStringLiteral("name"), entry.name},
                           {QStringLiteral("faviconUrl"), entry.faviconUrl.value_or(QString())},
                           {QStringLiteral("top"), entry.top},
                           {QStringLiteral("custom"), entry.custom},
                           {QStringLiteral("unsupported"), entry.unsupported},
                           {QStringLiteral("favorite"), favorites.contains(entry.host)}};
    return out;
}

bool SearchSourcePickerModel::noMatch() const
{
    // A filter of blanks only is no filter, so an empty list is then not reported as a failed
    // match.
    return phase() == QLatin1String("data") && !m_filter.trimmed().isEmpty() && current().isEmpty();
}

void SearchSourcePickerModel::toggle(const QString &host)
{
    // toggleFavorite is given whether the host is starred now, not the state wanted afterwards.
    const bool isFavorite = m_deps.sources->favoriteHosts().contains(host);
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame and so outlive this call. The try block is inside because nobody awaits the
    // task to receive an exception.
    auto run = [](DiscoverSources *sources, QString h, bool fav) -> QCoro::Task<> {
        try {
            auto change = sources->toggleFavorite(h, fav);
            co_await change;
        } catch (const std::exception &error) {
            logLine("SearchSourcePicker", QStringLiteral("favourite change failed: ") + QString::fromUtf8(error.what()));
        }
    };
    QCoro::Task<> task = run(m_deps.sources, host, isFavorite);
    Q_UNUSED(task);
}

void SearchSourcePickerModel::retry()
{
    m_deps.sources->reload();
}

void SearchSourcePickerModel::warm()
{
    if (!m_deps.ensurePlans)
        return;
    // The sheet may be closed while the catalogue loads, so the coroutine holds a QPointer and
    // tests it after the first wait. After the second wait it no longer touches the model, so no
    // further test is needed.
    auto run = [](QPointer<SearchSourcePickerModel> self) -> QCoro::Task<> {
        try {
            auto loaded = self->m_deps.sources->loaded();
            co_await loaded;
            if (!self)
                co_return;
            QStringList hosts;
            for (const SourceModel &source : self->m_deps.sources->visibleSources())
                hosts << source.host;
            auto ensure = self->m_deps.ensurePlans(hosts);
            co_await ensure;
        } catch (const std::exception &error) {
            // The rows show without the marks until the plans are known.
            Q_UNUSED(error);
        }
    };
    QCoro::Task<> task = run(this);
    Q_UNUSED(task);
}
