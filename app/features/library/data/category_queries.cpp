/*
 * Reads and writes the library's categories and the memberships of novels and books in them. The
 * sql* functions hold queries that run on a given connection, and the coroutine methods hand such
 * work to the database as jobs, with each write in one transaction. Deleting is soft: a row gets a
 * deleted_at time and the membership reads skip it. Writes also renew client_updated_at through
 * nextSyncStamp, which takes the row's earlier stamp, or the latest one of a group, and the time
 * of the operation. Novels and books follow the same rules over separate tables.
 */
#include "features/library/data/category_queries.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/library_categories_table.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/library/domain/sync_stamp.h"

#include <QUuid>

namespace {

// Ends inside its WHERE clause on purpose: callers append further AND conditions, or put it in an
// IN subquery and close the bracket themselves.
const QString kLiveCategory = QStringLiteral(
    "SELECT uuid FROM library_categories WHERE deleted_at IS NULL");

} // namespace

QList<LibraryCategoryLocal> CategoryService::sqlCategories(SqlConnection &conn)
{
    return conn.selectRows(LibraryCategoriesTable(),
                           QStringLiteral("SELECT * FROM library_categories WHERE deleted_at IS NULL ORDER BY position ASC"));
}

// Both sides have to be live, the membership row and its category. A live membership that points
// to a deleted or absent category does not make a novel categorized.
QSet<QString> CategoryService::sqlCategorizedNovelKeys(SqlConnection &conn)
{
    return conn.selectTextSet(QStringLiteral("SELECT DISTINCT novel_key FROM novel_categories WHERE deleted_at IS NULL "
                                             "AND category_uuid IN (") + kLiveCategory + u')');
}

QSet<QString> CategoryService::sqlHiddenCategoryUuids(SqlConnection &conn)
{
    return conn.selectTextSet(kLiveCategory + QStringLiteral(" AND is_hidden = 1"));
}

// One live membership in a hidden category is enough: a novel that is also in a visible category
// is still in this set.
QSet<QString> CategoryService::sqlHiddenNovelKeys(SqlConnection &conn)
{
    return conn.selectTextSet(QStringLiteral("SELECT DISTINCT novel_key FROM novel_categories WHERE deleted_at IS NULL "
                                             "AND category_uuid IN (") + kLiveCategory + QStringLiteral(" AND is_hidden = 1)"));
}

QSet<QString> CategoryService::sqlHiddenBookKeys(SqlConnection &conn)
{
    return conn.selectTextSet(QStringLiteral("SELECT DISTINCT book_key FROM book_categories WHERE deleted_at IS NULL "
                                             "AND category_uuid IN (") + kLiveCategory + QStringLiteral(" AND is_hidden = 1)"));
}

// Looks at the membership rows alone, not at the category's own state. This relies on
// deleteCategory marking the memberships together with the category, so that a category deleted
// there gives an empty set.
QSet<QString> CategoryService::sqlMembersOf(SqlConnection &conn, const QString &categoryUuid)
{
    return conn.selectTextSet(
        QStringLiteral("SELECT novel_key FROM novel_categories WHERE category_uuid = ? AND deleted_at IS NULL"),
        {sqlText(categoryUuid)});
}

// Counts the novels that sqlCategorizedNovelKeys would not return. NOT IN needs a subquery without
// NULL keys: a single NULL in it would make the condition true for no row, and the count would be
// 0.
int CategoryService::sqlUncategorizedNovelCount(SqlConnection &conn)
{
    const SqlValue value = conn.selectValue(
        QStringLiteral("SELECT COUNT(*) FROM novels WHERE novel_key NOT IN (SELECT novel_key FROM novel_categories "
                       "WHERE deleted_at IS NULL AND category_uuid IN (") + kLiveCategory + QStringLiteral("))"));
    // COUNT gives one integer row even when nothing matches, so the value here is a number and not
    // null.
    return int(std::get<qint64>(value));
}

