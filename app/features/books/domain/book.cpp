/*
 * Turns service JSON and database rows into book records, and gives those records their display
 * texts, debug texts, equality and hashes. The opt… helpers do the reading from JSON: they pick a
 * value among alternative keys, check its kind and throw BookJsonError, so one bad value fails the
 * whole parse. The display helpers are shared by records and raw rows, which keeps both showing
 * the same names. Equality and hash have to be changed together whenever a field is added.
 */
#include "features/books/domain/book.h"

#include "core/database/tables/generated/user_books_table.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <initializer_list>

namespace {

// The first of `keys` that is present and not null.
QJsonValue firstPresent(const QJsonObject &json, std::initializer_list<const char *> keys)
{
    // Only a missing or null value moves on to the next key; an empty text or a value of the wrong
    // kind ends the search. With {"book_key": null, "bookKey": "a"} the result is "a", but with
    // {"book_key": "", "bookKey": "a"} it is "".
    for (const char *key : keys) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull())
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Error texts name the first spelling of a key, even when the bad value came from a later one. The
// list must not be empty.
QString firstKey(std::initializer_list<const char *> keys)
{
    return QString::fromLatin1(*keys.begin());
}

std::optional<QString> optText(const QJsonObject &json, std::initializer_list<const char *> keys)
{
    const QJsonValue v = firstPresent(json, keys);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        throw BookJsonError(BookJsonError::TypeError, QStringLiteral("\"%1\" is not text").arg(firstKey(keys)));
    return v.toString();
}

std::optional<qint64> optInteger(const QJsonObject &json, std::initializer_list<const char *> keys)
{
    const QJsonValue v = firstPresent(json, keys);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isDouble())
        throw BookJsonError(BookJsonError::TypeError, QStringLiteral("\"%1\" is not a number").arg(firstKey(keys)));
    // Fractions are cut toward zero, so 3.9 becomes 3 and -3.9 becomes -3.
    const double d = std::trunc(v.toDouble());
    // The bound lets callers narrow the result to int without loss. It is symmetric, so
    // -2147483648 is refused too.
    if (!std::isfinite(d) || std::abs(d) > 2147483647.0)
        throw BookJsonError(BookJsonError::TypeError, QStringLiteral("\"%1\" is out of range").arg(firstKey(keys)));
    return static_cast<qint64>(d);
}

// A text is parsed as ISO-8601 (a bad one fails the parse); any other kind gives nothing.
std::optional<QDateTime> optDate(const QJsonObject &json, std::initializer_list<const char *> keys)
{
    const QJsonValue v = firstPresent(json, keys);
    // Unlike the text and number readers, a wrong kind is not an error here. The first non-null
    // key still decides: a number under it hides a date text under the next one.
    if (!v.isString())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        throw BookJsonError(BookJsonError::FormatError,
                            QStringLiteral("\"%1\" is not an ISO-8601 date: %2").arg(firstKey(keys), v.toString()));
    return parsed;
}

// Makes an absent text and a blank one the same, so a custom value of spaces falls back to the
// imported one.
QString trimmedOrEmpty(const std::optional<QString> &v)
{
    return v ? v->trimmed() : QString();
}

QString displayTitleOf(const std::optional<QString> &customTitle, const QString &title)
{
    const QString custom = trimmedOrEmpty(customTitle);
    return custom.isEmpty() ? title : custom;
}

QString displayAuthorOf(const std::optional<QString> &customAuthor, const std::optional<QString> &author)
{
    const QString custom = trimmedOrEmpty(customAuthor);
    return custom.isEmpty() ? trimmedOrEmpty(author) : custom;
}

// These overloads must stay above the optional template: its inner call finds the int version, for
// one, only if that is already declared.
QString text(const QString &v) { return v; }
QString text(int v) { return QString::number(v); }
QString text(const QDateTime &v) { return v.toString(Qt::ISODateWithMs); }
QString text(const QStringList &v) { return u'[' + v.join(QStringLiteral(", ")) + u']'; }
template <class T>
QString text(const std::optional<T> &v)
{
    return v ? text(*v) : QStringLiteral("null");
}

// The presence flag is mixed in first so that an absent value and a present but empty one hash
// differently. The result serves as the seed for the next field.
template <class T>
size_t hashOf(const std::optional<T> &v, size_t seed)
{
    return v ? qHashMulti(seed, true, *v) : qHash(false, seed);
}

} // namespace

