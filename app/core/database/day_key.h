#pragma once

#include <QDateTime>

// The integer form of a calendar date used by every statistics table: year × 10000 + month × 100 + day.
namespace DayKey {

// The key of the date the date-time carries, taken as it is (a local date-time gives its local date).
inline qint64 of(const QDateTime &moment)
{
    const QDate d = moment.date();
    return qint64(d.year()) * 10000 + d.month() * 100 + d.day();
}

inline qint64 of(const QDate &d)
{
    return qint64(d.year()) * 10000 + d.month() * 100 + d.day();
}

// 00:00 local time of the key's date; months and days out of range roll into the neighbouring ones
// (month 13 is January of the next year, day 0 the last day of the month before).
inline QDate dateOf(qint64 key)
{
    const auto mod100 = [](qint64 v) { return ((v % 100) + 100) % 100; };
    const qint64 year = key / 10000;
    const int month = int(mod100(key / 100));
    const int day = int(mod100(key));
    const QDate first = QDate(int(year), 1, 1).addMonths(month - 1);
    return first.addDays(day - 1);
}

inline QDateTime dateTimeOf(qint64 key)
{
    return QDateTime(dateOf(key), QTime(0, 0), Qt::LocalTime);
}

} // namespace DayKey
