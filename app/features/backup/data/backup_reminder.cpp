/*
 * Decides at program start whether to remind the user to back up, and shows the notice. The state
 * lies in preferences: a switch and two times kept as ISO text, the last backup and the last
 * notice. checkOnLaunch hands them to shouldNudge, which only compares times, and asks the
 * database for its count once that says yes. Switching on writes the notice time too, so the wait
 * has a start even where no backup was ever made.
 */
#include "features/backup/data/backup_reminder.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/logging/log.h"
#include "core/notifications/notification_ids.h"
#include "core/notifications/notification_payload.h"
#include "core/notifications/notification_service.h"
#include "l10n/gen/keys/backup.h"

namespace {

const QString kEnabled = QStringLiteral("backup_reminder_enabled");
const QString kLastNudge = QStringLiteral("backup_reminder_last_nudge_at");
const QString kLastBackup = QStringLiteral("backup_last_at");
constexpr qint64 kWaitSeconds = 30 * 24 * 3600;
constexpr qint64 kMinNovels = 5;

// Text that fits neither form counts as no time at all, just like a value never written.
std::optional<QDateTime> parsed(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(*text, Qt::ISODate);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

} // namespace

bool BackupReminderService::isEnabled(PreferenceStore &prefs)
{
    return prefs.getBool(kEnabled).value_or(false);
}

void BackupReminderService::setEnabled(PreferenceStore &prefs, bool on, const QDateTime &now)
{
    prefs.setBool(kEnabled, on);
    if (on)
        prefs.setString(kLastNudge, now.toString(Qt::ISODateWithMs));
    else
        NotificationService::instance().cancel(NotificationIds::backupReminder);
}

bool BackupReminderService::shouldNudge(bool enabled, const std::optional<QDateTime> &lastBackup,
                                        const std::optional<QDateTime> &lastNudge, const QDateTime &now)
{
    if (!enabled)
        return false;
    // A backup outranks a notice as the start of the wait. With a backup 40 days old and a notice
    // 10 days old, the first test passes (40 days) and the last return still says no (10 days).
    const std::optional<QDateTime> reference = lastBackup ? lastBackup : lastNudge;
    if (!reference)
        return false;
    // A time in the future gives negative seconds and so waits as well.
    if (reference->secsTo(now) < kWaitSeconds)
        return false;
    return !lastNudge || lastNudge->secsTo(now) >= kWaitSeconds;
}

QCoro::Task<> BackupReminderService::checkOnLaunch(AppDatabase &db, PreferenceStore &prefs, QDateTime now)
{
    try {
        if (!shouldNudge(isEnabled(prefs), parsed(prefs.getString(kLastBackup)), parsed(prefs.getString(kLastNudge)), now))
            co_return;
        auto count = db.select(QStringLiteral("SELECT COUNT(DISTINCT novel_key) AS n FROM chapters WHERE is_downloaded = 1"));
        const QList<SqlRow> rows = co_await count;
        const SqlValue n = rows.isEmpty() ? SqlValue{} : rows.first().value(u"n");
        if (!std::get_if<qint64>(&n) || std::get<qint64>(n) < kMinNovels)
            co_return;
        // Remembered as shown only once the desktop took it: a notice that could not be shown is tried again on
        // the next start.
        auto showing = NotificationService::instance().showAndWait(
            L10n::backupReminderTitle(), L10n::backupReminderBody(), NotificationChannel::ReadingReminder,
            NotificationIds::backupReminder, NotificationPayload::plain(NotificationRoute::Backup));
        co_await showing;
        prefs.setString(kLastNudge, now.toString(Qt::ISODateWithMs));
    } catch (const std::exception &error) {
        logLine(QStringLiteral("BackupReminder"), QStringLiteral("skipped: ") + QString::fromUtf8(error.what()));
    }
}
