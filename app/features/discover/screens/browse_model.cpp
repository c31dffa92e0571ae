/*
 * Shows one source's paged novels as a flat list model and runs a search of that same source
 * beside it. Setting the source id fetches a browse notifier; its change signal first updates the
 * cells, then tells the bound properties to read again, and scrolling near the end asks it for
 * another page. The search notifier is made at the first submit and let go when the field empties,
 * the search closes or the source changes. The getters read the notifiers' current state at each
 * call, so they need a default for when there is none.
 */
#include "features/discover/screens/browse_model.h"

#include "features/discover/data/discover_repository.h"
#include "features/discover/data/discover_sources.h"
#include "features/discover/screens/novel_search_model.h"
#include "l10n/gen/keys/feedback.h"
#include "l10n/localizations.h"

#include <QUrl>
#include <QVariantMap>

namespace {

constexpr double kLoadAheadPx = 200;

} // namespace

int BrowseCells::rowCount(const QModelIndex &parent) const
{
    // Zero under a valid parent keeps the list flat. The progress cell counts as one extra row: 20
    // novels with more to come give 21.
    return parent.isValid() ? 0 : int(m_novels.size()) + (m_progress ? 1 : 0);
}

QVariant BrowseCells::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // With 20 novels, rows 0 to 19 are novels and row 20 is the progress cell, which must not
    // reach m_novels.at() below.
    const bool progress = index.row() >= m_novels.size();
    if (role == IsProgressRole)
        return progress;
    if (progress)
        return QString();
    const NovelPreview &novel = m_novels.at(index.row());
    switch (role) {
    case NovelKeyRole:
        return novel.novelKey();
    case TitleRole:
        return novel.title();
    case CoverUrlRole:
        return novel.coverUrl();
    case CdnCoverUrlRole:
        return novel.cdnCoverUrl().value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> BrowseCells::roleNames() const
{
    return {{NovelKeyRole, "novelKey"},
            {TitleRole, "title"},
            {CoverUrlRole, "coverUrl"},
            {CdnCoverUrlRole, "cdnCoverUrl"},
            {IsProgressRole, "isProgress"}};
}

void BrowseCells::show(const QList<NovelPreview> &novels, bool hasMore, bool fresh)
{
    if (fresh || novels.size() < m_novels.size()) {
        beginResetModel();
        m_novels = novels;
        m_progress = hasMore;
        endResetModel();
        return;
    }
    if (novels.size() > m_novels.size()) {
        // Growth from 20 to 40 novels announces rows 20 to 39, ahead of the progress cell. This
        // relies on the longer list starting with the rows already shown, since those are not
        // announced as changed.
        beginInsertRows({}, int(m_novels.size()), int(novels.size()) - 1);
        m_novels = novels;
        endInsertRows();
    }
    if (hasMore != m_progress) {
        // Taken after the novels are stored, so the progress cell comes or goes right behind the
        // last of them.
        const int row = int(m_novels.size());
        if (hasMore) {
            beginInsertRows({}, row, row);
            m_progress = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, row, row);
            m_progress = false;
            endRemoveRows();
        }
    }
}

std::function<BrowseModel::Deps()> &BrowseModel::defaultDeps()
{
    // Empty until someone assigns it; the constructor used by QML takes an empty function as a
    // request for the app's own sources.
    static std::function<Deps()> made;
    return made;
}

namespace {

BrowseModel::Deps appDeps()
{
    return BrowseModel::Deps{&DiscoverSources::instance().repository(), []() -> std::optional<QStringList> {
                                 const DiscoverSources &sources = DiscoverSources::instance();
                                 if (sources.state() != DiscoverSources::State::Data)
                                     return std::nullopt;
                                 QStringList hosts;
                                 for (const SourceModel &source : sources.visibleSources())
                                     hosts << source.host;
                                 return hosts;
                             }};
}

} // namespace

BrowseModel::BrowseModel(QObject *parent) : BrowseModel(defaultDeps() ? defaultDeps()() : appDeps(), parent)
{
    // Injected dependencies skip this, so such a model does not watch the app-wide sources.
    // title() reads the host list, hence its signal when the sources change.
    if (!defaultDeps()) {
        DiscoverSources::instance().watchListsWhile(this);
        connect(&DiscoverSources::instance(), &DiscoverSources::changed, this, &BrowseModel::titleChanged);
    }
}

BrowseModel::BrowseModel(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)), m_cells(this)
{
}

void BrowseModel::setSourceId(const QString &id)
{
    // Testing m_browse lets the first call through even for an empty id, which equals the initial
    // m_sourceId.
    if (id == m_sourceId && m_browse)
        return;
    m_sourceId = id;
    // The notifier is shared and may live on elsewhere; a connection left in place would let the
    // old source's changes refresh this screen.
    if (m_browse)
        disconnect(m_browse.get(), nullptr, this, nullptr);
    m_browse = BrowseNotifier::forSource(*m_deps.repository, id);
    connect(m_browse.get(), &BrowseNotifier::changed, this, [this] {
        showCells(false);
        emit browseChanged();
    });
    showCells(true);
    dropSearch();
    emit sourceChanged();
    emit titleChanged();
    emit browseChanged();
}

