#pragma once

#include <QString>
#include <optional>

// The machine's total memory in MiB as the system reports it ("MemTotal" of /proc/meminfo), or none when it
// cannot be read. `meminfoPath` is for tests.
std::optional<qint64> systemTotalRamMb(const QString &meminfoPath = QStringLiteral("/proc/meminfo"));
