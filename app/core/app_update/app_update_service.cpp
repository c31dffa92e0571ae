/*
 * Decides from two preference entries whether an optional prompt may appear, and opens store pages
 * outside the application. mayShowNow reads the entries, remindLaterNow and skipNow write them,
 * and the coroutines wrap these three calls without awaiting anything.
 */
#include "core/app_update/app_update_service.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include "shared/navigation/navigation_requests.h"

AppUpdateService &AppUpdateService::instance()
{
    return AppScope::instance().get<AppUpdateService>();
}

bool AppUpdateService::mayShowNow(std::chrono::milliseconds interval, const QString &versionKey) const
{
    PreferenceStore &prefs = AppScope::instance().prefs();
    // One entry holds one version and is matched exactly: skipping 2.1.0 does not hold back 2.2.0,
    // and skipping 2.2.0 later replaces it.
    if (prefs.getString(skippedVersionKey()) == versionKey)
        return false;
    const std::optional<qint64> last = prefs.getInt(lastRemindAtKey());
    if (!last)
        return true;
    const qint64 now = AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
    // With an interval of 48 hours (172800000 ms), a reminder 47 hours old still blocks and one
    // exactly 48 hours old no longer does.
    return now - *last >= interval.count();
}

void AppUpdateService::remindLaterNow()
{
    AppScope &scope = AppScope::instance();
    scope.prefs().setInt(lastRemindAtKey(), scope.clock().nowUtc().toMSecsSinceEpoch());
}

void AppUpdateService::skipNow(const QString &versionKey)
{
    PreferenceStore &prefs = AppScope::instance().prefs();
    prefs.setString(skippedVersionKey(), versionKey);
    // Without this, an earlier "later" would also delay the prompt for the next version.
    prefs.remove(lastRemindAtKey());
}

QCoro::Task<bool> AppUpdateService::shouldShowOptional(std::chrono::milliseconds interval, QString versionKey)
{
    co_return mayShowNow(interval, versionKey);
}

QCoro::Task<> AppUpdateService::recordRemindLater()
{
    remindLaterNow();
    co_return;
}

QCoro::Task<> AppUpdateService::skipVersion(QString versionKey)
{
    skipNow(versionKey);
    co_return;
}

void AppUpdateService::openStore(const QString &address)
{
    if (address.isEmpty())
        return;
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return;
    // Rewritten before the check below, which lets only http and https through.
    if (url.scheme() == QLatin1String("macappstore"))
        url.setScheme(QStringLiteral("https"));
    if ((url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) || url.host().isEmpty()) {
        logLine(QStringLiteral("AppUpdate"), QStringLiteral("store address refused: not a web address"));
        return;
    }
    // No browser takes it: the user is told, as for every address the desktop refuses.
    openOutside(url);
}
