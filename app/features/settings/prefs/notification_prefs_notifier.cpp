/*
 * Keeps the notification settings in step with one database row. At construction a coroutine makes
 * sure the row exists and then watches it; from there on the state changes only when the watcher
 * delivers. Setters never touch the cached row: they write to the database, and the new value
 * comes back through the watcher. Where a scheduled reminder is involved, the write is awaited
 * first and the reminder is planned or cancelled afterwards. The request methods start these tasks
 * for QML and log their failures.
 */
#include "features/settings/prefs/notification_prefs_notifier.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/logging/log.h"
#include "core/notifications/notification_ids.h"
#include "core/notifications/notification_service.h"
#include "core/state/owner_guard.h"
#include "features/settings/prefs/reading_reminder.h"

namespace {
std::function<QCoro::Task<>()> &coinReminder()
{
    // Shared by all notifiers and created on first use. Until setCoinReminder fills it, the
    // function is empty and tests false, which setCoinAvailableEnabled checks before calling it.
    static std::function<QCoro::Task<>()> reschedule;
    return reschedule;
}

// The reminder, awaited when it is the real one.
QCoro::Task<> rescheduleReadingReminder()
{
    ReadingReminderService &service = ReadingReminderService::instance();
    // Only DailyReadingReminder offers a task to wait for. With another implementation this ends
    // right after the call, so its end does not prove that the planning is finished.
    if (auto *daily = dynamic_cast<DailyReadingReminder *>(&service)) {
        auto planning = daily->rescheduleNow();
        co_await planning;
    } else {
        service.reschedule();
    }
}
} // namespace

