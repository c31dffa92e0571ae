#pragma once

#include <QDateTime>
#include <qcoro/qcorotask.h>

// The user's reading speed: words over seconds of the daily statistics of the last 30 days (every device and
// novel), through `resolveWpm` (220 while too little was read). Any database failure also reads as 220.
namespace ReaderWpm {

// The local calendar date of a moment as year × 10000 + month × 100 + day.
qint64 dayKeyOf(const QDateTime &moment);
QCoro::Task<int> load(QDateTime now);

} // namespace ReaderWpm
