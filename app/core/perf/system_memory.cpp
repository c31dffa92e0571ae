/*
 * Reads the total memory from the meminfo text; a file that won't open, a missing line or a
 * non-positive number gives none.
 */
#include "core/perf/system_memory.h"

#include <QFile>
#include <QRegularExpression>

std::optional<qint64> systemTotalRamMb(const QString &meminfoPath)
{
    QFile file(meminfoPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // Lines read "MemTotal:       16318412 kB".
    static const QRegularExpression line(QStringLiteral("^MemTotal:\\s*(\\d+)\\s*kB"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(file.read(64 * 1024)));
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 kib = match.captured(1).toLongLong(&ok);
    if (!ok || kib <= 0)
        return std::nullopt;
    // Whole MiB, rounded down: 16318412 kB gives 15935.
    return kib / 1024;
}
