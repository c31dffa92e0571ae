#include "features/books/presentation/screens/books_tab_controller.h"

#include "core/router/app_router.h"
#include "core/storage/app_paths.h"
#include "features/books/domain/book_view_rules.h"
#include "features/books/domain/books_tab_rules.h"
#include "features/books/presentation/books_shelf_state.h"
#include "features/library/domain/reading_status.h"
#include "features/library/presentation/library_rules.h"
#include "l10n/app_localizations_qml.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>

namespace {

// Kept for the run: the tab opens in the grid at every start, and the search survives leaving the tab.
QString g_viewMode = QStringLiteral("grid");
QString g_searchQuery;

QString dataRoot()
{
    try {
        return AppPaths::documentsPath();
    } catch (...) {
        return QString();
    }
}

} // namespace

BooksTabController::BooksTabController(QObject *parent) : QObject(parent) {}

BooksTabController::~BooksTabController() = default;

void BooksTabController::resetSessionForTests()
{
    g_viewMode = QStringLiteral("grid");
    g_searchQuery.clear();
}

void BooksTabController::componentComplete()
{
    if (!m_state)
        setState(&BooksShelfState::instance());
}

void BooksTabController::setState(BooksShelfState *state)
{
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (m_state) {
        connect(m_state, &BooksShelfState::itemsChanged, this, &BooksTabController::rebuild);
        connect(m_state, &BooksShelfState::facetsChanged, this, &BooksTabController::rebuild);
        connect(m_state, &BooksShelfState::filtersChanged, this, &BooksTabController::rebuild);
    }
    rebuild();
}

QString BooksTabController::viewMode() const { return g_viewMode; }

void BooksTabController::setViewMode(const QString &mode)
{
    if (mode == g_viewMode)
        return;
    g_viewMode = mode;
    emit viewModeChanged();
}

QString BooksTabController::searchQuery() const { return g_searchQuery; }

void BooksTabController::setSearchQuery(const QString &query)
{
    if (query == g_searchQuery)
        return;
    g_searchQuery = query;
    rebuild();
}

bool BooksTabController::loading() const { return !m_state || (!m_state->hasItems() && m_state->error().isEmpty()); }

QString BooksTabController::error() const { return m_state ? m_state->error() : QString(); }

bool BooksTabController::showEmpty() const
{
    if (!m_state || loading() || !error().isEmpty())
        return false;
    BooksTabRules::EmptyInputs in;
    in.noBooks = m_state->items().isEmpty();
    in.categorySelected = m_state->filters().category.has_value();
    in.formatsFiltered = !m_state->filters().formats.isEmpty();
    in.statusesFiltered = !m_state->filters().hiddenStatuses.isEmpty();
    return BooksTabRules::showsEmptyView(in);
}

QString BooksTabController::sortKey() const { return m_state ? m_state->filters().sort : BookShelf::kSortLastRead; }

QVariantList BooksTabController::formatPills() const
{
    QVariantList out;
    if (!m_state)
        return out;
    const QList<BookFormatFacet> facets = m_state->facets();
    // Pills only help with two or more formats on the shelf.
    if (facets.size() < 2)
        return out;
    for (const BookFormatFacet &facet : facets)
        out.append(QVariantMap{{QStringLiteral("format"), facet.format},
                               {QStringLiteral("label"), BookViewRules::formatBadgeText(facet.format)},
                               {QStringLiteral("count"), facet.count},
                               {QStringLiteral("selected"), m_state->filters().formats.contains(facet.format)}});
    return out;
}

