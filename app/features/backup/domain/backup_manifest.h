#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The archive's format: what this build writes and the newest it reads.
inline constexpr int kBackupFormatVersion = 1;
// The database schema version the writer records (informational).
inline constexpr int kBackupDbSchemaVersion = 139;

// Entry names of an archive, in one place.
namespace BackupEntry {
inline const QString manifest = QStringLiteral("manifest.json");
inline const QString readerPrefs = QStringLiteral("data/reader_prefs.json");
// "books/" + the path below the books directory.
QString bookFile(const QString &relativePath);
// "chapters/<novel key as stored>/<index>.txt" and ".../meta.json".
QString chapterText(const QString &novelKey, qint64 index);
QString chapterMeta(const QString &novelKey);
} // namespace BackupEntry

// Entry name → lower-case hex SHA-256, in writing order.
using BackupChecksums = QList<QPair<QString, QString>>;

struct BackupCounts
{
    qint64 novels = 0;
    qint64 chapters = 0;
    qint64 downloadedChapters = 0;
    qint64 bookmarks = 0;
    qint64 highlights = 0;
    qint64 chapterNotes = 0;
    qint64 savedWords = 0;
    qint64 categories = 0;
    qint64 books = 0;
    qint64 bookFiles = 0;

    // {"novels": …, …} in the order above.
    QByteArray toJsonText() const;
    // The member names of that text, in its order (for writers that nest the counts in a larger document).
    static const QStringList &jsonKeyOrder();
    QJsonObject toJson() const;
    // Absent or non-integer counts read as 0.
    static BackupCounts fromJson(const QJsonObject &json);
    bool operator==(const BackupCounts &) const = default;
};

// A book that the export's size cap kept out of the archive.
struct SkippedBook
{
    QString bookKey;
    QString title;
    qint64 bytes = 0;

    QByteArray toJsonText() const;
    // "bookKey" and "title" absent or null give "", "bytes" other than an integer 0; a wrong type throws.
    static SkippedBook fromJson(const QJsonObject &json);
    bool operator==(const SkippedBook &) const = default;
};

struct BackupManifest
{
    int formatVersion = kBackupFormatVersion;
    QString appVersion;
    int dbSchemaVersion = kBackupDbSchemaVersion;
    QDateTime createdAt;
    QString deviceLabel;
    std::optional<QString> crossDeviceId;
    bool includesChapterContent = true;
    bool includesAllNovels = true;
    bool includesAllBooks = true;
    QList<SkippedBook> skippedBooks;
    BackupCounts counts;
    qint64 totalBytes = 0;
    BackupChecksums checksums;

    // The compact manifest text with its keys in the archive's order ("createdAt" in UTC, "crossDeviceId" left
    // out when none, "skippedBooks" when empty).
    QByteArray toJsonText() const;
    // Reads a decoded manifest. `raw` is the manifest's text: JSON numbers lose the difference between 1 and
    // 1.0, so "formatVersion" is checked on its written form. Throws BackupException (malformedManifest,
    // formatTooNew) for the required keys, checked in that order; a value of the wrong JSON type elsewhere
    // throws std::runtime_error naming the key (the reader refuses the archive with it).
    static BackupManifest fromJson(const QJsonObject &json, const QByteArray &raw = {});
    // The digest recorded for an entry, or nothing.
    std::optional<QString> checksumOf(const QString &entryName) const;
};

// "Velmora-backup-YYYY-MM-DD.ondrelbak" for the calendar date of `at` in its own time zone.
QString backupFileName(const QDateTime &at);

// ISO-8601 text in UTC with milliseconds and "Z", as the rows and the manifest write times.
QString backupTimeText(const QDateTime &at);
// ISO-8601 text (with or without zone and fraction, up to microseconds) as local time; invalid when unparseable.
QDateTime parseBackupTime(const QString &text);
// One JSON value as compact text (strings written as UTF-8, not escaped).
QByteArray jsonValueText(const QJsonValue &value);
