/*
 * Backs the sheet that puts novels or books into categories and the one that manages the
 * categories themselves. The first reads the categories, and for a single item its present ones,
 * keeps the ticks in memory and writes them in one save. The second sends its database writes
 * through run(), which reports a failure and reloads the rows either way. Both start coroutines
 * that can outlast their object, so a shared flag tells these whether it still exists.
 */
#include "features/library/presentation/screens/category_sheets.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/logging/log.h"
#include "features/library/data/category_queries.h"
#include "features/library/domain/novel_with_progress.h"
#include "features/library/domain/shelf_settings.h"
#include "features/library/domain/view_options.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"
#include "features/library/presentation/providers/library_view_options.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "core/state/app_scope.h"

#include <algorithm>

namespace {

// Shared by both sheets. The colour here has passed through categoryColor(); the manager adds the
// stored text as "colorText".
QVariantMap rowOf(const LibraryCategoryLocal &category, bool ticked)
{
    return {{QStringLiteral("uuid"), category.uuid},
            {QStringLiteral("name"), category.name},
            {QStringLiteral("color"), categoryColor(category.color)},
            {QStringLiteral("hidden"), category.isHidden},
            {QStringLiteral("ticked"), ticked}};
}

} // namespace

CategorySheet::CategorySheet(AppDatabase &db, QStringList keys, QString mode, bool books, QObject *parent)
    : QObject(parent), m_service(std::make_unique<CategoryService>(db)), m_keys(std::move(keys)), m_mode(std::move(mode)),
      m_books(books)
{
    auto watch = db.watch<QList<LibraryCategoryLocal>>({QStringLiteral("library_categories")},
                                                        &CategoryService::sqlCategories);
    // The typed pointer is taken before the watch is moved into its member, because value() is
    // needed in the handler. The member keeps the watch alive for as long as the sheet.
    QueryWatcher<QList<LibraryCategoryLocal>> *categories = watch.get();
    connect(categories, &QueryWatcherBase::updated, this, [this, categories] {
        m_categories = categories->value();
        emit changed();
    });
    m_categoryWatch = std::move(watch);
    // A QCoro task runs at once up to its first suspension, and load() looks at m_categoryWatch,
    // so the watch must be stored before this call. Dropping the task object does not stop the
    // coroutine.
    QCoro::Task<> loading = load();
    Q_UNUSED(loading);
}

// A load or save still under way shares this flag and neither stores nor emits a result once it is
// false.
CategorySheet::~CategorySheet()
{
    *m_alive = false;
}

// One item opens in "assign" mode, where its present categories come ticked and saving replaces
// them. The parent owns the sheet.
CategorySheet *CategorySheet::forNovel(AppDatabase &db, const QString &novelKey, QObject *parent)
{
    return new CategorySheet(db, {novelKey}, QStringLiteral("assign"), false, parent);
}

// Several items open in "add" mode, which setMode() can switch to "move" and back.
CategorySheet *CategorySheet::forNovels(AppDatabase &db, const QStringList &novelKeys, QObject *parent)
{
    return new CategorySheet(db, novelKeys, QStringLiteral("add"), false, parent);
}

CategorySheet *CategorySheet::forBook(AppDatabase &db, const QString &bookKey, QObject *parent)
{
    return new CategorySheet(db, {bookKey}, QStringLiteral("assign"), true, parent);
}

CategorySheet *CategorySheet::forBooks(AppDatabase &db, const QStringList &bookKeys, QObject *parent)
{
    return new CategorySheet(db, bookKeys, QStringLiteral("add"), true, parent);
}

