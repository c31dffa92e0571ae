/*
 * Runs a paged catalogue search for QML: start() resets the state and loads the first page,
 * loadMore() appends the next. Subclasses supply fetchPage and worded. A shared generation number
 * marks the current search, so replies to an older one, or to a destroyed model, are dropped.
 */
#include "catalog_search_model.h"

#include "core/logging/log.h"
#include "l10n/localizations.h"

#include <QSet>

CatalogSearchPage appendNewItems(CatalogSearchPage shown, const CatalogSearchPage &page)
{
    // Starts with the ids already shown and adds each new one, so repeats within a page go too: a,
    // b followed by b, c gives a, b, c.
    QSet<QString> seen(shown.ids.cbegin(), shown.ids.cend());
    for (qsizetype i = 0; i < page.ids.size() && i < page.items.size(); ++i) {
        if (seen.contains(page.ids[i]))
            continue;
        seen.insert(page.ids[i]);
        shown.ids << page.ids[i];
        shown.items << page.items[i];
    }
    shown.next = page.next;
    return shown;
}

CatalogSearchModel::CatalogSearchModel(QString tag, QObject *parent) : QObject(parent), m_tag(std::move(tag))
{
    // The items' words are made when read (worded()): a language chosen meanwhile re-reads them.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &CatalogSearchModel::changed);
    // Queued, because fetchPage is virtual and the subclass is not yet built here. It also lets
    // language and query be set first.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_started)
            start();
    }, Qt::QueuedConnection);
}

QVariantList CatalogSearchModel::items() const
{
    QVariantList out;
    out.reserve(m_shown.items.size());
    for (const QVariant &item : m_shown.items)
        out << worded(item.toMap());
    return out;
}

CatalogSearchModel::~CatalogSearchModel()
{
    // Makes waiting fetches return before they touch this object.
    ++*m_generation;
}

void CatalogSearchModel::setLanguage(const QString &language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit keyChanged();
    // Before the first start a change is merely stored; the queued start picks it up.
    if (m_started)
        start();
}

void CatalogSearchModel::setQuery(const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed == m_query)
        return;
    m_query = trimmed;
    emit keyChanged();
    if (m_started)
        start();
}

void CatalogSearchModel::retry()
{
    start();
}

void CatalogSearchModel::start()
{
    m_started = true;
    const int generation = ++*m_generation;
    m_status = QStringLiteral("loading");
    // Clearing m_loadingMore matters: an outdated runMore returns without resetting it.
    m_shown = {};
    m_loadingMore = false;
    m_loadMoreFailed = false;
    emit changed();
    runFirst(this, m_generation, generation);
}

void CatalogSearchModel::loadMore()
{
    if (m_status != QLatin1String("ready") || !m_shown.next || m_loadingMore)
        return;
    m_loadingMore = true;
    m_loadMoreFailed = false;
    emit changed();
    // Joins the current generation instead of raising it, so a new search also discards this page.
    runMore(this, m_generation, *m_generation, *m_shown.next);
}

QCoro::Task<> CatalogSearchModel::runFirst(CatalogSearchModel *self, std::shared_ptr<int> current, int generation)
{
    try {
        QCoro::Task<CatalogSearchPage> fetch = self->fetchPage(self->m_language, self->m_query, 1);
        const CatalogSearchPage page = co_await fetch;
        if (*current != generation)
            co_return;
        // Merging into an empty page removes repeats within the first one.
        self->m_shown = appendNewItems({}, page);
        self->m_status = QStringLiteral("ready");
    } catch (...) {
        if (*current != generation)
            co_return;
        logLine(self->m_tag, QStringLiteral("search failed: ") + describeException(std::current_exception()));
        self->m_status = QStringLiteral("failed");
    }
    emit self->changed();
}

QCoro::Task<> CatalogSearchModel::runMore(CatalogSearchModel *self, std::shared_ptr<int> current, int generation, int start)
{
    try {
        QCoro::Task<CatalogSearchPage> fetch = self->fetchPage(self->m_language, self->m_query, start);
        const CatalogSearchPage page = co_await fetch;
        if (*current != generation)
            co_return;
        self->m_shown = appendNewItems(self->m_shown, page);
    } catch (...) {
        const QString error = describeException(std::current_exception());
        if (*current != generation)
            co_return;
        logLine(self->m_tag, QStringLiteral("next page failed: ") + error);
        // The status stays "ready" and the shown items and next position are kept, so loadMore()
        // can try the same page again.
        self->m_loadMoreFailed = true;
    }
    self->m_loadingMore = false;
    emit self->changed();
}