namespace {

// Per live category, the existing items with a live membership; an item that is also in a hidden category counts
// only under hidden ones. One statement, so the rule runs inside SQLite.
QHash<QString, int> countMembers(SqlConnection &conn, const QString &members, const QString &key, const QString &items)
{
    QHash<QString, int> counts;
    // %1 is the membership table, %2 its key column and %3 the table of items. A novel in visible
    // category A and hidden category B adds 0 to A and 1 to B. The join with %3 drops memberships
    // whose item is gone, and DISTINCT keeps several item rows with one key from counting more
    // than once. GROUP BY yields no row for a category without counted items, so it is absent from
    // the result and callers must read a missing entry as 0.
    SqlConnection::StatementUse statementUse = conn.prepare(
        QStringLiteral("WITH live AS (SELECT uuid, is_hidden FROM library_categories WHERE deleted_at IS NULL), "
                       "hidden_items AS (SELECT DISTINCT %2 FROM %1 WHERE deleted_at IS NULL "
                       "  AND category_uuid IN (SELECT uuid FROM live WHERE is_hidden = 1)) "
                       "SELECT m.category_uuid, COUNT(DISTINCT m.%2) FROM %1 m JOIN %3 i ON i.%2 = m.%2 "
                       "JOIN live l ON l.uuid = m.category_uuid WHERE m.deleted_at IS NULL "
                       "AND (l.is_hidden = 1 OR m.%2 NOT IN hidden_items) GROUP BY m.category_uuid")
            .arg(members, key, items));
    SqlConnection::Statement &statement = *statementUse;
    statement.bindAll({});
    while (statement.step())
        counts.insert(std::get<QString>(statement.column(0)), int(std::get<qint64>(statement.column(1))));
    return counts;
}

} // namespace

QHash<QString, int> CategoryService::sqlCategoryCounts(SqlConnection &conn)
{
    return countMembers(conn, QStringLiteral("novel_categories"), QStringLiteral("novel_key"), QStringLiteral("novels"));
}

// This and the other coroutine reads are a separate job each, so a write may land between two that
// are awaited in turn. Reads that have to agree with each other belong in one job that calls the
// sql* functions on its connection.
QCoro::Task<QList<LibraryCategoryLocal>> CategoryService::getCategories()
{
    auto task = m_db.run(&CategoryService::sqlCategories);
    co_return co_await task;
}

QCoro::Task<QSet<QString>> CategoryService::categorizedNovelKeys()
{
    auto task = m_db.run(&CategoryService::sqlCategorizedNovelKeys);
    co_return co_await task;
}

QCoro::Task<QSet<QString>> CategoryService::hiddenCategoryUuids()
{
    auto task = m_db.run(&CategoryService::sqlHiddenCategoryUuids);
    co_return co_await task;
}

QCoro::Task<QSet<QString>> CategoryService::hiddenNovelKeys()
{
    auto task = m_db.run(&CategoryService::sqlHiddenNovelKeys);
    co_return co_await task;
}

QCoro::Task<QSet<QString>> CategoryService::hiddenBookKeys()
{
    auto task = m_db.run(&CategoryService::sqlHiddenBookKeys);
    co_return co_await task;
}

QCoro::Task<int> CategoryService::uncategorizedNovelCount()
{
    auto task = m_db.run(&CategoryService::sqlUncategorizedNovelCount);
    co_return co_await task;
}

QCoro::Task<QHash<QString, int>> CategoryService::categoryCounts()
{
    auto task = m_db.run(&CategoryService::sqlCategoryCounts);
    co_return co_await task;
}

// ---- book twins of the reads ----

QSet<QString> CategoryService::sqlCategorizedBookKeys(SqlConnection &conn)
{
    return conn.selectTextSet(QStringLiteral("SELECT DISTINCT book_key FROM book_categories WHERE deleted_at IS NULL "
                                             "AND category_uuid IN (") + kLiveCategory + u')');
}

// Counts distinct keys, because several user_books rows can share a book_key and are one book
// here. The novel twin counts the rows of its table instead.
int CategoryService::sqlUncategorizedBookCount(SqlConnection &conn)
{
    const SqlValue value = conn.selectValue(
        QStringLiteral("SELECT COUNT(DISTINCT book_key) FROM user_books WHERE book_key NOT IN (SELECT book_key FROM "
                       "book_categories WHERE deleted_at IS NULL AND category_uuid IN (") + kLiveCategory + QStringLiteral("))"));
    return int(std::get<qint64>(value));
}

QHash<QString, int> CategoryService::sqlBookCategoryCounts(SqlConnection &conn)
{
    return countMembers(conn, QStringLiteral("book_categories"), QStringLiteral("book_key"), QStringLiteral("user_books"));
}

QCoro::Task<QSet<QString>> CategoryService::categorizedBookKeys()
{
    auto task = m_db.run(&CategoryService::sqlCategorizedBookKeys);
    co_return co_await task;
}