QCoro::Task<> CategorySheet::load()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        auto categories = m_service->getCategories();
        QList<LibraryCategoryLocal> list = co_await categories;
        QSet<QString> ticked;
        // Only "assign" reads the present categories; the other modes start with nothing ticked.
        // There the first key is the whole subject, and value(0) gives an empty string for an
        // empty list instead of failing.
        if (m_mode == QLatin1String("assign")) {
            auto current = m_books ? m_service->categoriesForBook(m_keys.value(0))
                                   : m_service->categoriesForNovel(m_keys.value(0));
            ticked = co_await current;
        }
        if (!*alive)
            co_return;
        if (!m_categoryWatch->hasValue()) // the watch's list is never older than this one
            m_categories = std::move(list);
        m_ticked = std::move(ticked);
        m_loaded = true;
        m_loadError.clear();
    } catch (...) {
        if (!*alive)
            co_return;
        // m_loaded is not set on this path, so after a failed first load canSave() stays false
        // until a retry succeeds.
        m_loadError = describeException(std::current_exception());
    }
    emit changed();
}

void CategorySheet::retryLoad()
{
    // The error is cleared and announced first, so the screen stops showing it while the new load
    // runs.
    m_loadError.clear();
    emit changed();
    QCoro::Task<> loading = load();
    Q_UNUSED(loading);
}

bool CategorySheet::canSave() const
{
    if (!m_loaded || m_saving || m_done)
        return false;
    // In "assign" an empty set is a valid answer and leaves the item without categories. "add" and
    // "move" need at least one tick.
    return m_mode == QLatin1String("assign") || !m_ticked.isEmpty();
}

QVariantList CategorySheet::rows() const
{
    QVariantList out;
    for (const LibraryCategoryLocal &category : m_categories)
        out << rowOf(category, m_ticked.contains(category.uuid));
    return out;
}

void CategorySheet::toggle(const QString &uuid)
{
    // remove() tells whether the uuid was ticked; if it was not, it is ticked now.
    if (!m_ticked.remove(uuid))
        m_ticked.insert(uuid);
    emit changed();
}

void CategorySheet::setMode(const QString &mode)
{
    // "assign" is fixed for the sheet's life, and a name other than "add" or "move" is ignored.
    if (m_mode == QLatin1String("assign") || (mode != QLatin1String("add") && mode != QLatin1String("move")))
        return;
    m_mode = mode;
    emit changed();
}

void CategorySheet::save()
{
    if (!canSave())
        return;
    // Set before the write starts, so a second tap is refused by canSave().
    m_saving = true;
    emit changed();
    QCoro::Task<> writing = write();
    Q_UNUSED(writing);
}

QCoro::Task<> CategorySheet::write()
{
    // A copy of its own, since m_alive itself goes away with the sheet while the coroutine may
    // still be waiting.
    const std::shared_ptr<bool> alive = m_alive;
    try {
        CategoryService &service = *m_service;
        if (m_mode == QLatin1String("assign")) {
            auto task = m_books ? service.setBookCategories(m_keys.value(0), m_ticked)
                                : service.setNovelCategories(m_keys.value(0), m_ticked);
            co_await task;
        } else if (m_mode == QLatin1String("move")) {
            auto task = m_books ? service.setBooksCategories(m_keys, m_ticked) : service.setNovelsCategories(m_keys, m_ticked);
            co_await task;
        } else {
            auto task = m_books ? service.addBooksToCategories(m_keys, m_ticked) : service.addNovelsToCategories(m_keys, m_ticked);
            co_await task;
        }
        if (!*alive)
            co_return;
        m_saving = false;
        // m_done is never reset, so a sheet saves successfully at most once.
        m_done = true;
        emit changed();
        emit saved();
    } catch (...) {
        if (!*alive)
            co_return;
        // m_done stays false and the ticks are kept, so the user can save again after a failure.
        m_saving = false;
        emit changed();
        emit failed(describeException(std::current_exception()));
    }
}

// ---- CategoryManager ----

