#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

struct UserBookLocal;

// A service JSON object that cannot become a book record: a value of the wrong kind (a number where text is
// expected) is a TypeError, a date text that is not ISO-8601 a FormatError. The whole parse fails.
class BookJsonError : public std::runtime_error
{
public:
    enum Kind { TypeError, FormatError };
    BookJsonError(Kind kind, const QString &message) : std::runtime_error(message.toStdString()), kind(kind) {}
    Kind kind;
};

// One book of the user's library, imported on this device ("local") or by the service ("server").
// An immutable value: equality, hash and text form cover every field.
struct Book
{
    QString bookKey;
    QString title;
    std::optional<QString> author;
    QString format;
    int sectionCount = 0;
    std::optional<QString> coverUrl;         // a cover file's path or a remote address
    std::optional<QString> customCoverPath;  // relative to the books directory
    std::optional<QString> customTitle;
    std::optional<QString> customAuthor;
    std::optional<QString> customSynopsis;
    std::optional<QStringList> customTags;
    QString source;
    QDateTime createdAt;
    std::optional<QDateTime> lastReadAt;
    std::optional<QString> readingStatus;  // a reading-status id
    std::optional<QDateTime> readingStatusAt;

    // From the service's JSON: each field takes the first of its keys that is present and not null. Throws
    // BookJsonError.
    static Book fromJson(const QJsonObject &json);
    // The row's columns of the same names, one to one.
    static Book fromRow(const UserBookLocal &row);

    // The custom title trimmed when that is not empty, else the imported title exactly as stored.
    QString displayTitle() const;
    // The custom author trimmed when not empty, else the imported author trimmed, else "".
    QString displayAuthor() const;
    QString displaySynopsis() const;
    QStringList displayTags() const { return customTags.value_or(QStringList()); }
    bool isComic() const;

    QString toString() const;
    // Every field; dates must denote the same instant with the same time-zone flag.
    bool operator==(const Book &other) const;
    size_t hash(size_t seed = 0) const;
};

// One section of a book as its record and its meta file list it. A blank title is kept as absent.
struct BookSectionMeta
{
    int idx = 0;
    std::optional<QString> title;
    int wordCount = 0;

    static BookSectionMeta fromJson(const QJsonObject &json);
    // The title, or "Section " + (idx + 1) when it has none.
    QString displayTitle() const;

    QString toString() const;
    bool operator==(const BookSectionMeta &other) const = default;
    size_t hash(size_t seed = 0) const;
};

struct BookDetail
{
    Book book;
    QList<BookSectionMeta> sections;

    // The book from the same object; the sections from its "sections" array (none when absent or null).
    static BookDetail fromJson(const QJsonObject &json);

    QString toString() const;
    bool operator==(const BookDetail &other) const = default;
    size_t hash(size_t seed = 0) const;
};

inline size_t qHash(const Book &b, size_t seed = 0) { return b.hash(seed); }
inline size_t qHash(const BookSectionMeta &s, size_t seed = 0) { return s.hash(seed); }
inline size_t qHash(const BookDetail &d, size_t seed = 0) { return d.hash(seed); }

// Exactly "cbz", "cbt" and "cbr" (stored names are lower case; the test is exact). Defined once, with the
// library's current-read rules.
bool isComicFormat(const QString &format);

// The book display rules for code that holds raw user_books rows instead of records.
struct BookRowDisplay
{
    static QString displayTitle(const UserBookLocal &row);
    static QString displayAuthor(const UserBookLocal &row);
};
