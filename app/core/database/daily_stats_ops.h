#pragma once

#include "core/database/query_watcher.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

class AppDatabase;
class QObject;
struct DailyStatLocal;

// The shared writes and the watch of this device's daily reading statistics. Each write is one transaction
// that adds to the rows (never overwrites them), so overlapping writes lose nothing.

// Reading time of one piece, filed under the local day and hour of `at`: adds `seconds` to that hour's row and
// `seconds` and `listenSeconds` (clamped to 0..seconds) to this device's row of the day and novel, marked for
// the next push. Seconds of 0 or fewer write nothing.
QCoro::Task<> bumpDailySeconds(AppDatabase &db, QString novelKey, qint64 seconds, qint64 listenSeconds, QDateTime at);
// A finished chapter of today (the application clock): one chapter and its words; the hourly table is untouched.
QCoro::Task<> bumpDailyChapters(AppDatabase &db, QString novelKey, qint64 words);
// The same at a given moment.
QCoro::Task<> bumpDailyChapters(AppDatabase &db, QString novelKey, qint64 words, QDateTime at);
// Rows of every device with a day key from `from` to `to` (both included), by day key.
std::unique_ptr<QueryWatcher<QList<DailyStatLocal>>> watchDailyStats(AppDatabase &db, qint64 from, qint64 to,
                                                                     QObject *parent = nullptr);