QVariantMap BooksTabController::bookMap(const BookLibraryItem &item) const
{
    const Book &book = item.book;
    const bool local = book.source == QLatin1String("local");
    const QList<BookViewRules::CoverSource> covers = BookViewRules::coverSources(
        book.coverUrl, local ? std::optional<QString>(book.bookKey) : std::nullopt, book.customCoverPath, dataRoot());
    QString coverPath;
    QString coverUrl;
    if (!covers.isEmpty()) {
        if (covers.first().kind == BookViewRules::CoverSource::Network)
            coverUrl = covers.first().location;
        else
            coverPath = covers.first().location;
    }
    return {{QStringLiteral("key"), book.bookKey},
            {QStringLiteral("title"), book.displayTitle()},
            {QStringLiteral("author"), book.displayAuthor()},
            {QStringLiteral("format"), book.format},
            {QStringLiteral("badge"), BookViewRules::formatBadgeText(book.format)},
            {QStringLiteral("headphones"), BookViewRules::formatBadgeHasHeadphones(book.format)},
            {QStringLiteral("progress"), item.progress},
            {QStringLiteral("percent"), BookViewRules::progressPercent(item.progress)},
            {QStringLiteral("progressLabel"), BookViewRules::progressLabel(item.progress)},
            {QStringLiteral("started"), item.started},
            {QStringLiteral("sections"), book.sectionCount},
            {QStringLiteral("currentSection"), item.currentSection},
            {QStringLiteral("lastRead"),
             book.lastReadAt ? BookViewRules::relativeTime(*book.lastReadAt, QDateTime::currentDateTime()) : QString()},
            {QStringLiteral("coverPath"), coverPath},
            {QStringLiteral("coverUrl"), coverUrl},
            {QStringLiteral("selected"), m_selected.contains(book.bookKey)}};
}

void BooksTabController::rebuild()
{
    const QList<BookLibraryItem> all = m_state ? m_state->items() : QList<BookLibraryItem>();
    if (m_state && m_state->hasFacets()) {
        QSet<QString> present;
        for (const BookFormatFacet &facet : m_state->facets())
            present.insert(facet.format);
        m_state->retainFormatsOnly(present);
    }
    // The selection keeps only books still on the shelf.
    QSet<QString> onShelf;
    for (const BookLibraryItem &item : all)
        onShelf.insert(item.book.bookKey);
    m_selected.intersect(onShelf);

    std::optional<qsizetype> featured;
    if (m_onlyStatus) {
        m_listed.clear();
        for (const BookLibraryItem &item : all)
            if (ReadingStatuses::filterKey(item.book.readingStatus) == *m_onlyStatus)
                m_listed.append(item);
    } else {
        m_listed = BooksTabRules::search(all, g_searchQuery);
        featured = BooksTabRules::featuredIndex(m_listed, g_searchQuery, std::nullopt);
    }
    m_featured = featured ? bookMap(m_listed[*featured]) : QVariantMap();
    m_books.clear();
    for (const BookLibraryItem &item : m_listed)
        m_books.append(bookMap(item));
    emit changed();
}

QStringList BooksTabController::formatFilter() const
{
    if (!m_state)
        return {};
    QStringList out(m_state->filters().formats.cbegin(), m_state->filters().formats.cend());
    out.sort();
    return out;
}

QStringList BooksTabController::hiddenStatuses() const
{
    if (!m_state)
        return {};
    QStringList out(m_state->filters().hiddenStatuses.cbegin(), m_state->filters().hiddenStatuses.cend());
    out.sort();
    return out;
}

QVariantList BooksTabController::facets() const
{
    QVariantList out;
    if (!m_state)
        return out;
    for (const BookFormatFacet &facet : m_state->facets())
        out.append(QVariantMap{{QStringLiteral("format"), facet.format},
                               {QStringLiteral("label"), BookViewRules::formatBadgeText(facet.format)},
                               {QStringLiteral("count"), facet.count}});
    return out;
}

QVariantList BooksTabController::statusOptions()
{
    QVariantList out;
    for (const ReadingStatus status : ReadingStatuses::all)
        out.append(QVariantMap{{QStringLiteral("id"), ReadingStatuses::id(status)},
                               {QStringLiteral("label"), LibraryRules::statusLabel(ReadingStatuses::id(status))}});
    out.append(QVariantMap{{QStringLiteral("id"), ReadingStatuses::kNoStatusKey},
                           {QStringLiteral("label"), AppLocalizationsQml::text(QStringLiteral("readingStatusNone"), {})}});
    return out;
}

