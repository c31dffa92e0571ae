/*
 * Keeps a watched list of novels and derives from it the number that isStaleManual accepts. Each
 * update or failure of the watch leads to recount, which stores the number, passes it to
 * LibraryUpdateStatus and then emits changed, so listeners that read the count in response find
 * the new one.
 */
#include "features/library_updates/novels_by_staleness.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "features/library/presentation/screens/library_add_panel.h"
#include "features/novel/chapters/data/novel_update_checker.h"

NovelsByStaleness &NovelsByStaleness::instance()
{
    return AppScope::instance().get<NovelsByStaleness>();
}

std::unique_ptr<NovelsByStaleness> NovelsByStaleness::create(AppScope &)
{
    return std::make_unique<NovelsByStaleness>();
}

NovelsByStaleness::NovelsByStaleness(AppDatabase *db, QObject *parent) : QObject(parent)
{
    AppDatabase &database = db ? *db : DatabaseService::instance().db();
    // SQLite puts NULL first in ascending order: never-checked novels lead.
    m_watch = database.watch<QList<NovelLocal>>({QStringLiteral("novels")}, [](SqlConnection &conn) {
        return conn.selectRows(NovelsTable(),
                               QStringLiteral("SELECT * FROM novels ORDER BY last_checked_at ASC, last_read_at DESC"));
    }, this);
    connect(m_watch.get(), &QueryWatcherBase::updated, this, &NovelsByStaleness::recount);
    connect(m_watch.get(), &QueryWatcherBase::failed, this, &NovelsByStaleness::recount);
}

// Defined here because the header only forward-declares QueryWatcher, and the unique_ptr needs the
// complete type to delete it.
NovelsByStaleness::~NovelsByStaleness() = default;

bool NovelsByStaleness::loaded() const
{
    // A watch that holds a value but also carries an error counts as not loaded, so recount then
    // publishes 0.
    return m_watch->hasValue() && m_watch->error().isEmpty();
}

QString NovelsByStaleness::error() const
{
    return m_watch->error();
}

QList<NovelLocal> NovelsByStaleness::novels() const
{
    return m_watch->value();
}

void NovelsByStaleness::recount()
{
    int stale = 0;
    if (loaded()) {
        // One time is taken for the whole pass, so two novels with equal check times are judged
        // alike.
        const QDateTime now = AppScope::instance().clock().now();
        for (const NovelLocal &novel : m_watch->value())
            stale += isStaleManual(novel, now) ? 1 : 0;
    }
    m_staleCount = stale;
    LibraryUpdateStatus::instance().setStaleCount(stale);
    emit changed();
}