QCoro::Task<int> CategoryService::uncategorizedBookCount()
{
    auto task = m_db.run(&CategoryService::sqlUncategorizedBookCount);
    co_return co_await task;
}

QCoro::Task<QHash<QString, int>> CategoryService::bookCategoryCounts()
{
    auto task = m_db.run(&CategoryService::sqlBookCategoryCounts);
    co_return co_await task;
}

// The key is taken by value because the coroutine suspends while the job runs, and a reference
// could outlive the caller's string. Hidden categories are included in the result.
QCoro::Task<QSet<QString>> CategoryService::categoriesForNovel(QString novelKey)
{
    auto job = [novelKey](SqlConnection &conn) {
        return conn.selectTextSet(
            QStringLiteral("SELECT category_uuid FROM novel_categories WHERE novel_key = ? AND deleted_at IS NULL"),
            {sqlText(novelKey)});
    };
    auto task = m_db.run(std::move(job));
    co_return co_await task;
}

QCoro::Task<QSet<QString>> CategoryService::categoriesForBook(QString bookKey)
{
    auto job = [bookKey](SqlConnection &conn) {
        return conn.selectTextSet(
            QStringLiteral("SELECT category_uuid FROM book_categories WHERE book_key = ? AND deleted_at IS NULL"),
            {sqlText(bookKey)});
    };
    auto task = m_db.run(std::move(job));
    co_return co_await task;
}

// Gives the saved category id and whether the library can open on it. No preferences row, a null
// or an empty text gives an empty id and false; an id whose category is deleted, hidden or absent
// comes back with false, so the caller can tell "nothing chosen" from "no longer usable".
std::pair<QString, bool> CategoryService::sqlSavedDefault(SqlConnection &conn)
{
    const QList<SqlRow> rows =
        conn.select(QStringLiteral("SELECT library_default_category AS d FROM reader_prefs WHERE id = 1"));
    QString saved;
    if (!rows.isEmpty()) {
        // A NULL column holds no QString, so get_if leaves the id empty where std::get would
        // throw.
        const SqlValue stored = rows.first().value(u"d");
        if (const auto *text = std::get_if<QString>(&stored))
            saved = *text;
    }
    if (saved.isEmpty())
        return {saved, false};
    const SqlValue found = conn.selectValue(
        QStringLiteral("SELECT COUNT(*) FROM library_categories WHERE uuid = ? AND deleted_at IS NULL AND is_hidden = 0"),
        {sqlText(saved)});
    return {saved, std::get<qint64>(found) > 0};
}

// Both failing cases give nullopt, but only a saved id that no longer resolves is logged. The
// preference itself is not cleared, so a default category that was merely hidden works again once
// it is shown.
QCoro::Task<std::optional<QString>> CategoryService::resolveDefaultCategory()
{
    auto job = &CategoryService::sqlSavedDefault;
    auto task = m_db.run(std::move(job));
    const auto [saved, resolves] = co_await task;
    if (saved.isEmpty())
        co_return std::nullopt;
    if (resolves)
        co_return saved;
    logLine(QStringLiteral("CategoryService"),
            QStringLiteral("default category ") + saved + QStringLiteral(" no longer resolves — opening on All"));
    co_return std::nullopt;
}

// ---- writes ----

namespace {

// Each write reads this once, before its job is queued, so all rows of one operation share the
// same time however long the job waits.
QDateTime operationTime()
{
    return AppScope::instance().clock().nowUtc();
}

std::optional<QDateTime> storedTime(const SqlValue &value)
{
    // Stored times are whole seconds since the epoch, in UTC. A null means that the row has no
    // stamp yet, and callers pass that on as nullopt.
    if (const auto *secs = std::get_if<qint64>(&value))
        return QDateTime::fromSecsSinceEpoch(*secs, Qt::UTC);
    return std::nullopt;
}

// The latest of the present times; none gives nothing.
std::optional<QDateTime> latestOf(const QList<std::optional<QDateTime>> &times)
{
    std::optional<QDateTime> latest;
    for (const auto &time : times)
        if (time && (!latest || *time > *latest))
            latest = time;
    return latest;
}

SqlValue timeValue(const QDateTime &time)
{
    return FieldCodec::toSql(time);
}

} // namespace

