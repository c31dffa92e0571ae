/*
 * Stores the hand-arranged order of a shelf and reads it back as a live map. Both directions first
 * turn the shelf into table and column names, so one set of SQL serves novels and books. Writing
 * compares each planned position with its row inside a transaction and stamps only real changes;
 * the watch names the same table, so it sees those writes.
 */
#include "features/library/data/shelf_order_service.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/library/domain/sync_stamp.h"

namespace {

struct ShelfTable
{
    QString table;
    QString key;
    QString added;
};

// These names are put into the SQL text with arg(), since identifiers cannot be bound as
// parameters; keys and positions are bound.
ShelfTable tableOf(ReadingStatusShelf shelf)
{
    if (shelf == ReadingStatusShelf::books)
        return {QStringLiteral("user_books"), QStringLiteral("book_key"), QStringLiteral("created_at")};
    return {QStringLiteral("novels"), QStringLiteral("novel_key"), QStringLiteral("added_at")};
}

// Accepts an integer cell as well as a real one, so a stored 3 equals a planned 3.0. Null or text
// gives none, which means the row has no position.
std::optional<double> realOf(const SqlValue &value)
{
    if (const auto *d = std::get_if<double>(&value))
        return *d;
    if (const auto *i = std::get_if<qint64>(&value))
        return double(*i);
    return std::nullopt;
}

} // namespace

QCoro::Task<> ShelfOrderService::write(ReadingStatusShelf shelf, ShelfOrderPlan plan)
{
    if (plan.isEmpty())
        co_return;
    logLine(QStringLiteral("ShelfOrder"),
            QStringLiteral("write shelf=%1 count=%2")
                .arg(shelf == ReadingStatusShelf::books ? QStringLiteral("books") : QStringLiteral("novels"))
                .arg(plan.size()));
    const ShelfTable t = tableOf(shelf);
    // Read once, so every row of this plan is stamped from the same moment.
    const QDateTime now = AppScope::instance().clock().nowUtc();
    auto job = [t, plan, now](SqlConnection &conn) {
        const QString read = QStringLiteral("SELECT shelf_position AS p, shelf_position_at AS s FROM %1 WHERE %2 = ?")
                                 .arg(t.table, t.key);
        const QString update = QStringLiteral("UPDATE %1 SET shelf_position = ?, shelf_position_at = ? WHERE %2 = ?")
                                   .arg(t.table, t.key);
        for (auto it = plan.constBegin(); it != plan.constEnd(); ++it) {
            const QList<SqlRow> rows = conn.select(read, {sqlText(it.key())});
            if (rows.isEmpty())
                continue;
            const std::optional<double> stored = realOf(rows.first().value(u"p"));
            // An equal position keeps its old stamp, so saving an unchanged order does not make
            // the row look newly edited. A row without a position is written even when the plan
            // says 0.
            if (stored && *stored == it.value())
                continue;
            std::optional<QDateTime> previous;
            // Held in a local because get_if returns a pointer into the value.
            const SqlValue storedStamp = rows.first().value(u"s");
            if (const auto *secs = std::get_if<qint64>(&storedStamp))
                previous = QDateTime::fromSecsSinceEpoch(*secs, Qt::UTC);
            // The earlier stamp, or none when the cell holds no integer, goes in along with the
            // current time, so the new stamp is derived from both.
            conn.execute(update, {sqlReal(it.value()), FieldCodec::toSql(nextSyncStamp(previous, now)), sqlText(it.key())});
        }
    };
    auto task = m_db.runInTransaction(std::move(job));
    co_await task;
}

std::unique_ptr<QueryWatcher<QHash<QString, ShelfPlace>>> ShelfOrderService::watchPlaces(ReadingStatusShelf shelf)
{
    const ShelfTable t = tableOf(shelf);
    auto query = [t](SqlConnection &conn) {
        QHash<QString, ShelfPlace> places;
        const QList<SqlRow> rows = conn.select(
            QStringLiteral("SELECT %1 AS k, shelf_position AS p, %2 AS a FROM %3").arg(t.key, t.added, t.table));
        for (const SqlRow &row : rows) {
            ShelfPlace place;
            place.position = realOf(row.value(u"p"));
            const SqlValue added = row.value(u"a");
            if (const auto *secs = std::get_if<qint64>(&added))
                place.addedAt = QDateTime::fromSecsSinceEpoch(*secs, Qt::UTC);
            // std::get throws if the key is not text, so the query relies on a text key in every
            // row.
            places.insert(std::get<QString>(row.value(u"k")), place);
        }
        return places;
    };
    return m_db.watch<QHash<QString, ShelfPlace>>({t.table}, std::move(query));
}
