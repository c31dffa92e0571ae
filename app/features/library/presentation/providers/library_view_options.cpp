/*
 * Holds the shelf's sort, grouping, category and filters, and announces changes by signal.
 * shared() makes the one set and starts restore(), which reads the saved values in the background
 * and applies those whose "set" flag is still down. The setters for sort, grouping and category
 * raise that flag first. Sort and grouping are then written by save() without waiting, while the
 * filters and the selected category stay in memory.
 */
#include "features/library/presentation/providers/library_view_options.h"

#include "features/library/data/category_queries.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <tuple>

namespace {

// What one read of the settings brings back. The initial values stand for "nothing saved", which
// is what restore() sees when the settings row does not exist.
struct SavedShelf {
    QString sort;
    bool groupSeries = false;
    QString defaultCategory;
    bool defaultResolves = false;
};

// A NULL or a value of another type becomes an empty text, which restore() takes as not saved.
QString textOrEmpty(const SqlValue &value)
{
    return std::holds_alternative<QString>(value) ? std::get<QString>(value) : QString();
}

} // namespace

LibraryViewOptions::LibraryViewOptions(AppDatabase &db, QObject *parent) : QObject(parent), m_db(db) {}

LibraryViewOptions::~LibraryViewOptions()
{
    *m_alive = false;
}

LibraryViewOptions &LibraryViewOptions::shared(AppDatabase &db)
{
    AppScope &scope = AppScope::instance();
    if (LibraryViewOptions *options = scope.find<LibraryViewOptions>())
        return *options;
    auto made = std::make_unique<LibraryViewOptions>(db);
    LibraryViewOptions &options = *made;
    // Registered before restoring starts, so a call to shared() made meanwhile finds this object
    // instead of making a second one.
    scope.set<LibraryViewOptions>(std::move(made));
    QCoro::Task<> restoring = options.restore();
    Q_UNUSED(restoring);
    return options;
}

QCoro::Task<> LibraryViewOptions::restore()
{
    std::shared_ptr<bool> alive = m_alive;
    SavedShelf saved;
    try {
        auto read = m_db.run([](SqlConnection &conn) {
            SavedShelf s;
            const QList<SqlRow> rows = conn.select(QStringLiteral(
                "SELECT library_sort AS s, library_group_series AS g FROM reader_prefs "
                "WHERE id = 1"));
            // Without a settings row the default category is not looked up either.
            if (rows.isEmpty())
                return s;
            s.sort = textOrEmpty(rows.first().value(u"s"));
            const SqlValue g = rows.first().value(u"g");
            // Only a non-zero integer turns grouping on; NULL leaves it off.
            s.groupSeries = std::holds_alternative<qint64>(g) && std::get<qint64>(g) != 0;
            std::tie(s.defaultCategory, s.defaultResolves) = CategoryService::sqlSavedDefault(conn);
            return s;
        });
        saved = co_await read;
    } catch (...) {
        co_return; // the options keep their initial values
    }
    // The object may have been destroyed during the read; the members are out of reach from here
    // on in that case.
    if (!*alive)
        co_return;
    // The flag is tested after the wait, not before it, so a sort picked while the read was under
    // way wins over the saved one.
    if (!saved.sort.isEmpty() && !m_sortSet) {
        logLine(QStringLiteral("LibrarySort"), QStringLiteral("restoring saved sort ") + saved.sort);
        m_sort = saved.sort;
        emit sortChanged();
    }
    if (saved.groupSeries != m_groupSeries && !m_groupSet) {
        m_groupSeries = saved.groupSeries;
        emit groupSeriesChanged();
    }
    if (!saved.defaultCategory.isEmpty()) {
        // A saved category that cannot be resolved is only logged. Selecting it would leave the
        // shelf on a category that the rail cannot show.
        if (!saved.defaultResolves) {
            logLine(QStringLiteral("CategoryService"), QStringLiteral("default category ") + saved.defaultCategory
                                                           + QStringLiteral(" no longer resolves — opening on All"));
        } else if (!m_categorySet) {
            logLine(QStringLiteral("LibrarySelectedCategory"), QStringLiteral("opening on saved default ") + saved.defaultCategory);
            m_category = saved.defaultCategory;
            emit selectedCategoryChanged();
        }
    }
}

