/*
 * Turns operating system errors into the backup's own exceptions. lastSystemFailure captures
 * errno, mapFileSystemFailure gives that failure a kind and a context, and the exception builds
 * its text from the kind's bare name.
 */
#include "features/backup/domain/backup_error.h"

#include <cerrno>
#include <cstring>

QString backupErrorKindName(BackupErrorKind kind)
{
    switch (kind) {
    case BackupErrorKind::io: return QStringLiteral("io");
    case BackupErrorKind::diskFull: return QStringLiteral("diskFull");
    case BackupErrorKind::cancelled: return QStringLiteral("cancelled");
    case BackupErrorKind::notAnArchive: return QStringLiteral("notAnArchive");
    case BackupErrorKind::missingManifest: return QStringLiteral("missingManifest");
    case BackupErrorKind::malformedManifest: return QStringLiteral("malformedManifest");
    case BackupErrorKind::formatTooNew: return QStringLiteral("formatTooNew");
    case BackupErrorKind::checksumMismatch: return QStringLiteral("checksumMismatch");
    }
    // The switch has no default, so a value outside the enumerators ends up here and reads as io.
    return QStringLiteral("io");
}

QString backupErrorKindText(BackupErrorKind kind)
{
    return QStringLiteral("BackupErrorKind.") + backupErrorKindName(kind);
}

// m_what is filled by toString(), which reads m_kind and m_detail, so both must stay declared
// before it in the class; what() then only hands out the stored text.
BackupException::BackupException(BackupErrorKind kind, std::optional<QString> detail)
    : m_kind(kind), m_detail(std::move(detail)), m_what(toString().toStdString())
{
}

QString BackupException::toString() const
{
    QString text = QStringLiteral("BackupException(") + backupErrorKindName(m_kind);
    if (m_detail)
        text += QStringLiteral(": ") + *m_detail;
    return text + QLatin1Char(')');
}

BackupException mapFileSystemFailure(const FileSystemFailure &failure, const QString &context)
{
    const BackupErrorKind kind = failure.code == ENOSPC ? BackupErrorKind::diskFull : BackupErrorKind::io;
    return BackupException(kind, context + QStringLiteral(": ") + failure.message);
}

FileSystemFailure lastSystemFailure(const QString &what)
{
    // errno is copied first, since the string calls below may overwrite it.
    const int code = errno;
    QString message = QString::fromLocal8Bit(std::strerror(code));
    if (!what.isEmpty())
        message = what + QStringLiteral(": ") + message;
    return FileSystemFailure{code, message};
}
