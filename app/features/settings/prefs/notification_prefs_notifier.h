#pragma once

#include "core/database/tables/generated/notification_prefs_table.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
template <class T>
class QueryWatcher;

// The user's notification switches and reminder hour: row 1 of `notification_prefs`, seeded with the column
// defaults (all on, hour 20) when missing. The state is the watched row; setters write one column and wait for
// the write, then move or cancel the two scheduled reminders. The services that raise notices read the row
// themselves, so nobody else is told.
class NotificationPrefsNotifier : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool downloadsEnabled READ downloadsEnabled NOTIFY changed)
    Q_PROPERTY(bool readingReminderEnabled READ readingReminderEnabled NOTIFY changed)
    Q_PROPERTY(int readingReminderHour READ readingReminderHour NOTIFY changed)
    Q_PROPERTY(bool newChapterEnabled READ newChapterEnabled NOTIFY changed)
    Q_PROPERTY(bool coinAvailableEnabled READ coinAvailableEnabled NOTIFY changed)
    Q_PROPERTY(bool communityRepliesEnabled READ communityRepliesEnabled NOTIFY changed)
    Q_PROPERTY(bool announcementsEnabled READ announcementsEnabled NOTIFY changed)
public:
    explicit NotificationPrefsNotifier(QObject *parent = nullptr);
    // Tests give their own database.
    explicit NotificationPrefsNotifier(AppDatabase &db, QObject *parent = nullptr);
    ~NotificationPrefsNotifier() override;

    bool loaded() const { return m_row.has_value(); }
    QString error() const { return m_error; }
    std::optional<NotificationPrefsLocal> row() const { return m_row; }
    bool downloadsEnabled() const { return m_row && m_row->downloadsEnabled; }
    bool readingReminderEnabled() const { return m_row && m_row->readingReminderEnabled; }
    int readingReminderHour() const { return m_row ? int(m_row->readingReminderHour) : 20; }
    bool newChapterEnabled() const { return m_row && m_row->newChapterEnabled; }
    bool coinAvailableEnabled() const { return m_row && m_row->coinAvailableEnabled; }
    bool communityRepliesEnabled() const { return m_row && m_row->communityRepliesEnabled; }
    bool announcementsEnabled() const { return m_row && m_row->announcementsEnabled; }

    QCoro::Task<> setDownloadsEnabled(bool on);
    QCoro::Task<> setReadingReminderEnabled(bool on);
    // Clamped to 0..23; the reminder is planned again in every case (it cancels itself while off).
    QCoro::Task<> setReadingReminderHour(int hour);
    QCoro::Task<> setNewChapterEnabled(bool on);
    QCoro::Task<> setCoinAvailableEnabled(bool on);
    QCoro::Task<> setCommunityRepliesEnabled(bool on);
    QCoro::Task<> setAnnouncementsEnabled(bool on);

    // The screen's switches: started, not awaited; a failure is logged and the switch keeps the stored value.
    Q_INVOKABLE void requestSwitch(const QString &field, bool on);
    Q_INVOKABLE void requestReminderHour(int hour);
    // The time picker's answer as an hour of the day: 12 AM is 0, 7 PM is 19; its minutes are dropped.
    Q_INVOKABLE static int hourOfDay(int hour12, bool pm);
    Q_INVOKABLE static QString hourText(int hour);

    // The daily-coins reminder is the wallet's; until the wallet area fills this, turning it on plans nothing.
    static void setCoinReminder(std::function<QCoro::Task<>()> reschedule);

signals:
    void changed();

private:
    void start();
    QCoro::Task<> seed();
    QCoro::Task<> write(NotificationPrefsCompanion companion);
    AppDatabase &m_db;
    std::unique_ptr<QueryWatcher<std::optional<NotificationPrefsLocal>>> m_watcher;
    std::optional<NotificationPrefsLocal> m_row;
    QString m_error;
};

// The hour of the reminder-time row: "8:00 PM" for 20, "12:00 AM" for 0; not localised.
QString reminderHourText(int hour);