// Takes its arguments by value because callers let the task go and return while it still waits;
// references would dangle. A failure ends in the log, so the option keeps its new value in memory
// even when it was not stored.
QCoro::Task<> LibraryViewOptions::save(QString field, QVariant value)
{
    std::shared_ptr<bool> alive = m_alive;
    try {
        ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
        // Reloaded first, so the change is laid over the stored settings and not over an older
        // copy in memory.
        auto reload = prefs.reloadFromDb();
        co_await reload;
        if (!*alive)
            co_return;
        const QVariantMap change{{field, value}};
        auto write = ReaderPrefsNotifier::instance().updatePrefs(
            [change](const ReaderPrefs &p) { return p.withVariantChanges(change); });
        co_await write;
    } catch (...) {
        logLine(QStringLiteral("LibraryViewOptions"), QStringLiteral("could not save ") + field + QStringLiteral(" — ")
                                                          + describeException(std::current_exception()));
    }
}

void LibraryViewOptions::selectSort(const QString &key)
{
    // Raised even when the key is the current one. Picking "lastRead" before restore() ends emits
    // nothing, yet it is saved and keeps the older saved sort from replacing it.
    m_sortSet = true;
    if (m_sort != key) {
        m_sort = key;
        emit sortChanged();
    }
    QCoro::Task<> saving = save(QStringLiteral("librarySort"), key);
    Q_UNUSED(saving);
}

// Lasts for this run only; the category to open on is stored by saveDefaultCategory(). The flag
// goes up before the comparison, so choosing no category while none is selected still stops
// restore() from opening the saved default.
void LibraryViewOptions::selectCategory(const std::optional<QString> &category)
{
    m_categorySet = true;
    if (m_category == category)
        return;
    m_category = category;
    emit selectedCategoryChanged();
}

QString LibraryViewOptions::defaultCategory()
{
    // Looked up with find(), so asking does not create the notifier; without one the answer is "".
    const ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>();
    return prefs ? prefs->state().libraryDefaultCategory : QString();
}

QCoro::Task<> LibraryViewOptions::saveDefaultCategory(QString uuid)
{
    auto saving = save(QStringLiteral("libraryDefaultCategory"), uuid);
    co_await saving;
}

void LibraryViewOptions::setGroupSeries(bool value)
{
    m_groupSet = true;
    if (m_groupSeries != value) {
        m_groupSeries = value;
        emit groupSeriesChanged();
    }
    QCoro::Task<> saving = save(QStringLiteral("libraryGroupSeries"), value);
    Q_UNUSED(saving);
}

void LibraryViewOptions::focusSource(const QString &source)
{
    // A second focus on the same source undoes the first: {A, B} focused on A gives {A}, and
    // focusing A again gives the empty set.
    m_sources = (m_sources.size() == 1 && m_sources.contains(source)) ? QSet<QString>() : QSet<QString>{source};
    emit sourceFilterChanged();
}

void LibraryViewOptions::toggleSource(const QString &source)
{
    // remove() tells whether the source was there, so one call both tests and takes it out.
    if (!m_sources.remove(source))
        m_sources.insert(source);
    emit sourceFilterChanged();
}

void LibraryViewOptions::clearSources()
{
    if (m_sources.isEmpty())
        return;
    m_sources.clear();
    emit sourceFilterChanged();
}

void LibraryViewOptions::replaceSources(const QSet<QString> &sources)
{
    m_sources = sources;
    emit sourceFilterChanged();
}

void LibraryViewOptions::retainSources(const QSet<QString> &sources)
{
    if (m_sources.isEmpty())
        return;
    // intersect() changes the set it is called on, hence the copy. With {A, B} filtered and {B, C}
    // given, {B} is kept; comparing sizes is enough because an intersection can only shrink.
    const QSet<QString> kept = QSet<QString>(m_sources).intersect(sources);
    if (kept.size() == m_sources.size())
        return;
    m_sources = kept;
    emit sourceFilterChanged();
}

void LibraryViewOptions::setStatusFilter(const QSet<QString> &keys)
{
    if (m_statuses == keys)
        return;
    m_statuses = keys;
    emit statusFilterChanged();
}

// Takes the key out of the filter and returns what is left. A key that is not in the filter
// changes nothing and emits nothing.
QSet<QString> LibraryViewOptions::showStatus(const QString &key)
{
    if (m_statuses.remove(key))
        emit statusFilterChanged();
    return m_statuses;
}

void LibraryViewOptions::clearStatusFilter()
{
    setStatusFilter({});
}

void LibraryViewOptions::setDownloadedOnly(bool value)
{
    if (m_downloadedOnly == value)
        return;
    m_downloadedOnly = value;
    emit downloadedOnlyChanged();
}

void LibraryViewOptions::setShowSourceChip(bool value)
{
    if (m_showSourceChip == value)
        return;
    m_showSourceChip = value;
    emit showSourceChipChanged();
}

void LibraryViewOptions::setHiddenRevealed(bool value)
{
    if (m_hiddenRevealed == value)
        return;
    m_hiddenRevealed = value;
    emit hiddenRevealedChanged();
}
