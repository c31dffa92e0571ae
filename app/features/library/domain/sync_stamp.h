#pragma once

#include <QDateTime>
#include <optional>

// The stamp of a local change of a synced column: now (UTC, whole seconds), or one second after the previous
// stamp when that is later (keeping its fraction), so two changes within one second still order.
QDateTime nextSyncStamp(const std::optional<QDateTime> &previous, const QDateTime &nowUtc);
// The same with the application clock's time.
QDateTime nextSyncStamp(const std::optional<QDateTime> &previous);