QString reminderHourText(int hour)
{
    const int h = qBound(0, hour, 23);
    // Hours 0 and 12 both leave remainder 0 and are shown as 12: 0 gives "12:00 AM", 12 gives
    // "12:00 PM", 13 gives "1:00 PM". An hour of 24 is first clamped to 23 and gives "11:00 PM".
    const int twelve = h % 12 == 0 ? 12 : h % 12;
    return QString::number(twelve) + QStringLiteral(":00 ") + (h < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

int NotificationPrefsNotifier::hourOfDay(int hour12, bool pm)
{
    // The remainder turns 12 into 0 before the afternoon's 12 is added, so 12 PM is 0 + 12 = 12
    // and 7 PM is 7 + 12 = 19. Input outside 1 to 12 is clamped first: 0 AM counts as 1 AM.
    return qBound(1, hour12, 12) % 12 + (pm ? 12 : 0);
}

QString NotificationPrefsNotifier::hourText(int hour)
{
    return reminderHourText(hour);
}

NotificationPrefsNotifier::NotificationPrefsNotifier(QObject *parent)
    : NotificationPrefsNotifier(DatabaseService::instance().db(), parent)
{
}

NotificationPrefsNotifier::NotificationPrefsNotifier(AppDatabase &db, QObject *parent) : QObject(parent), m_db(db)
{
    // The other constructor delegates to this one, so the start runs once per object.
    start();
}

// Defined here because the header only forward-declares QueryWatcher, and the unique_ptr needs the
// full type to delete it.
NotificationPrefsNotifier::~NotificationPrefsNotifier() = default;

void NotificationPrefsNotifier::setCoinReminder(std::function<QCoro::Task<>()> reschedule)
{
    coinReminder() = std::move(reschedule);
}

void NotificationPrefsNotifier::start()
{
    [](NotificationPrefsNotifier *self) -> QCoro::Task<> {
        // Taken before the first suspension, since the notifier may be destroyed while the seeding
        // runs.
        const OwnerGuard owner(self);
        try {
            auto seeding = self->seed();
            co_await seeding;
        } catch (const std::exception &e) {
            if (owner) {
                // After a failed seeding no watcher is started: loaded stays false, every switch
                // reads false and the hour reads 20.
                self->m_error = QString::fromUtf8(e.what());
                emit self->changed();
            }
            co_return;
        }
        if (!owner)
            co_return;
        // Watching begins after the seeding, so there is a row to deliver. The connections use
        // self as context and end with it.
        self->m_watcher = self->m_db.watchNotificationPrefs(self);
        auto *watcher = self->m_watcher.get();
        QObject::connect(watcher, &QueryWatcherBase::updated, self, [self, watcher] {
            // Only rows are passed on; a moment without one keeps the last.
            if (!watcher->value())
                return;
            self->m_row = watcher->value();
            // A delivered row ends an earlier error state.
            self->m_error.clear();
            emit self->changed();
        });
        QObject::connect(watcher, &QueryWatcherBase::failed, self, [self](const QString &error) {
            // The last row is kept, so the switches go on showing the values last read, next to
            // the error.
            self->m_error = error;
            emit self->changed();
        });
    }(this);
}

QCoro::Task<> NotificationPrefsNotifier::seed()
{
    // The job carries its own table object and uses no member of this notifier.
    auto seeding = m_db.run([table = m_db.notificationPrefs()](SqlConnection &conn) {
        NotificationPrefsCompanion only;
        only.id = 1;
        // Every other column takes its default; a row written meanwhile stays as it is.
        conn.execute(table.insertOrIgnore(only));
    });
    co_await seeding;
}

QCoro::Task<> NotificationPrefsNotifier::write(NotificationPrefsCompanion companion)
{
    // Forcing the id keeps every write on the single row, whatever the caller filled in.
    companion.id = 1;
    auto writing = m_db.run([table = m_db.notificationPrefs(), companion](SqlConnection &conn) {
        conn.execute(table.upsert(companion));
    });
    co_await writing;
}

QCoro::Task<> NotificationPrefsNotifier::setDownloadsEnabled(bool on)
{
    NotificationPrefsCompanion c;
    c.downloadsEnabled = on;
    // Not a coroutine itself: it hands on the task from write, which has its own copy of c.
    return write(c);
}

QCoro::Task<> NotificationPrefsNotifier::setReadingReminderEnabled(bool on)
{
    NotificationPrefsCompanion c;
    c.readingReminderEnabled = on;
    // The write has to finish first because the reminder service reads the stored row. If it
    // throws, the reminder is left as it was.
    auto writing = write(c);
    co_await writing;
    if (on) {
        auto planning = rescheduleReadingReminder();
        co_await planning;
    } else {
        NotificationService::instance().cancel(NotificationIds::readingReminder);
    }
}

QCoro::Task<> NotificationPrefsNotifier::setReadingReminderHour(int hour)
{
    NotificationPrefsCompanion c;
    // Clamped before storing, so 24 is written as 23 and -1 as 0.
    c.readingReminderHour = qint64(qBound(0, hour, 23));
    auto writing = write(c);
    co_await writing;
    auto planning = rescheduleReadingReminder();
    co_await planning;
}

QCoro::Task<> NotificationPrefsNotifier::setNewChapterEnabled(bool on)
{
    NotificationPrefsCompanion c;
    c.newChapterEnabled = on;
    return write(c);
}

QCoro::Task<> NotificationPrefsNotifier::setCoinAvailableEnabled(bool on)
{
    NotificationPrefsCompanion c;
    c.coinAvailableEnabled = on;
    auto writing = write(c);
    co_await writing;
    if (!on) {
        // Turning off cancels the pending notice at once, with or without a registered function;
        // turning on needs one to plan anything.
        NotificationService::instance().cancel(NotificationIds::coinReminder);
    } else if (coinReminder()) {
        auto planning = coinReminder()();
        co_await planning;
    }
}

QCoro::Task<> NotificationPrefsNotifier::setCommunityRepliesEnabled(bool on)
{
    NotificationPrefsCompanion c;
    c.communityRepliesEnabled = on;
    return write(c);
}

QCoro::Task<> NotificationPrefsNotifier::setAnnouncementsEnabled(bool on)
{
    NotificationPrefsCompanion c;
    c.announcementsEnabled = on;
    return write(c);
}

void NotificationPrefsNotifier::requestSwitch(const QString &field, bool on)
{
    using Setter = QCoro::Task<> (NotificationPrefsNotifier::*)(bool);
    // These names are what QML passes to requestSwitch. A new switch needs an entry here, or its
    // requests do nothing.
    static const QHash<QString, Setter> setters = {
        {QStringLiteral("downloads"), &NotificationPrefsNotifier::setDownloadsEnabled},
        {QStringLiteral("readingReminder"), &NotificationPrefsNotifier::setReadingReminderEnabled},
        {QStringLiteral("newChapter"), &NotificationPrefsNotifier::setNewChapterEnabled},
        {QStringLiteral("coinAvailable"), &NotificationPrefsNotifier::setCoinAvailableEnabled},
        {QStringLiteral("communityReplies"), &NotificationPrefsNotifier::setCommunityRepliesEnabled},
        {QStringLiteral("announcements"), &NotificationPrefsNotifier::setAnnouncementsEnabled},
    };
    // An unknown name yields a null member pointer, and the request is ignored.
    const Setter setter = setters.value(field);
    if (!setter)
        return;
    // The values are parameters, not captures, because the lambda object is gone once this
    // statement ends while the coroutine may still be running. Nothing uses self after the await.
    [](NotificationPrefsNotifier *self, Setter setter, bool on) -> QCoro::Task<> {
        try {
            auto writing = (self->*setter)(on);
            co_await writing;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("NotificationPrefs"), QStringLiteral("write failed: ") + QString::fromUtf8(e.what()));
        }
    }(this, setter, on);
}

void NotificationPrefsNotifier::requestReminderHour(int hour)
{
    // Parameters again, for the same reason; the hour is clamped by the setter.
    [](NotificationPrefsNotifier *self, int hour) -> QCoro::Task<> {
        try {
            auto writing = self->setReadingReminderHour(hour);
            co_await writing;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("NotificationPrefs"), QStringLiteral("write failed: ") + QString::fromUtf8(e.what()));
        }
    }(this, hour);
}
