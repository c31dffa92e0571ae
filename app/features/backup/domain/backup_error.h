#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

// What went wrong in a backup job. Every failure of the archive code, the export and the restore is a
// BackupException of one of these kinds; the screens turn a kind into a message.
enum class BackupErrorKind { io, diskFull, cancelled, notAnArchive, missingManifest, malformedManifest, formatTooNew, checksumMismatch };

// The bare name ("diskFull").
QString backupErrorKindName(BackupErrorKind kind);
// "BackupErrorKind.diskFull".
QString backupErrorKindText(BackupErrorKind kind);

class BackupException : public std::exception
{
public:
    explicit BackupException(BackupErrorKind kind, std::optional<QString> detail = std::nullopt);
    BackupErrorKind kind() const { return m_kind; }
    const std::optional<QString> &detail() const { return m_detail; }
    // "BackupException(diskFull: detail)", or "BackupException(diskFull)" without a detail.
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    BackupErrorKind m_kind;
    std::optional<QString> m_detail;
    std::string m_what;
};

// A failure of the operating system while reading or writing a file: the error number (0 when none) and a
// message. The writer and the reader turn it into a BackupException (28, no space left, is diskFull).
struct FileSystemFailure
{
    int code = 0;
    QString message;
};

// The last system error (errno and its message, after `what` and ": " when given).
FileSystemFailure lastSystemFailure(const QString &what = {});

// The kind and detail a file-system failure becomes: diskFull for code 28 (ENOSPC), io otherwise; the detail is
// `context`, ": " and the message.
BackupException mapFileSystemFailure(const FileSystemFailure &failure, const QString &context);