Book Book::fromJson(const QJsonObject &json)
{
    Book b;
    b.bookKey = optText(json, {"book_key", "bookKey", "book_id", "bookId", "id"}).value_or(QString());
    b.title = optText(json, {"title"}).value_or(QString());
    b.author = optText(json, {"author"});
    b.format = optText(json, {"format"}).value_or(QStringLiteral("epub"));
    b.sectionCount = static_cast<int>(optInteger(json, {"section_count", "sectionCount"}).value_or(0));
    b.coverUrl = optText(json, {"cover_url", "coverUrl"});
    b.source = optText(json, {"source"}).value_or(QStringLiteral("server"));
    // Without a date the book counts as created now, so parsing the same object twice can give two
    // unequal books.
    b.createdAt = optDate(json, {"created_at", "createdAt"}).value_or(QDateTime::currentDateTime());
    b.lastReadAt = optDate(json, {"last_read_at", "lastReadAt"});
    // The custom fields and the reading status are not read from JSON and stay unset; fromRow() is
    // what fills them.
    return b;
}

Book Book::fromRow(const UserBookLocal &row)
{
    Book b;
    b.bookKey = row.bookKey;
    b.title = row.title;
    b.author = row.author;
    b.format = row.format;
    b.sectionCount = static_cast<int>(row.sectionCount);
    b.coverUrl = row.coverUrl;
    b.customCoverPath = row.customCoverPath;
    b.customTitle = row.customTitle;
    b.customAuthor = row.customAuthor;
    b.customSynopsis = row.customSynopsis;
    b.customTags = row.customTags;
    b.source = row.source;
    b.createdAt = row.createdAt;
    b.lastReadAt = row.lastReadAt;
    b.readingStatus = row.readingStatus;
    b.readingStatusAt = row.readingStatusAt;
    return b;
}

QString Book::displayTitle() const { return displayTitleOf(customTitle, title); }
QString Book::displayAuthor() const { return displayAuthorOf(customAuthor, author); }
QString Book::displaySynopsis() const { return trimmedOrEmpty(customSynopsis); }
bool Book::isComic() const { return isComicFormat(format); }

QString Book::toString() const
{
    return QStringLiteral("Book(bookKey: ") + bookKey + QStringLiteral(", title: ") + title
        + QStringLiteral(", author: ") + text(author) + QStringLiteral(", format: ") + format
        + QStringLiteral(", sectionCount: ") + text(sectionCount) + QStringLiteral(", coverUrl: ") + text(coverUrl)
        + QStringLiteral(", customCoverPath: ") + text(customCoverPath)
        + QStringLiteral(", customTitle: ") + text(customTitle) + QStringLiteral(", customAuthor: ")
        + text(customAuthor) + QStringLiteral(", customSynopsis: ") + text(customSynopsis)
        + QStringLiteral(", customTags: ") + text(customTags) + QStringLiteral(", source: ") + source
        + QStringLiteral(", createdAt: ") + text(createdAt) + QStringLiteral(", lastReadAt: ") + text(lastReadAt)
        + QStringLiteral(", readingStatus: ") + text(readingStatus)
        + QStringLiteral(", readingStatusAt: ") + text(readingStatusAt) + u')';
}

namespace {

// QDateTime's own == compares instants only. 12:00 UTC and 14:00 at offset +02:00 are one instant
// but differ here by time spec; two different fixed offsets naming one instant still count as
// equal.
bool sameDate(const QDateTime &a, const QDateTime &b) { return a == b && a.timeSpec() == b.timeSpec(); }

// Two absent dates are equal, and an absent one never equals a present one.
bool sameDate(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    return a.has_value() == b.has_value() && (!a || sameDate(*a, *b));
}

} // namespace

bool Book::operator==(const Book &o) const
{
    // Written out rather than defaulted because a defaulted comparison would use QDateTime's ==
    // and miss the time spec.
    return bookKey == o.bookKey && title == o.title && author == o.author && format == o.format
        && sectionCount == o.sectionCount && coverUrl == o.coverUrl && customCoverPath == o.customCoverPath
        && customTitle == o.customTitle && customAuthor == o.customAuthor && customSynopsis == o.customSynopsis
        && customTags == o.customTags && source == o.source && sameDate(createdAt, o.createdAt)
        && sameDate(lastReadAt, o.lastReadAt) && readingStatus == o.readingStatus
        && sameDate(readingStatusAt, o.readingStatusAt);
}

