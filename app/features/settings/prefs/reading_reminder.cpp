/*
 * Plans the daily reading reminder from stored preferences and reading history. One database job
 * collects the inputs, a pure function turns them into a firing time, and the notification service
 * is then told to schedule or to cancel. The fire-and-forget entry wraps the awaited one, adding
 * error logging and a hold on window closing.
 */
#include "features/settings/prefs/reading_reminder.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/notification_prefs_table.h"
#include "core/database/tables/generated/reading_progress_table.h"
#include "core/logging/log.h"
#include "core/notifications/notification_copy.h"
#include "core/notifications/notification_ids.h"
#include "core/notifications/notification_payload.h"
#include "core/notifications/notification_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/close_work.h"

namespace {
// Used when there is no preferences row; a stored hour takes precedence.
constexpr int kDefaultHour = 20;
}

// With hour 20 and a last read on Monday at 21:00, a call on Monday at 22:00 gives Tuesday 20:00.
// The same call on Tuesday at 20:30 is still within 24 hours, but Tuesday 20:00 has passed, so it
// gives Wednesday 20:00.
QDateTime readingReminderTime(const QDateTime &now, const std::optional<QDateTime> &lastReadAt, int hour)
{
    // Clamping keeps the QTime valid: 25 becomes 23 and -1 becomes 0.
    const QTime at(qBound(0, hour, 23), 0);
    QDate day = now.date();
    // Converted to local time before the date is taken, because a UTC value near midnight can lie
    // on a different calendar day.
    if (lastReadAt && lastReadAt->secsTo(now) < 24 * 3600)
        day = lastReadAt->toLocalTime().addSecs(24 * 3600).date();
    QDateTime when(day, at);
    if (when < now)
        when = when.addSecs(24 * 3600);
    return when;
}

// The shared database is looked up at the time of use, so constructing the reminder does not touch
// it.
AppDatabase &DailyReadingReminder::db() const
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

// The lambda captures nothing and takes the reminder as a parameter, which is kept in the
// coroutine's frame; captures would live in the temporary lambda, which is gone after this
// statement.
void DailyReadingReminder::reschedule()
{
    // The last reading moves the plan; started as the reader closes with the window, the close waits for it.
    CloseWork::hold(QStringLiteral("reading reminder"), [](DailyReadingReminder *self) -> QCoro::Task<> {
        try {
            auto planning = self->rescheduleNow();
            co_await planning;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ReadingReminder"), QStringLiteral("reschedule failed: ") + QString::fromUtf8(e.what()));
        }
    }(this));
}

QCoro::Task<> DailyReadingReminder::rescheduleNow()
{
    struct Inputs {
        std::optional<NotificationPrefsLocal> prefs;
        std::optional<QDateTime> lastReadAt;
        std::optional<QString> lastTitle;
    };
    AppDatabase &database = db();
    auto reading = database.run([prefsTable = database.notificationPrefs(),
                                 progressTable = database.readingProgress()](SqlConnection &conn) {
        Inputs in;
        const auto prefs = conn.selectRows(prefsTable, QStringLiteral("SELECT * FROM \"notification_prefs\" WHERE \"id\" = 1"));
        if (!prefs.isEmpty())
            in.prefs = prefs.first();
        // Switched off leads to a cancel, which needs neither the last reading nor a title, so
        // those queries are skipped.
        if (in.prefs && !in.prefs->readingReminderEnabled)
            return in;
        const auto progress = conn.selectRows(
            progressTable, QStringLiteral("SELECT * FROM \"reading_progress\" ORDER BY \"updated_at\" DESC LIMIT 1"));
        if (!progress.isEmpty())
            in.lastReadAt = progress.first().updatedAt;
        const QList<SqlRow> novels =
            conn.select(QStringLiteral("SELECT title FROM novels ORDER BY last_read_at DESC LIMIT 1"));
        if (!novels.isEmpty()) {
            // A title that is not text, such as NULL, leaves lastTitle unset.
            if (const auto *title = std::get_if<QString>(&novels.first().values().at(0)))
                in.lastTitle = *title;
        }
        return in;
    });
    const Inputs in = co_await reading;
    NotificationService &notices = NotificationService::instance();
    // A missing row counts as on.
    if (in.prefs && !in.prefs->readingReminderEnabled) {
        notices.cancel(NotificationIds::readingReminder);
        co_return;
    }
    const int hour = in.prefs ? int(in.prefs->readingReminderHour) : kDefaultHour;
    const QDateTime when = readingReminderTime(AppScope::instance().clock().now(), in.lastReadAt, hour);
    notices.schedule(NotificationCopy::readingReminderTitle(), NotificationCopy::readingReminderBody(in.lastTitle),
                     NotificationChannel::ReadingReminder, NotificationIds::readingReminder,
                     NotificationPayload::plain(NotificationRoute::Library), when, true);
}

void DailyReadingReminder::install()
{
    AppScope::instance().set<ReadingReminderService>(std::make_unique<DailyReadingReminder>());
}
