#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

struct UserBookLocal;
struct BookSectionLocal;

// ---- The per-book archive (".ondrelbook") ----

enum class BookArchiveErrorKind { alreadyHere, corrupt, incomplete, diskFull, io };
QString bookArchiveErrorKindName(BookArchiveErrorKind kind);

class BookArchiveException : public std::exception
{
public:
    BookArchiveException(BookArchiveErrorKind kind, QString message);
    BookArchiveErrorKind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // "BookArchiveException(corrupt: another book)".
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    BookArchiveErrorKind m_kind;
    QString m_message;
    std::string m_what;
};

struct BookArchiveSection
{
    qint64 idx = 0;
    QString title;
    QString contentPath;
    bool operator==(const BookArchiveSection &) const = default;
};

// The facts of one book that travel with its files: "data/cloud_book.json".
struct BookArchiveManifest
{
    static constexpr int kVersion = 1;
    QString bookKey;
    QString title;
    std::optional<QString> author;
    QString format;
    qint64 sectionCount = 0;
    std::optional<QString> coverPath;
    QString origin = QStringLiteral("file");
    std::optional<QString> sourceUrl;
    QDateTime createdAt; // UTC
    std::optional<qint64> fileSize;
    std::optional<QString> contentSha;
    std::optional<QString> textRev;
    QList<BookArchiveSection> sections;

    // From the row and its sections (ordered by index). A section with a stored text points at the archive's
    // own copy of it; the cover is the row's local cover below the books root, a web cover none.
    static BookArchiveManifest of(const UserBookLocal &row, const QList<BookSectionLocal> &sections);
    // Compact JSON with the keys in the archive's order.
    QByteArray toJsonText() const;
    // Throws BookArchiveException(corrupt) for a version above 1, missing or wrongly typed fields, an unsafe key.
    static BookArchiveManifest fromJson(const QJsonObject &json);
    bool operator==(const BookArchiveManifest &) const = default;
};

// A book that may get a cloud copy: imported here, not from a free catalogue, not audio, with a text revision.
bool isBookCloudEligible(const UserBookLocal &row);
// The part after the last "/books/", or the whole path without one.
QString relativeBookPath(const QString &path);
// Of a book's listed files (relative to the books root), the ones its archive holds: no audio media,
// "audio.json", user-chosen covers or ".tmp" files.
QStringList bookArchiveFiles(const QString &bookKey, const QStringList &listed);
// "<dirName(key)>/sections/<idx>.txt".
QString archiveSectionPath(const QString &bookKey, qint64 idx);
// One path segment: non-empty, not "." or "..", no "/" or "\".
bool isSafeArchiveSegment(const QString &segment);
// A relative path of safe segments, not absolute, without "\".
bool isSafeArchiveRelative(const QString &path);

// ---- The book cloud service ----

enum class BookCloudErrorKind {
    bookTooLarge, quotaExceeded, rateLimited, disabled, busy, uploadMissing, notFound, unauthorized,
    storageRejected, network, cancelled, unknown
};
QString bookCloudErrorKindName(BookCloudErrorKind kind);

class BookCloudException : public std::exception
{
public:
    BookCloudException(BookCloudErrorKind kind, QString message);
    BookCloudErrorKind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // "BookCloudException(quotaExceeded: HTTP 413 quota_exceeded)".
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    BookCloudErrorKind m_kind;
    QString m_message;
    std::string m_what;
};

// The kind and message of a failed API answer: `status` 0 for no answer, `detailCode` the answer's
// "detail"."code" when it has one.
BookCloudException bookCloudApiError(int status, const std::optional<QString> &detailCode);

struct BookCloudFile
{
    QString bookKey;
    QString contentSha;
    QString textRev;
    qint64 bytes = 0;
    QString status = QStringLiteral("pending");

    bool isReady() const { return status == QLatin1String("ready"); }
    static BookCloudFile fromJson(const QJsonObject &json);
    bool operator==(const BookCloudFile &) const = default;
};

struct BookCloudListing
{
    bool enabled = true;
    qint64 usedBytes = 0;
    qint64 quotaBytes = 0;    // 0 or less: no quota
    qint64 maxBookBytes = 0;  // 0 or less: no per-book limit
    std::optional<QDateTime> retainUntil;
    QList<BookCloudFile> files;

    QSet<QString> readyKeys() const;
    static BookCloudListing fromJson(const QJsonObject &json);
};

// A "[BookCloud]" log line.
void logBookCloud(const QString &message);

// ---- Runs ----

struct BookCloudUploadProgress
{
    bool active = false;
    int done = 0;
    int total = 0;
    bool operator==(const BookCloudUploadProgress &) const = default;
};

enum class BookCloudRunOutcome { finished, notAllowed, waitingForWifi, disabled, stopped };
QString bookCloudRunOutcomeName(BookCloudRunOutcome outcome);

struct BookCloudRunResult
{
    BookCloudRunOutcome outcome = BookCloudRunOutcome::finished;
    int uploaded = 0;
    std::optional<BookCloudErrorKind> error;
    bool operator==(const BookCloudRunResult &) const = default;
};

enum class BookCloudDownloadOutcome { finished, notAllowed, waitingForNetwork, stopped };