void BrowseModel::showCells(bool fresh)
{
    m_cells.show(m_browse->state().novels, m_browse->state().hasMore, fresh);
}

QString BrowseModel::title() const
{
    const std::optional<QStringList> hosts = m_deps.sourceHosts ? m_deps.sourceHosts() : std::nullopt;
    if (!hosts)
        return m_sourceId;
    // The list's own spelling of the host; a list without the source gives no title.
    for (const QString &host : *hosts)
        if (host == m_sourceId)
            return host;
    return QString();
}

QVariantList BrowseModel::novels() const
{
    QVariantList out;
    if (!m_browse)
        return out;
    for (const NovelPreview &novel : m_browse->state().novels)
        out << QVariantMap{{QStringLiteral("novelKey"), novel.novelKey()},
                           {QStringLiteral("title"), novel.title()},
                           {QStringLiteral("coverUrl"), novel.coverUrl()},
                           {QStringLiteral("cdnCoverUrl"), novel.cdnCoverUrl().value_or(QString())}};
    return out;
}

QString BrowseModel::searchPhase() const
{
    // Without a search the phase reads as "data" with no hits, so the view is neither loading nor
    // failed.
    if (!m_search)
        return QStringLiteral("data");
    switch (m_search->state().phase) {
    case SourceSearchState::Phase::Loading:
        return QStringLiteral("loading");
    case SourceSearchState::Phase::Error:
        return QStringLiteral("error");
    case SourceSearchState::Phase::Data:
        break;
    }
    return QStringLiteral("data");
}

QVariantList BrowseModel::hits() const
{
    QVariantList out;
    if (!m_search || m_search->state().phase != SourceSearchState::Phase::Data)
        return out;
    for (const NovelSearchResult &hit : m_search->state().hits)
        out << QVariantMap{{QStringLiteral("title"), hit.title}, {QStringLiteral("url"), hit.url}, {QStringLiteral("host"), hit.host()}};
    return out;
}

QString BrowseModel::error() const
{
    if (!m_browse || !m_browse->state().error)
        return QString();
    return m_browse->state().requestFailed ? L10n::feedbackLoadErrorBody() : *m_browse->state().error;
}

QString BrowseModel::searchError() const
{
    if (!m_search || m_search->state().phase != SourceSearchState::Phase::Error)
        return QString();
    return m_search->state().requestFailed ? L10n::feedbackLoadErrorBody() : m_search->state().error;
}

SourceSearchNotifier &BrowseModel::searchEntry()
{
    if (!m_search) {
        m_search = SourceSearchNotifier::forSource(*m_deps.repository, m_sourceId);
        connect(m_search.get(), &SourceSearchNotifier::changed, this, &BrowseModel::searchChanged);
    }
    return *m_search;
}

void BrowseModel::dropSearch()
{
    if (m_search)
        disconnect(m_search.get(), nullptr, this, nullptr);
    m_search.reset();
}

void BrowseModel::textEdited(const QString &text)
{
    // The mode follows the raw text: a single space turns it on although submit() refuses it.
    // Going from "a" to "ab" changes nothing and sends no signal.
    const bool mode = !text.isEmpty();
    if (mode == m_searchMode)
        return;
    m_searchMode = mode;
    // Without the results view nobody watches the search any more: it goes, hits and all.
    if (!mode)
        dropSearch();
    emit searchChanged();
}

bool BrowseModel::submit(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_sourceId.isEmpty())
        return false;
    // The task is not awaited: the outcome arrives through the notifier's changed signal, and
    // m_search stays set so the getters can read it.
    QCoro::Task<> running = searchEntry().search(trimmed);
    Q_UNUSED(running);
    return true;
}

void BrowseModel::closeSearch()
{
    // Has to come before dropSearch(), which leaves no pointer to clear through.
    if (m_search)
        m_search->clear();
    m_searchMode = false;
    dropSearch();
    emit searchChanged();
}

void BrowseModel::scrolled(double position, double maxExtent)
{
    // With an extent of 1000 px, loading starts at position 800. An extent of 200 px or less meets
    // the test at position 0, so a short grid asks for more at its first scroll report.
    if (m_browse && position >= maxExtent - kLoadAheadPx) {
        QCoro::Task<> next = m_browse->loadMore();
        Q_UNUSED(next);
    }
}

QString BrowseModel::browserLocation() const
{
    // Encoding keeps a character such as & inside the id: "a&b" becomes "a%26b". The encoded bytes
    // are plain ASCII, so Latin-1 loses nothing.
    return QStringLiteral("/discover/browser?sourceId=") + QString::fromLatin1(QUrl::toPercentEncoding(m_sourceId));
}

QString BrowseModel::hitLocation(const QString &url) const
{
    return NovelSearchModel::browserLocation(url);
}