CategoryManager::CategoryManager(AppDatabase &db, Counted counted, QObject *parent)
    : QObject(parent), m_db(db), m_service(std::make_unique<CategoryService>(db)), m_options(LibraryViewOptions::shared(db)),
      m_counted(counted)
{
    // rows() reads options and preferences afresh on each call, so their changes need only be
    // passed on, without a database read.
    connect(&m_options, &LibraryViewOptions::hiddenRevealedChanged, this, &CategoryManager::changed);
    connect(&LibraryShelfPreferences::instance(), &LibraryShelfPreferences::changed, this, &CategoryManager::changed);
    // find() may give null; then there is nothing to follow, and no notifier is created for it.
    if (ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
        connect(prefs, &ReaderPrefsNotifier::prefsChanged, this, &CategoryManager::changed);
    // Its first run reads the rows at once; every commit to these tables reads them again.
    m_tablesWatch = db.watch<int>({QStringLiteral("library_categories"), QStringLiteral("novel_categories"),
                                   QStringLiteral("book_categories"), QStringLiteral("novels"),
                                   QStringLiteral("user_books")},
                                  [](SqlConnection &) { return 0; });
    // The watched value is a constant 0 and is not read: the signal alone matters. The tables
    // include the novels and books because the counts depend on them.
    connect(m_tablesWatch.get(), &QueryWatcherBase::updated, this, &CategoryManager::reload);
}

CategoryManager::~CategoryManager()
{
    *m_alive = false;
}

QStringList CategoryManager::palette()
{
    return {QStringLiteral("#D4A574"), QStringLiteral("#C97B6B"), QStringLiteral("#7FB77E"), QStringLiteral("#6B8FC9"),
            QStringLiteral("#B07FC9"), QStringLiteral("#C9A36B"), QStringLiteral("#6BC9B5"), QStringLiteral("#C96B9E")};
}

QStringList CategoryManager::rowIds() const
{
    // Without categories the list is empty, and the uncategorized row is left out too.
    if (m_categories.isEmpty())
        return {};
    return LibraryViewRules::withUncategorized(m_categories, LibraryShelfPreferences::instance().uncategorizedAnchor());
}

QVariantList CategoryManager::rows() const
{
    // The pointers refer to elements of m_categories, which must not change while the rows are
    // built.
    QHash<QString, const LibraryCategoryLocal *> byUuid;
    for (const LibraryCategoryLocal &category : m_categories)
        byUuid.insert(category.uuid, &category);
    const QString defaultUuid = LibraryViewOptions::defaultCategory();
    QVariantList out;
    for (const QString &id : rowIds()) {
        if (id == kUncategorizedCategory) {
            out << QVariantMap{{QStringLiteral("uuid"), id},
                               {QStringLiteral("uncategorized"), true},
                               {QStringLiteral("count"), m_uncategorized}};
            continue;
        }
        // Every id but the uncategorized one must be the uuid of an entry in m_categories, since
        // the lookup is dereferenced.
        const LibraryCategoryLocal &category = *byUuid.value(id);
        QVariantMap row = rowOf(category, false);
        row.insert(QStringLiteral("colorText"), category.color);
        // A category missing from the counts shows 0.
        row.insert(QStringLiteral("count"), m_counts.value(id));
        row.insert(QStringLiteral("isDefault"), !defaultUuid.isEmpty() && defaultUuid == id);
        out << row;
    }
    return out;
}

bool CategoryManager::anyHidden() const
{
    return std::any_of(m_categories.cbegin(), m_categories.cend(), [](const auto &c) { return c.isHidden; });
}

bool CategoryManager::hiddenRevealed() const
{
    return m_options.hiddenRevealed();
}

void CategoryManager::reload()
{
    // The lambda captures nothing on purpose: it is gone when reload() returns, while its
    // parameters live on in the coroutine. After each wait the flag is checked before self is
    // touched.
    auto read = [](std::shared_ptr<bool> alive, CategoryManager *self) -> QCoro::Task<> {
        try {
            auto listing = self->m_service->getCategories();
            QList<LibraryCategoryLocal> list = co_await listing;
            if (!*alive)
                co_return;
            QHash<QString, int> counts;
            int loose = 0;
            // Counted::novels takes only this branch and Counted::books only the next; a value
            // that is neither takes both and gets the sums.
            if (self->m_counted != Counted::books) {
                auto counting = self->m_service->categoryCounts();
                counts = co_await counting;
                if (!*alive)
                    co_return;
                auto uncategorized = self->m_service->uncategorizedNovelCount();
                loose = co_await uncategorized;
                if (!*alive)
                    co_return;
            }
            if (self->m_counted != Counted::novels) {
                auto counting = self->m_service->bookCategoryCounts();
                const QHash<QString, int> books = co_await counting;
                if (!*alive)
                    co_return;
                // A category with 3 novels and 2 books ends at 5. One that has only books is not
                // in the hash yet and starts from 0.
                for (auto it = books.constBegin(); it != books.constEnd(); ++it)
                    counts[it.key()] += it.value();
                auto uncategorized = self->m_service->uncategorizedBookCount();
                loose += co_await uncategorized;
                if (!*alive)
                    co_return;
            }
            // Stored together after the last read, so rows() never pairs new categories with old
            // counts. If a read fails, the former rows stay and failed() is emitted.
            self->m_categories = std::move(list);
            self->m_counts = std::move(counts);
            self->m_uncategorized = loose;
            emit self->changed();
        } catch (...) {
            if (*alive)
                emit self->failed(describeException(std::current_exception()));
        }
    };
    QCoro::Task<> reading = read(m_alive, this);
    Q_UNUSED(reading);
}

// The write has already started when it arrives here; this waits for its end. The reload also
// follows a failure, so rows changed ahead of the write return to what is stored.
QCoro::Task<> CategoryManager::run(QCoro::Task<> write)
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        co_await write;
    } catch (...) {
        if (*alive)
            emit failed(describeException(std::current_exception()));
    }
    if (*alive)
        reload();
}

