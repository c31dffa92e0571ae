#include "features/novel/chapters/data/novel_update_checker.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_value.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "shared/utils/novel_utils.h"

UpdateCheckMode updateCheckModeOf(const NovelLocal &novel)
{
    if (novel.novelKey.startsWith(QLatin1String("local:")))
        return UpdateCheckMode::local;
    // Finished the way the rest of the program means it (the status chip, the catch-up, the notices): a source
    // that writes "Completed" is still ongoing here.
    if (NovelDisplay::isFinished(novel))
        return UpdateCheckMode::completed;
    if (novel.isByoHtml)
        return UpdateCheckMode::manual;
    return UpdateCheckMode::automatic;
}

bool isStaleManual(const NovelLocal &novel, std::optional<QDateTime> now, qint64 thresholdSecs)
{
    if (updateCheckModeOf(novel) != UpdateCheckMode::manual)
        return false;
    if (!novel.lastCheckedAt || !novel.lastCheckedAt->isValid())
        return true;
    const QDateTime at = now ? *now : AppScope::instance().clock().nowUtc();
    // Milliseconds, so that a novel checked exactly the threshold ago is not stale yet and a moment later is.
    return novel.lastCheckedAt->msecsTo(at) > thresholdSecs * 1000;
}

NovelUpdateChecker &NovelUpdateChecker::instance()
{
    return AppScope::instance().get<NovelUpdateChecker>();
}

std::unique_ptr<NovelUpdateChecker> NovelUpdateChecker::create(AppScope &)
{
    return std::make_unique<NovelUpdateChecker>();
}

QCoro::Task<> NovelUpdateChecker::backfillIsByoHtml(QString novelKey)
{
    try {
        auto write = DatabaseService::instance().db().execute(
            QStringLiteral("UPDATE novels SET is_byo_html = 1 WHERE novel_key = ? AND is_byo_html = 0"), {sqlText(novelKey)});
        co_await write;
        logLine(QStringLiteral("NovelUpdateChecker"), QStringLiteral("backfilled isByoHtml=true for ") + novelKey);
    } catch (...) {
        logLine(QStringLiteral("NovelUpdateChecker"),
                QStringLiteral("backfill isByoHtml failed: ") + describeException(std::current_exception()));
    }
}
