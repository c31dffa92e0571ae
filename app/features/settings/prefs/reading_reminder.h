#pragma once

#include "features/settings/seams/reading_habits.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <optional>

class AppDatabase;

// When the daily reading reminder fires, all in local time: a reader who read within the last 24 hours is
// reminded on the date of (last read + 24 h) at `hour`; anybody else today at `hour`; a time already past moves
// on by 24 hours.
QDateTime readingReminderTime(const QDateTime &now, const std::optional<QDateTime> &lastReadAt, int hour);

// The daily local reading reminder (id 800000001). Reads the notification preferences and the reading history
// afresh on every call, then schedules or cancels through the notification service; the service replaces a
// notice of the same id, so there is never more than one.
class DailyReadingReminder : public ReadingReminderService
{
public:
    explicit DailyReadingReminder(AppDatabase *db = nullptr) : m_db(db) {}
    // Started and not awaited by the reader and the start-up; database errors are logged.
    void reschedule() override;
    // The same, awaited; database errors reach the caller.
    QCoro::Task<> rescheduleNow();

    // Replaces the scope's inert reminder with this one.
    static void install();

private:
    AppDatabase &db() const;
    AppDatabase *m_db;
};