void CategoryManager::create(const QString &name, const QString &color)
{
    // The service is handed the name as it is stored (and as its log line shows it).
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // The strings are taken by value, so the coroutine keeps its own copies after create() has
    // returned.
    auto write = [](CategoryService *service, QString n, QString c) -> QCoro::Task<> {
        auto task = service->createCategory(n, c);
        co_await task;
    }(m_service.get(), trimmed, color);
    QCoro::Task<> running = run(std::move(write));
    Q_UNUSED(running);
}

void CategoryManager::rename(const QString &uuid, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    QCoro::Task<> running = run(m_service->renameCategory(uuid, trimmed));
    Q_UNUSED(running);
}

void CategoryManager::recolour(const QString &uuid, const QString &color)
{
    QCoro::Task<> running = run(m_service->setColor(uuid, color));
    Q_UNUSED(running);
}

void CategoryManager::setHidden(const QString &uuid, bool hidden)
{
    // The service call starts here; after it the steps touch only the application's options.
    auto write = [](QCoro::Task<> hiding, LibraryViewOptions *options, QString uuid, bool hidden) -> QCoro::Task<> {
        // If hiding fails, the exception leaves here and both the default and the selection stay
        // as they were.
        co_await hiding;
        if (!hidden)
            co_return;
        if (LibraryViewOptions::defaultCategory() == uuid) {
            auto clearing = options->saveDefaultCategory(QString());
            co_await clearing;
        }
        // A hidden category may stay selected only while hidden ones are revealed; otherwise the
        // shelf would be filtered by one the user cannot see.
        if (options->selectedCategory() == uuid && !options->hiddenRevealed())
            options->selectCategory(std::nullopt);
    }(m_service->setHidden(uuid, hidden), &m_options, uuid, hidden);
    QCoro::Task<> running = run(std::move(write));
    Q_UNUSED(running);
}