// The id is made outside the job, so it can be returned without reading the row back.
QCoro::Task<QString> CategoryService::createCategory(QString name, QString color)
{
    const QDateTime now = operationTime();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto job = [uuid, name, color, now](SqlConnection &conn) {
        const SqlValue max = conn.selectValue(QStringLiteral("SELECT MAX(position) FROM library_categories"));
        // MAX runs over deleted categories too, so a new one goes after every position ever kept:
        // 0, 1 and a deleted 4 give 5. An empty table gives NULL, hence position 0. Reading and
        // inserting share one transaction, which keeps two creations from taking the same
        // position.
        const qint64 position = std::holds_alternative<qint64>(max) ? std::get<qint64>(max) + 1 : 0;
        LibraryCategoriesCompanion row = LibraryCategoriesCompanion::insert(uuid, name.trimmed(), color, position, now);
        // A new row has no earlier stamp to follow, so only the time of the operation counts.
        row.clientUpdatedAt = nextSyncStamp(std::nullopt, now);
        conn.execute(LibraryCategoriesTable().insert(row));
    };
    auto task = m_db.runInTransaction(std::move(job));
    co_await task;
    logLine(QStringLiteral("CategoryService"),
            QStringLiteral("created category \"%1\" uuid=%2").arg(name, uuid));
    co_return uuid;
}

// Changes one column of one category and renews its stamp. The column name is put into the SQL
// text, since a name cannot be a bound parameter, so it must be a fixed literal from this code and
// never user input; the value is bound.
QCoro::Task<> CategoryService::patch(QString uuid, QString column, SqlValue value)
{
    const QDateTime now = operationTime();
    auto job = [uuid, column, value, now](SqlConnection &conn) {
        const QList<SqlRow> rows = conn.select(
            QStringLiteral("SELECT client_updated_at AS t FROM library_categories WHERE uuid = ?"), {sqlText(uuid)});
        // An unknown id ends the job quietly, with nothing written and no error for the caller.
        if (rows.isEmpty())
            return;
        // The old stamp is read in the same transaction that writes the new one, so no other
        // change can come between them and be overlooked.
        const QDateTime stamp = nextSyncStamp(storedTime(rows.first().value(u"t")), now);
        conn.execute(QStringLiteral("UPDATE library_categories SET %1 = ?, client_updated_at = ? WHERE uuid = ?").arg(column),
                     {value, timeValue(stamp), sqlText(uuid)});
    };
    auto task = m_db.runInTransaction(std::move(job));
    co_await task;
}

// Trims the name as createCategory does, so both paths store the same form.
QCoro::Task<> CategoryService::renameCategory(QString uuid, QString name)
{
    auto task = patch(uuid, QStringLiteral("name"), sqlText(name.trimmed()));
    co_await task;
}

QCoro::Task<> CategoryService::setColor(QString uuid, QString color)
{
    auto task = patch(uuid, QStringLiteral("color"), sqlText(color));
    co_await task;
}

// Hiding reaches beyond this row: the category's items drop out of the counts of visible
// categories, and a saved default pointing here stops resolving until it is shown again.
QCoro::Task<> CategoryService::setHidden(QString uuid, bool hidden)
{
    auto task = patch(uuid, QStringLiteral("is_hidden"), sqlBool(hidden));
    co_await task;
}

// Marks the category and its memberships deleted in one transaction, so no reader finds one
// without the other. The novels and books themselves stay, and those without another live category
// become uncategorized.
QCoro::Task<> CategoryService::deleteCategory(QString uuid)
{
    const QDateTime now = operationTime();
    auto job = [uuid, now](SqlConnection &conn) {
        QList<std::optional<QDateTime>> times;
        // Each entry is the tail of a SELECT, table and condition together, with the category's id
        // as its one parameter.
        for (const QString &table : {QStringLiteral("library_categories WHERE uuid = ?"),
                                     QStringLiteral("novel_categories WHERE category_uuid = ?"),
                                     QStringLiteral("book_categories WHERE category_uuid = ?")}) {
            const QList<SqlRow> rows =
                conn.select(QStringLiteral("SELECT client_updated_at AS t FROM ") + table, {sqlText(uuid)});
            for (const SqlRow &row : rows)
                times << storedTime(row.value(u"t"));
        }
        // One stamp serves all the rows, so it is based on the newest among them: a category at
        // 100 with memberships at 90 and 130 starts from 130. Starting from the category's own 100
        // would ignore the later membership change.
        const SqlValue stamp = timeValue(nextSyncStamp(latestOf(times), now));
        conn.execute(QStringLiteral("UPDATE library_categories SET deleted_at = ?, client_updated_at = ? WHERE uuid = ?"),
                     {stamp, stamp, sqlText(uuid)});
        // Memberships removed earlier are left out, so they keep their own deletion time and
        // stamp.
        for (const QString &table : {QStringLiteral("novel_categories"), QStringLiteral("book_categories")})
            conn.execute(QStringLiteral("UPDATE %1 SET deleted_at = ?, client_updated_at = ? "
                                        "WHERE category_uuid = ? AND deleted_at IS NULL").arg(table),
                         {stamp, stamp, sqlText(uuid)});
    };
    auto task = m_db.runInTransaction(std::move(job));
    co_await task;
    logLine(QStringLiteral("CategoryService"), QStringLiteral("deleted category uuid=") + uuid);
}

