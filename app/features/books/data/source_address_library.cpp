#include "features/books/data/source_address_library.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/sql_reads.h"

SourceAddressLibrary::SourceAddressLibrary(AppDatabase &db, QString origin, QObject *parent) : QObject(parent)
{
    m_watch = db.watch<QHash<QString, QString>>({QStringLiteral("user_books")}, [origin](SqlConnection &conn) {
        QHash<QString, QString> map;
        // A later row of the same address replaces an earlier one.
        const QList<SqlRow> rows = conn.select(
            QStringLiteral("SELECT source_url, book_key FROM user_books WHERE origin = ? AND source_url IS NOT NULL"),
            {SqlValue(origin)});
        for (const SqlRow &row : rows)
            map.insert(sqlTextOf(row.values().at(0)), sqlTextOf(row.values().at(1)));
        return map;
    });
    connect(m_watch.get(), &QueryWatcherBase::updated, this, &SourceAddressLibrary::changed);
}

SourceAddressLibrary::~SourceAddressLibrary() = default;

QHash<QString, QString> SourceAddressLibrary::bySource() const
{
    return m_watch->hasValue() ? m_watch->value() : QHash<QString, QString>();
}

QVariantMap SourceAddressLibrary::bySourceMap() const
{
    QVariantMap out;
    const QHash<QString, QString> map = bySource();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}