void CategoryManager::remove(const QString &uuid)
{
    if (m_options.selectedCategory() == uuid)
        m_options.selectCategory(std::nullopt);
    // Its own service, so that a sheet closed while the default is cleared still deletes what was confirmed.
    auto write = [](AppDatabase *db, LibraryViewOptions *options, QString uuid) -> QCoro::Task<> {
        // The default is cleared before the deletion, so it does not point to a deleted category.
        // If clearing fails, the category is not deleted.
        if (LibraryViewOptions::defaultCategory() == uuid) {
            auto clearing = options->saveDefaultCategory(QString());
            co_await clearing;
        }
        CategoryService service(*db);
        auto deleting = service.deleteCategory(uuid);
        co_await deleting;
    }(&m_db, &m_options, uuid);
    QCoro::Task<> running = run(std::move(write));
    Q_UNUSED(running);
}

void CategoryManager::toggleDefault(const QString &uuid)
{
    // Choosing the present default clears it; choosing another replaces it, so there is at most
    // one.
    const QString next = LibraryViewOptions::defaultCategory() == uuid ? QString() : uuid;
    QCoro::Task<> running = run(m_options.saveDefaultCategory(next));
    Q_UNUSED(running);
}

void CategoryManager::toggleReveal()
{
    const bool revealed = !m_options.hiddenRevealed();
    m_options.setHiddenRevealed(revealed);
    // Only hiding again can leave a selected category out of sight, so revealing needs no further
    // step.
    if (revealed || !m_options.selectedCategory())
        return;
    const QString selected = *m_options.selectedCategory();
    for (const LibraryCategoryLocal &category : std::as_const(m_categories))
        if (category.uuid == selected && category.isHidden)
            m_options.selectCategory(std::nullopt);
}

void CategoryManager::move(int from, int to)
{
    // The indexes count rows as shown, including the uncategorized one, and `to` is the final
    // position. With U as that row, moving 3 to 0 in [A, U, B, C] gives [C, A, U, B]: the anchor
    // is A and the stored order becomes [C, A, B].
    QStringList ids = rowIds();
    if (from < 0 || to < 0 || from >= ids.size() || to >= ids.size() || from == to)
        return;
    const QString moved = ids.at(from);
    ids.move(from, to);
    const qsizetype loose = ids.indexOf(kUncategorizedCategory);
    // The uncategorized row has no place in the category order; it is remembered by the category
    // above it, or by no anchor when it comes first.
    const std::optional<QString> anchor = loose > 0 ? std::optional<QString>(ids.at(loose - 1)) : std::nullopt;
    ids.removeAt(loose);
    // Shown in the new order at once; the reload after the write brings the stored one.
    QHash<QString, LibraryCategoryLocal> byUuid;
    for (const LibraryCategoryLocal &category : std::as_const(m_categories))
        byUuid.insert(category.uuid, category);
    m_categories.clear();
    for (const QString &id : std::as_const(ids))
        m_categories << byUuid.value(id);
    // Comes after m_categories is rebuilt, because a change signal from the preferences is passed
    // straight on to listeners, who would otherwise read the old order.
    LibraryShelfPreferences::instance().placeUncategorizedAfter(anchor);
    emit changed();
    // Moving the uncategorized row leaves the order of the categories as it was, so the anchor is
    // all there is to save.
    if (moved == kUncategorizedCategory)
        return;
    QCoro::Task<> running = run(m_service->reorderCategories(ids));
    Q_UNUSED(running);
}

// Supplies the application's database, so callers need only the key and an owner, which becomes
// the sheet's parent and deletes it.
CategorySheet *CategorySheets::forNovel(const QString &novelKey, QObject *owner)
{
    return CategorySheet::forNovel(DatabaseService::instance().db(), novelKey, owner);
}

CategoryManager *CategorySheets::manager(QObject *owner)
{
    return new CategoryManager(DatabaseService::instance().db(), owner);
}