// Takes the ids in their new order and stores each one's index as its position: C, A, B become 0,
// 1, 2. Callers should pass every live category, because one left out keeps its old position and
// may then tie with a moved one. An unknown id changes nothing but still uses up its index.
QCoro::Task<> CategoryService::reorderCategories(QStringList uuids)
{
    const QDateTime now = operationTime();
    auto job = [uuids, now](SqlConnection &conn) {
        QList<std::optional<QDateTime>> times;
        for (const QString &uuid : uuids) {
            const QList<SqlRow> rows = conn.select(
                QStringLiteral("SELECT client_updated_at AS t FROM library_categories WHERE uuid = ?"), {sqlText(uuid)});
            for (const SqlRow &row : rows)
                times << storedTime(row.value(u"t"));
        }
        // As in deleteCategory, the moved rows share a stamp based on the newest of their old
        // ones, so the new order carries a single time.
        const SqlValue stamp = timeValue(nextSyncStamp(latestOf(times), now));
        for (int i = 0; i < uuids.size(); ++i)
            conn.execute(QStringLiteral("UPDATE library_categories SET position = ?, client_updated_at = ? WHERE uuid = ?"),
                         {sqlInt(i), stamp, sqlText(uuids.at(i))});
    };
    auto task = m_db.runInTransaction(std::move(job));
    co_await task;
}

// Brings one item's memberships in line with the given category ids. With A live and B deleted,
// asking for B and C revives B and inserts C; A is then marked deleted if `replace` is true and
// stays otherwise. It opens no transaction of its own, so the caller has to provide one around its
// reads and writes.
void CategoryService::sqlApplyMembership(SqlConnection &conn, Members members, const QString &key,
                                         const QSet<QString> &uuids, const QDateTime &operationTime, bool replace)
{
    const bool books = members == Members::Books;
    const QString table = books ? QStringLiteral("book_categories") : QStringLiteral("novel_categories");
    const QString keyColumn = books ? QStringLiteral("book_key") : QStringLiteral("novel_key");
    struct Row
    {
        qint64 id;
        std::optional<QDateTime> stamp;
        bool live;
    };
    // Holds deleted rows as well, because a category that was left earlier is revived in its old
    // row. The map has one entry per category, so it relies on the table keeping a single row for
    // each item and category.
    QHash<QString, Row> existing;
    const QList<SqlRow> rows = conn.select(
        QStringLiteral("SELECT id, category_uuid AS u, client_updated_at AS t, deleted_at AS d FROM %1 WHERE %2 = ?")
            .arg(table, keyColumn),
        {sqlText(key)});
    for (const SqlRow &row : rows)
        existing.insert(std::get<QString>(row.value(u"u")),
                        Row{std::get<qint64>(row.value(u"id")), storedTime(row.value(u"t")), isSqlNull(row.value(u"d"))});

    QStringList wanted(uuids.begin(), uuids.end());
    wanted.sort(); // a stable order keeps row ids predictable between runs
    for (const QString &uuid : wanted) {
        const auto found = existing.constFind(uuid);
        // A row that is already live falls through both branches and keeps its stamp, so saving an
        // unchanged selection writes nothing.
        if (found == existing.constEnd()) {
            conn.execute(QStringLiteral("INSERT INTO %1 (%2, category_uuid, created_at, client_updated_at) VALUES (?, ?, ?, ?)")
                             .arg(table, keyColumn),
                         {sqlText(key), sqlText(uuid), timeValue(operationTime),
                          timeValue(nextSyncStamp(std::nullopt, operationTime))});
        } else if (!found->live) {
            // Clearing deleted_at brings the old row back under its id and with its first
            // created_at. The new stamp builds on the one left by the deletion.
            conn.execute(QStringLiteral("UPDATE %1 SET deleted_at = NULL, client_updated_at = ? WHERE id = ?").arg(table),
                         {timeValue(nextSyncStamp(found->stamp, operationTime)), sqlInt(found->id)});
        }
    }
    if (!replace)
        return;
    // With `replace`, an empty set of ids removes the item from all its categories. Rows that were
    // already deleted are skipped so that their deletion time is not renewed.
    for (auto it = existing.constBegin(); it != existing.constEnd(); ++it) {
        if (!it->live || uuids.contains(it.key()))
            continue;
        // Here deleted_at takes the plain time of the operation, while client_updated_at goes
        // through nextSyncStamp with the row's own stamp.
        conn.execute(QStringLiteral("UPDATE %1 SET deleted_at = ?, client_updated_at = ? WHERE id = ?").arg(table),
                     {timeValue(operationTime), timeValue(nextSyncStamp(it->stamp, operationTime)), sqlInt(it->id)});
    }
}