size_t Book::hash(size_t seed) const
{
    // Each step seeds the next, so the same text in `author` and in `coverUrl` leads to different
    // hashes. Books that differ only in a date's time spec may share a hash, which hash tables
    // allow, since equality tells them apart.
    seed = qHashMulti(seed, bookKey, title, format, sectionCount, source, createdAt);
    seed = hashOf(author, seed);
    seed = hashOf(coverUrl, seed);
    seed = hashOf(customCoverPath, seed);
    seed = hashOf(customTitle, seed);
    seed = hashOf(customAuthor, seed);
    seed = hashOf(customSynopsis, seed);
    seed = hashOf(customTags, seed);
    seed = hashOf(lastReadAt, seed);
    seed = hashOf(readingStatus, seed);
    return hashOf(readingStatusAt, seed);
}

BookSectionMeta BookSectionMeta::fromJson(const QJsonObject &json)
{
    BookSectionMeta s;
    s.idx = static_cast<int>(optInteger(json, {"idx"}).value_or(0));
    // Read directly rather than through optText(), so a title of the wrong kind counts as absent
    // instead of failing the parse. A title that is kept keeps its outer spaces.
    const QJsonValue title = json.value(QLatin1String("title"));
    if (title.isString() && !title.toString().trimmed().isEmpty())
        s.title = title.toString();
    s.wordCount = static_cast<int>(optInteger(json, {"word_count", "wordCount"}).value_or(0));
    return s;
}

QString BookSectionMeta::displayTitle() const
{
    // The blank test is repeated because `title` is a public field and can be set without going
    // through fromJson().
    if (title && !title->trimmed().isEmpty())
        return *title;
    return QStringLiteral("Section ") + QString::number(idx + 1);
}

QString BookSectionMeta::toString() const
{
    return QStringLiteral("BookSectionMeta(idx: ") + text(idx) + QStringLiteral(", title: ") + text(title)
        + QStringLiteral(", wordCount: ") + text(wordCount) + u')';
}

size_t BookSectionMeta::hash(size_t seed) const
{
    // Covers the three fields that the defaulted equality compares.
    return hashOf(title, qHashMulti(seed, idx, wordCount));
}

BookDetail BookDetail::fromJson(const QJsonObject &json)
{
    BookDetail d;
    // The same object holds the book's own fields, so an error in those is thrown before any
    // section is looked at.
    d.book = Book::fromJson(json);
    const QJsonValue sections = json.value(QLatin1String("sections"));
    if (sections.isUndefined() || sections.isNull())
        return d;
    if (!sections.isArray())
        throw BookJsonError(BookJsonError::TypeError, QStringLiteral("\"sections\" is not a list"));
    for (const QJsonValue &entry : sections.toArray()) {
        if (!entry.isObject())
            throw BookJsonError(BookJsonError::TypeError, QStringLiteral("a section is not an object"));
        // Sections keep the array's order; `idx` is taken as given, and `sectionCount` is not
        // adjusted to the length of this list.
        d.sections.append(BookSectionMeta::fromJson(entry.toObject()));
    }
    return d;
}

QString BookDetail::toString() const
{
    QStringList parts;
    for (const BookSectionMeta &s : sections)
        parts.append(s.toString());
    return QStringLiteral("BookDetail(book: ") + book.toString() + QStringLiteral(", sections: [")
        + parts.join(QStringLiteral(", ")) + QStringLiteral("])");
}

size_t BookDetail::hash(size_t seed) const
{
    seed = book.hash(seed);
    // Order matters, as it does in list equality: the same sections in another order give another
    // seed chain. Without sections the result is the book's own hash.
    for (const BookSectionMeta &s : sections)
        seed = s.hash(seed);
    return seed;
}

QString BookRowDisplay::displayTitle(const UserBookLocal &row) { return displayTitleOf(row.customTitle, row.title); }

QString BookRowDisplay::displayAuthor(const UserBookLocal &row)
{
    return displayAuthorOf(row.customAuthor, row.author);
}
