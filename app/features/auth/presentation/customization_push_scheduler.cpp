#include "features/auth/presentation/customization_push_scheduler.h"

#include "core/database/app_database.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/library_sync.h"

CustomizationPushScheduler::CustomizationPushScheduler(AppDatabase &db, std::function<LibrarySyncService &()> sync)
    : m_sync(std::move(sync))
{
    connect(&db, &AppDatabase::tablesChanged, this, &CustomizationPushScheduler::onTablesChanged);
}

CustomizationPushScheduler::~CustomizationPushScheduler() = default;

const QSet<QString> &CustomizationPushScheduler::watchedTables()
{
    static const QSet<QString> tables{QStringLiteral("library_categories"), QStringLiteral("novel_categories"),
                                      QStringLiteral("book_categories"),    QStringLiteral("novels"),
                                      QStringLiteral("user_books"),         QStringLiteral("ai_chapter_artifacts"),
                                      QStringLiteral("ai_meta_sync")};
    return tables;
}

void CustomizationPushScheduler::onTablesChanged(const QSet<QString> &tables)
{
    if (tables.intersects(watchedTables()))
        schedule();
}

void CustomizationPushScheduler::schedule()
{
    if (!AccountStateSource::instance().current().signedIn())
        return;
    const quint64 generation = ++m_generation;
    [](CustomizationPushScheduler *scheduler, quint64 generation) -> QCoro::Task<> {
        const OwnerGuard self(scheduler);
        auto waiting = AppScope::instance().clock().delay(kQuiet, scheduler);
        co_await waiting;
        // A later change restarted the wait.
        if (!self || generation != scheduler->m_generation)
            co_return;
        try {
            auto pushing = scheduler->m_sync().pushCustomizations();
            co_await pushing;
        } catch (...) {
            logLine(QStringLiteral("CustomizationPush"), QStringLiteral("push failed: ") + describeException(std::current_exception()));
        }
    }(this, generation);
}