// The single path to the membership tables for the setters and adders below. All keys share one
// transaction and one time, so a failure on any item undoes the whole batch.
QCoro::Task<> CategoryService::applyMany(Members members, QStringList keys, QSet<QString> uuids, bool replace)
{
    const QDateTime now = operationTime();
    auto job = [members, keys, uuids, now, replace](SqlConnection &conn) {
        for (const QString &key : keys)
            sqlApplyMembership(conn, members, key, uuids, now, replace);
    };
    auto task = m_db.runInTransaction(std::move(job));
    co_await task;
}

// The set is the complete new selection: categories missing from it are left, and an empty set
// makes the novel uncategorized.
QCoro::Task<> CategoryService::setNovelCategories(QString novelKey, QSet<QString> uuids)
{
    auto task = applyMany(Members::Novels, {novelKey}, uuids, true);
    co_await task;
}

QCoro::Task<> CategoryService::setBookCategories(QString bookKey, QSet<QString> uuids)
{
    auto task = applyMany(Members::Books, {bookKey}, uuids, true);
    co_await task;
}

QCoro::Task<> CategoryService::setNovelsCategories(QStringList novelKeys, QSet<QString> uuids)
{
    // Only an empty list of novels ends early. An empty set of categories is a real request here,
    // to take these novels out of all their categories.
    if (novelKeys.isEmpty())
        co_return;
    logLine(QStringLiteral("CategoryService"),
            QStringLiteral("setNovelsCategories %1 novels → %2 categories").arg(novelKeys.size()).arg(uuids.size()));
    auto task = applyMany(Members::Novels, novelKeys, uuids, true);
    co_await task;
}

QCoro::Task<> CategoryService::setBooksCategories(QStringList bookKeys, QSet<QString> uuids)
{
    // The same holds for books: without categories the call still runs and clears their
    // memberships.
    if (bookKeys.isEmpty())
        co_return;
    logLine(QStringLiteral("CategoryService"),
            QStringLiteral("setBooksCategories %1 books → %2 categories").arg(bookKeys.size()).arg(uuids.size()));
    auto task = applyMany(Members::Books, bookKeys, uuids, true);
    co_await task;
}

QCoro::Task<> CategoryService::addNovelsToCategories(QStringList novelKeys, QSet<QString> uuids)
{
    // Adding never removes, so unlike in setNovelsCategories an empty set of categories also
    // leaves nothing to do, and no transaction is opened.
    if (novelKeys.isEmpty() || uuids.isEmpty())
        co_return;
    logLine(QStringLiteral("CategoryService"),
            QStringLiteral("addNovelsToCategories %1 novels += %2 categories").arg(novelKeys.size()).arg(uuids.size()));
    auto task = applyMany(Members::Novels, novelKeys, uuids, false);
    co_await task;
}

QCoro::Task<> CategoryService::addBooksToCategories(QStringList bookKeys, QSet<QString> uuids)
{
    if (bookKeys.isEmpty() || uuids.isEmpty())
        co_return;
    logLine(QStringLiteral("CategoryService"),
            QStringLiteral("addBooksToCategories %1 books += %2 categories").arg(bookKeys.size()).arg(uuids.size()));
    // Passing false for `replace` is what keeps the books in the categories they already have.
    auto task = applyMany(Members::Books, bookKeys, uuids, false);
    co_await task;
}
