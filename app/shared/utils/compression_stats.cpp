/*
 * Counts uploads and their bytes per tag and logs a line for each one. The two record functions
 * are static and reach the instance held by the application scope. They update the tag's totals
 * before formatting, so the session figures in a line include the upload it reports.
 */
#include "shared/utils/compression_stats.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"

#include <cstdlib>

namespace {
// Nothing sent gives "0.0" instead of a division by zero; 4096 raw and 1024 sent give "4.0".
QString ratio(qint64 raw, qint64 sent)
{
    return QString::number(sent == 0 ? 0.0 : double(raw) / double(sent), 'f', 1);
}
} // namespace

CompressionStats &CompressionStats::instance()
{
    return AppScope::instance().get<CompressionStats>();
}

// The reference points into the list, so use it before another tag is appended.
CompressionStats::Totals &CompressionStats::totalsFor(const QString &tag)
{
    for (Totals &t : m_totals) {
        if (t.tag == tag)
            return t;
    }
    m_totals.append(Totals{tag});
    return m_totals.last();
}

QString CompressionStats::formatSize(qint64 n)
{
    // The unit follows the magnitude and the sign stays, since a saving is negative when more was
    // sent than the raw size: -2048 gives "-2.0 KB".
    const qint64 magnitude = std::llabs(n);
    if (magnitude < 1024)
        return QString::number(n) + QStringLiteral(" B");
    if (magnitude > 1048575)
        return QString::number(double(n) / 1048576, 'f', 2) + QStringLiteral(" MB");
    return QString::number(double(n) / 1024, 'f', 1) + QStringLiteral(" KB");
}

void CompressionStats::recordCompressed(const QString &label, qint64 rawBytes, const QString &tag, qint64 sentBytes)
{
    Totals &t = instance().totalsFor(tag);
    t.uploads += 1;
    t.rawBytes += rawBytes;
    t.sentBytes += sentBytes;
    logRaw(QStringLiteral("[gzip] ") + tag + QLatin1Char(' ') + label + QLatin1Char(' ') + formatSize(rawBytes)
           + QStringLiteral(" → ") + formatSize(sentBytes) + QStringLiteral(" (") + ratio(rawBytes, sentBytes)
           + QStringLiteral("×, saved ") + formatSize(rawBytes - sentBytes) + QStringLiteral(") · session: ")
           + QString::number(t.uploads) + QStringLiteral(" uploads, saved ") + formatSize(t.rawBytes - t.sentBytes)
           + QStringLiteral(" (") + ratio(t.rawBytes, t.sentBytes) + QStringLiteral("× overall)"));
}

void CompressionStats::recordRaw(const QString &label, qint64 bytes, const QString &tag, const QString &reason)
{
    Totals &t = instance().totalsFor(tag);
    // Both sums grow alike, so the tag's saving stays put while its overall ratio moves towards 1.
    t.uploads += 1;
    t.rawBytes += bytes;
    t.sentBytes += bytes;
    logRaw(QStringLiteral("[gzip] ") + tag + QLatin1Char(' ') + label + QLatin1Char(' ') + formatSize(bytes)
           + QStringLiteral(" sent raw (") + reason + QLatin1Char(')'));
}
