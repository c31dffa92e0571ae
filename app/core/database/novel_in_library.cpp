/*
 * Tells whether given novel keys have a row in the `novels` table by keeping one query watcher for
 * the current key list. Each new list replaces the watcher, whose updated() is passed on as
 * changed(); the readers then look keys up in its latest set. Without a watcher or a first result
 * they answer false or an empty set, so only known() tells "absent" from "not read yet".
 */
#include "core/database/novel_in_library.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_error.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/sql_reads.h"

NovelInLibrary::NovelInLibrary(QObject *parent) : NovelInLibrary(nullptr, parent) {}

NovelInLibrary::NovelInLibrary(AppDatabase *db, QObject *parent) : QObject(parent), m_db(db) {}

NovelInLibrary::~NovelInLibrary() = default;

void NovelInLibrary::setNovelKey(const QString &key)
{
    if (key == novelKey() && !m_keys.isEmpty())
        return;
    watch(key.isEmpty() ? QStringList() : QStringList{key});
    emit novelKeyChanged();
}

void NovelInLibrary::watch(const QStringList &keys)
{
    // Repeating the same keys gets past this check only when no watcher came of the last attempt,
    // so a later call can try the database again.
    if (keys == m_keys && (m_watch || keys.isEmpty()))
        return;
    m_keys = keys;
    m_watch.reset();
    AppDatabase *db = m_db;
    if (!db && !keys.isEmpty()) {
        // Set from a view's binding: a database that is not open leaves the value unknown rather than throwing.
        try {
            db = &DatabaseService::instance().db();
        } catch (const DatabaseError &) {
            db = nullptr;
        }
    }
    if (db && !keys.isEmpty()) {
        // The query runs again after this call has returned, so the lambda holds its own copy of
        // the keys.
        m_watch = db->watch<QSet<QString>>(
            {QStringLiteral("novels")},
            [keys](SqlConnection &conn) {
                QList<SqlValue> args;
                for (const QString &key : keys)
                    args.append(key);
                // One mark per key: two keys give `IN (?,?)`, matching the order of `args`.
                const QStringList marks(keys.size(), QStringLiteral("?"));
                QSet<QString> present;
                for (const SqlRow &row : conn.select(QStringLiteral("SELECT novel_key FROM novels WHERE novel_key IN (")
                                                         + marks.join(u',') + u')',
                                                     args))
                    present.insert(sqlTextOf(row.values().at(0)));
                return present;
            },
            nullptr);
        connect(m_watch.get(), &QueryWatcherBase::updated, this, &NovelInLibrary::changed);
    }
    emit changed();
}

bool NovelInLibrary::known() const
{
    return m_watch && m_watch->hasValue();
}

bool NovelInLibrary::contains(const QString &key) const
{
    return known() && m_watch->value().contains(key);
}

bool NovelInLibrary::inLibrary() const
{
    return m_keys.size() == 1 && contains(m_keys.first());
}

QSet<QString> NovelInLibrary::present() const
{
    return known() ? m_watch->value() : QSet<QString>();
}
