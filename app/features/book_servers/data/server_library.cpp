#include "features/book_servers/data/server_library.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/state/app_scope.h"

namespace {

QHash<QString, QString> readServerBooks(SqlConnection &conn)
{
    QHash<QString, QString> out;
    const QList<SqlRow> rows = conn.select(QStringLiteral(
        "SELECT source_url, book_key FROM user_books WHERE origin = 'server' AND source_url IS NOT NULL"));
    for (const SqlRow &row : rows) {
        const QList<SqlValue> &v = row.values();
        out.insert(sqlValueText(v.at(0)), sqlValueText(v.at(1)));
    }
    return out;
}

}  // namespace

ServerLibrary::ServerLibrary(AppDatabase &db, QObject *parent) : QObject(parent)
{
    m_watch = db.watch<QHash<QString, QString>>({QStringLiteral("user_books")}, readServerBooks);
    connect(m_watch.get(), &QueryWatcherBase::updated, this, [this] {
        m_books = m_watch->value();
        emit changed();
    });
}

ServerLibrary::~ServerLibrary() = default;

std::unique_ptr<ServerLibrary> ServerLibrary::create(AppScope &)
{
    return std::make_unique<ServerLibrary>(DatabaseService::instance().db());
}