void BooksTabController::applySortSheet(const QString &sort, const QStringList &formats,
                                        const QStringList &hiddenStatuses)
{
    if (!m_state)
        return;
    m_state->setStatusFilter(QSet<QString>(hiddenStatuses.cbegin(), hiddenStatuses.cend()));
    m_state->setSort(sort);
    m_state->setFormatFilter(QSet<QString>(formats.cbegin(), formats.cend()));
}

QString BooksTabController::sortSheetButtonLabel(const QStringList &formats, const QStringList &hiddenStatuses) const
{
    const QList<BookFormatFacet> all = m_state ? m_state->facets() : QList<BookFormatFacet>();
    const bool showFormats = all.size() > 1;
    const QSet<QString> hidden(hiddenStatuses.cbegin(), hiddenStatuses.cend());
    if (!BookViewRules::sortSheetShowsCount(showFormats, hidden))
        return AppLocalizationsQml::text(QStringLiteral("commonDone"), {});
    const int count = BookViewRules::selectedFormatTotal(all, QSet<QString>(formats.cbegin(), formats.cend()));
    return AppLocalizationsQml::text(QStringLiteral("libraryFilterShowCount"), {count});
}

void BooksTabController::setOnlyStatus(const QString &status)
{
    if (m_onlyStatus == status)
        return;
    m_onlyStatus = status;
    rebuild();
}

namespace {

// The address's id exactly (no trimming or case folding), as the books' status keys are compared.
bool isExactStatus(const QString &id)
{
    const auto status = ReadingStatuses::fromId(id);
    return status && ReadingStatuses::id(*status) == id;
}

} // namespace

QString BooksTabController::statusTitle() const
{
    const QString id = onlyStatus();
    return isExactStatus(id) ? LibraryRules::statusLabel(id)
                             : AppLocalizationsQml::text(QStringLiteral("readingStatusNone"), {});
}

QColor BooksTabController::statusColour() const
{
    const QString id = onlyStatus();
    return isExactStatus(id) ? LibraryRules::statusColour(id) : QColor(0x9E, 0x9E, 0x9E);
}

void BooksTabController::toggleFormat(const QString &format)
{
    if (!m_state)
        return;
    QSet<QString> formats = m_state->filters().formats;
    if (!formats.remove(format))
        formats.insert(format);
    m_state->setFormatFilter(formats);
}

void BooksTabController::clearFormats()
{
    if (m_state)
        m_state->setFormatFilter({});
}

void BooksTabController::setSort(const QString &sortKey)
{
    if (m_state)
        m_state->setSort(sortKey);
}

void BooksTabController::toggleSelected(const QString &bookKey)
{
    if (!m_selected.remove(bookKey))
        m_selected.insert(bookKey);
    rebuild();
}

void BooksTabController::selectAll()
{
    for (const QString &key : BooksTabRules::selectAllKeys(m_listed))
        m_selected.insert(key);
    rebuild();
}

void BooksTabController::clearSelection()
{
    m_selected.clear();
    rebuild();
}

void BooksTabController::removeSelected()
{
    if (!m_state || m_selected.isEmpty())
        return;
    const QStringList keys(m_selected.cbegin(), m_selected.cend());
    m_selected.clear();
    rebuild();
    QCoro::Task<> removing = m_state->deleteMany(keys);
    Q_UNUSED(removing);
}

void BooksTabController::openBook(const QString &bookKey)
{
    for (const BookLibraryItem &item : m_listed)
        if (item.book.bookKey == bookKey) {
            AppRouter::instance().push(BookViewRules::readerRoute(bookKey, item.book.format, std::nullopt));
            return;
        }
    AppRouter::instance().push(BookViewRules::readerRoute(bookKey, QString(), std::nullopt));
}

void BooksTabController::openDetail(const QString &bookKey)
{
    AppRouter::instance().push(BookViewRules::bookPageRoute(bookKey));
}

QString BooksTabController::pickRandom() const
{
    if (m_listed.size() < 2)
        return QString();
    return m_listed[int(QRandomGenerator::global()->bounded(qint64(m_listed.size())))].book.bookKey;
}
