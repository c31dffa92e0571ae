#pragma once

#include <QList>
#include <QString>

// Process-wide upload totals per tag ("parse-body", "search/parse"), in order of first use, each upload
// logged as one "[gzip] ..." line.
class CompressionStats
{
public:
    struct Totals {
        QString tag;
        qint64 uploads = 0;
        qint64 rawBytes = 0;
        qint64 sentBytes = 0;
    };

    static CompressionStats &instance();

    // A compressed upload: counts it and logs sizes, ratio, saving and the tag's session totals.
    static void recordCompressed(const QString &label, qint64 rawBytes, const QString &tag, qint64 sentBytes);
    // An upload sent uncompressed (sent = raw), with the reason ("below 4 KB threshold", "gzip was no smaller").
    static void recordRaw(const QString &label, qint64 bytes, const QString &tag, const QString &reason);

    QList<Totals> totals() const { return m_totals; }

    // "512 B", "1.5 KB", "2.00 MB".
    static QString formatSize(qint64 bytes);

private:
    Totals &totalsFor(const QString &tag);
    QList<Totals> m_totals;
};
