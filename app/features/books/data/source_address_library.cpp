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
    // The views read the map once per row, so its QML form is made once per change.
    connect(m_watch.get(), &QueryWatcherBase::updated, this, [this] {
        m_map.clear();
        const QHash<QString, QString> &map = m_watch->value();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            m_map.insert(it.key(), it.value());
        emit changed();
    });
}

SourceAddressLibrary::~SourceAddressLibrary() = default;

QHash<QString, QString> SourceAddressLibrary::bySource() const
{
    return m_watch->hasValue() ? m_watch->value() : QHash<QString, QString>();
}
