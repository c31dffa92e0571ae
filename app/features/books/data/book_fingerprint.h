#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <optional>
#include <stdexcept>

// The imported file's identity (size and SHA-256 over all its bytes).
struct FileFingerprint
{
    QString sha;  // 64 lowercase hex digits
    qint64 size = 0;
    bool operator==(const FileFingerprint &) const = default;
};

class FingerprintError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// 16 lowercase hex digits naming the exact text of every section in order (a missing section is nullopt).
// Over "v1;<count>;" then "<utf8 bytes>:<16 hex of the section's SHA-256>;" or "-;" per section.
QString bookTextRev(const QList<std::optional<QString>> &sections);
QString bookTextRev(const QStringList &sections);
// The same in two steps, for a writer that has each section's UTF-8 at hand anyway: one section's part
// ("<utf8 bytes>:<16 hex>;"), then the revision of the parts in section order.
QByteArray bookTextRevPart(QByteArrayView utf8);
QString bookTextRevOfParts(const QList<QByteArray> &parts);

// The revision of stored section files, read in a worker thread (strict UTF-8; a missing file counts as a
// missing section). Throws FingerprintError for an unreadable or malformed file.
QCoro::Task<QString> bookTextRevOfFiles(QStringList paths);
// The texts of stored section files by the same rules (nullopt for a missing file), read in a worker thread.
QCoro::Task<QList<std::optional<QString>>> readSectionFiles(QStringList paths);
QList<std::optional<QString>> readSectionFilesStrict(const QStringList &paths);

// Streams the file through SHA-256 in a worker thread. Throws FingerprintError when it cannot be read.
QCoro::Task<FileFingerprint> fileFingerprint(QString path);
// `cancelled` is asked between chunks of the file (ImportCancelledError): a large file takes seconds.
FileFingerprint fileFingerprintSync(const QString &path, const std::function<bool()> &cancelled = {});
