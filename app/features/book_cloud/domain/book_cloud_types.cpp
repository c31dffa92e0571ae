/*
 * Turns a book's database row into the manifest that travels with its archive, reads that manifest
 * back, and maps the cloud service's answers to the feature's own types. Writing goes through
 * BookArchiveManifest::of and then toJsonText; reading goes through fromJson, which throws
 * BookArchiveException when a field it needs is missing or mistyped. The service's JSON is read
 * leniently instead: an absent field falls back to a default. The path helpers settle which files
 * an archive holds and which names can serve as relative paths. No state is kept between calls.
 */
#include "features/book_cloud/domain/book_cloud_types.h"

#include "core/database/tables/generated/book_sections_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/storage/app_paths.h"
#include "features/backup/domain/backup_manifest.h"
#include "features/backup/domain/cloud_backup.h"

#include "core/logging/log.h"

#include <QJsonArray>

#include <cmath>

namespace {

// The text is built once, as UTF-8, when an exception is made, so what() can return a pointer that
// stays valid as long as the exception does. All three parts go into one arg() call, so a "%1"
// inside a message is not replaced in turn.
std::string whatOf(const char *type, const QString &kind, const QString &message)
{
    return QStringLiteral("%1(%2: %3)").arg(QLatin1String(type), kind, message).toStdString();
}

// Names no field, so the message tells only that some field of the manifest was missing or wrong.
BookArchiveException corruptFields()
{
    return BookArchiveException(BookArchiveErrorKind::corrupt, QStringLiteral("manifest fields"));
}

// A missing key reads as undefined, which is no string, so missing, null and mistyped values all
// throw. An empty string passes; a caller that needs more must test for it, as fromJson does for
// the key.
QString requiredText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        throw corruptFields();
    return value.toString();
}

// Absence and a wrong type are kept apart: missing or null gives nothing, while a number or an
// object throws. A caller's value_or therefore covers absence only. An empty string counts as
// present.
std::optional<QString> optionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw corruptFields();
    return value.toString();
}

// Drops any fraction towards zero, so 12.9 gives 12 and -12.9 gives -12. Non-finite values are
// refused first, because converting them to an integer is undefined.
std::optional<qint64> optionalNumber(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw corruptFields();
    return qint64(std::trunc(value.toDouble()));
}

// Absent text becomes null, which optionalText reads back as absent; empty text stays "" and so
// remains distinct from it.
QByteArray textOrNull(const std::optional<QString> &text)
{
    return text ? jsonValueText(QJsonValue(*text)) : QByteArray("null");
}

bool isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

} // namespace

// ---- Archive ----

QString bookArchiveErrorKindName(BookArchiveErrorKind kind)
{
    switch (kind) {
    case BookArchiveErrorKind::alreadyHere: return QStringLiteral("alreadyHere");
    case BookArchiveErrorKind::corrupt: return QStringLiteral("corrupt");
    case BookArchiveErrorKind::incomplete: return QStringLiteral("incomplete");
    case BookArchiveErrorKind::diskFull: return QStringLiteral("diskFull");
    case BookArchiveErrorKind::io: return QStringLiteral("io");
    }
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // when a new enumerator has no name here.
    return {};
}

// Members are initialised in the order the class declares them, so m_message already holds the
// text when m_what is built from it. The parameter has been moved from by then and must not be
// used there.
BookArchiveException::BookArchiveException(BookArchiveErrorKind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(whatOf("BookArchiveException", bookArchiveErrorKindName(kind), m_message))
{
}

QString BookArchiveException::toString() const
{
    return QString::fromStdString(m_what);
}

QString archiveSectionPath(const QString &bookKey, qint64 idx)
{
    return AppPaths::dirName(bookKey) + QStringLiteral("/sections/") + QString::number(idx) + QStringLiteral(".txt");
}

QString relativeBookPath(const QString &path)
{
    // The 7 is the length of "/books/": "/home/books/x/books/abc/cover.jpg" gives "abc/cover.jpg".
    // Searching from the end ignores a folder of the same name higher up.
    const qsizetype at = path.lastIndexOf(QLatin1String("/books/"));
    return at < 0 ? path : path.mid(at + 7);
}

BookArchiveManifest BookArchiveManifest::of(const UserBookLocal &row, const QList<BookSectionLocal> &sections)
{
    BookArchiveManifest m;
    m.bookKey = row.bookKey;
    m.title = row.title;
    m.author = row.author;
    m.format = row.format;
    m.sectionCount = row.sectionCount;
    // An empty cover, like a web one, leaves the field absent, so the manifest names a cover only
    // when the row has a local file for it.
    if (row.coverUrl && !row.coverUrl->isEmpty() && !isWebAddress(*row.coverUrl))
        m.coverPath = relativeBookPath(*row.coverUrl);
    m.origin = row.origin;
    m.sourceUrl = row.sourceUrl;
    m.createdAt = row.createdAt.toUTC();
    m.fileSize = row.fileSize;
    m.contentSha = row.contentSha;
    m.textRev = row.textRev;
    // The row's own path is replaced by the archive's, built from the section's index and not its
    // place in the list. An empty path stays empty, which marks a section without stored text.
    for (const BookSectionLocal &s : sections)
        m.sections << BookArchiveSection{s.sectionIdx, s.title, s.contentPath.isEmpty() ? QString() : archiveSectionPath(row.bookKey, s.sectionIdx)};
    return m;
}

// Joined by hand because QJsonObject sorts its keys and would lose the order. Since the pieces are
// simply concatenated, text must go through jsonValueText to be valid JSON. Absent values are
// written as null, not left out.
QByteArray BookArchiveManifest::toJsonText() const
{
    QByteArray out = "{\"version\":" + QByteArray::number(kVersion);
    out += ",\"book_key\":" + jsonValueText(bookKey);
    out += ",\"title\":" + jsonValueText(title);
    out += ",\"author\":" + textOrNull(author);
    out += ",\"format\":" + jsonValueText(format);
    out += ",\"section_count\":" + QByteArray::number(sectionCount);
    out += ",\"cover_path\":" + textOrNull(coverPath);
    out += ",\"origin\":" + jsonValueText(origin);
    out += ",\"source_url\":" + textOrNull(sourceUrl);
    out += ",\"created_at\":" + jsonValueText(backupTimeText(createdAt));
    out += ",\"file_size\":" + (fileSize ? QByteArray::number(*fileSize) : QByteArray("null"));
    out += ",\"content_sha\":" + textOrNull(contentSha);
    out += ",\"text_rev\":" + textOrNull(textRev);
    out += ",\"sections\":[";
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const BookArchiveSection &s = sections[i];
        if (i)
            out += ',';
        out += "{\"idx\":" + QByteArray::number(s.idx) + ",\"title\":" + jsonValueText(s.title) + ",\"content_path\":" + jsonValueText(s.contentPath) + '}';
    }
    out += "]}";
    return out;
}

BookArchiveManifest BookArchiveManifest::fromJson(const QJsonObject &json)
{
    const QJsonValue version = json.value(QLatin1String("version"));
    const double v = version.toDouble();
    if (!version.isDouble() || v != std::trunc(v) || v > kVersion)
        throw BookArchiveException(BookArchiveErrorKind::corrupt, QStringLiteral("archive version ") + QString::fromUtf8(jsonValueText(version)));
    BookArchiveManifest m;
    m.bookKey = requiredText(json, "book_key");
    // Archive paths are derived from the key, so it has to be a single segment: "a/b" and ".." are
    // both corrupt.
    if (m.bookKey.isEmpty() || !isSafeArchiveSegment(m.bookKey))
        throw corruptFields();
    m.title = requiredText(json, "title");
    m.author = optionalText(json, "author");
    m.format = requiredText(json, "format");
    m.sectionCount = optionalNumber(json, "section_count").value_or(0);
    // More lenient than the other fields: a cover of the wrong type or an empty one counts as no
    // cover and does not fail the book.
    const QJsonValue cover = json.value(QLatin1String("cover_path"));
    if (cover.isString() && !cover.toString().isEmpty())
        m.coverPath = cover.toString();
    m.origin = optionalText(json, "origin").value_or(QStringLiteral("file"));
    m.sourceUrl = optionalText(json, "source_url");
    const QJsonValue created = json.value(QLatin1String("created_at"));
    // A value that is no string leaves the time invalid, so the one test below catches a missing,
    // a mistyped and an unparsable time.
    const QDateTime at = created.isString() ? parseBackupTime(created.toString()) : QDateTime();
    if (!at.isValid())
        throw corruptFields();
    m.createdAt = at.toUTC();
    m.fileSize = optionalNumber(json, "file_size");
    m.contentSha = optionalText(json, "content_sha");
    m.textRev = optionalText(json, "text_rev");
    const QJsonValue sections = json.value(QLatin1String("sections"));
    // Missing or null sections pass, since toArray() then gives an empty list; any other type that
    // is not an array is corrupt.
    if (!sections.isUndefined() && !sections.isNull() && !sections.isArray())
        throw corruptFields();
    for (const QJsonValue &item : sections.toArray()) {
        // Items that are no objects are skipped, but an object with a bad index fails the whole
        // manifest: a missing idx, 2.5 and -1 all throw. Indexes are not compared with each other,
        // so order and duplicates come through as written.
        if (!item.isObject())
            continue;
        const QJsonObject s = item.toObject();
        const QJsonValue idx = s.value(QLatin1String("idx"));
        if (!idx.isDouble() || idx.toDouble() != std::trunc(idx.toDouble()) || idx.toDouble() < 0)
            throw BookArchiveException(BookArchiveErrorKind::corrupt, QStringLiteral("section idx"));
        m.sections << BookArchiveSection{qint64(idx.toDouble()), optionalText(s, "title").value_or(QString()),
                                         optionalText(s, "content_path").value_or(QString())};
    }
    return m;
}

// The format is compared in lower case, so "MP3" is ruled out like "mp3"; source and origin must
// match exactly.
bool isBookCloudEligible(const UserBookLocal &row)
{
    const QString format = row.format.toLower();
    return row.source == QLatin1String("local") && row.origin != QLatin1String("catalog") && format != QLatin1String("m4b")
        && format != QLatin1String("mp3") && row.textRev.has_value();
}

QStringList bookArchiveFiles(const QString &bookKey, const QStringList &listed)
{
    const QString dir = AppPaths::dirName(bookKey) + QLatin1Char('/');
    QStringList out;
    for (const QString &path : listed) {
        // Names are judged without the book's folder, but the listed path is what is returned.
        // With the folder "abc/", "abc/parts/1.m4a" is seen as "parts/1.m4a" and dropped, while
        // "abc/sections/0.txt" is kept whole and in its place.
        const QString inside = path.startsWith(dir) ? path.mid(dir.size()) : path;
        const bool audio = inside == QLatin1String("audio.m4a") || inside == QLatin1String("audio.mp3") || inside.startsWith(QLatin1String("parts/"));
        if (audio || inside == QLatin1String("audio.json") || inside.startsWith(QLatin1String("custom_cover_")) || path.endsWith(QLatin1String(".tmp")))
            continue;
        out << path;
    }
    return out;
}

bool isSafeArchiveSegment(const QString &segment)
{
    return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..") && !segment.contains(QLatin1Char('/'))
        && !segment.contains(QLatin1Char('\\'));
}

bool isSafeArchiveRelative(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    // split() keeps empty parts, so "a//b" and "a/" fail on an empty segment, and "a/../b" fails
    // on "..".
    for (const QString &part : path.split(QLatin1Char('/')))
        if (!isSafeArchiveSegment(part))
            return false;
    return true;
}

// ---- Service ----

QString bookCloudErrorKindName(BookCloudErrorKind kind)
{
    // Indexed by the enumerator's value, so the names must keep the order of BookCloudErrorKind; a
    // new kind needs its name at the same position.
    static const char *const names[] = {"bookTooLarge", "quotaExceeded", "rateLimited", "disabled", "busy", "uploadMissing",
                                        "notFound", "unauthorized", "storageRejected", "network", "cancelled", "unknown"};
    return QLatin1String(names[int(kind)]);
}

BookCloudException::BookCloudException(BookCloudErrorKind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(whatOf("BookCloudException", bookCloudErrorKindName(kind), m_message))
{
}

QString BookCloudException::toString() const
{
    return QString::fromStdString(m_what);
}

// The status picks the kind; the code only splits 409 and 413. Without a known code, 409 means
// busy and 413 a book too large. A status not listed, such as 500, stays unknown.
BookCloudException bookCloudApiError(int status, const std::optional<QString> &detailCode)
{
    const QString code = detailCode.value_or(QString());
    BookCloudErrorKind kind = BookCloudErrorKind::unknown;
    switch (status) {
    case 0: kind = BookCloudErrorKind::network; break;
    case 401:
    case 403: kind = BookCloudErrorKind::unauthorized; break;
    case 404: kind = BookCloudErrorKind::notFound; break;
    case 409: kind = code == QLatin1String("upload_missing") ? BookCloudErrorKind::uploadMissing : BookCloudErrorKind::busy; break;
    case 413: kind = code == QLatin1String("quota_exceeded") ? BookCloudErrorKind::quotaExceeded : BookCloudErrorKind::bookTooLarge; break;
    case 429: kind = BookCloudErrorKind::rateLimited; break;
    case 503: kind = BookCloudErrorKind::disabled; break;
    default: break;
    }
    const QString statusText = status == 0 ? QStringLiteral("null") : QString::number(status);
    // Trimming removes the space left when there is no code: 404 alone gives "HTTP 404", and no
    // answer at all gives "HTTP null".
    return BookCloudException(kind, (QStringLiteral("HTTP ") + statusText + QLatin1Char(' ') + code).trimmed());
}

BookCloudFile BookCloudFile::fromJson(const QJsonObject &json)
{
    BookCloudFile f;
    f.bookKey = json.value(QLatin1String("book_key")).toString();
    f.contentSha = json.value(QLatin1String("content_sha")).toString();
    f.textRev = json.value(QLatin1String("text_rev")).toString();
    f.bytes = cloudInt(json.value(QLatin1String("bytes")));
    // Without a textual status the file keeps "pending", so it does not count as ready.
    const QJsonValue status = json.value(QLatin1String("status"));
    if (status.isString())
        f.status = status.toString();
    return f;
}

QSet<QString> BookCloudListing::readyKeys() const
{
    QSet<QString> keys;
    for (const BookCloudFile &f : files)
        if (f.isReady())
            keys.insert(f.bookKey);
    return keys;
}

BookCloudListing BookCloudListing::fromJson(const QJsonObject &json)
{
    BookCloudListing l;
    const QJsonValue enabled = json.value(QLatin1String("enabled"));
    // Only an explicit false switches the service off; a missing or mistyped value counts as
    // enabled.
    l.enabled = enabled.isBool() ? enabled.toBool() : true;
    l.usedBytes = cloudInt(json.value(QLatin1String("used_bytes")));
    l.quotaBytes = cloudInt(json.value(QLatin1String("quota_bytes")));
    l.maxBookBytes = cloudInt(json.value(QLatin1String("max_book_bytes")));
    const QJsonValue retain = json.value(QLatin1String("retain_until"));
    if (!retain.isUndefined() && !retain.isNull()) {
        // A value that is no string is turned into text before parsing. A time that cannot be
        // parsed leaves retainUntil empty and does not fail the listing.
        const QDateTime at = parseBackupTime(retain.isString() ? retain.toString() : retain.toVariant().toString());
        if (at.isValid())
            l.retainUntil = at;
    }
    for (const QJsonValue &item : json.value(QLatin1String("files")).toArray())
        if (item.isObject())
            l.files << BookCloudFile::fromJson(item.toObject());
    return l;
}

QString bookCloudRunOutcomeName(BookCloudRunOutcome outcome)
{
    // Follows the order of BookCloudRunOutcome, whose value is the index.
    static const char *const names[] = {"finished", "notAllowed", "waitingForWifi", "disabled", "stopped"};
    return QLatin1String(names[int(outcome)]);
}

void logBookCloud(const QString &message)
{
    logLine(QStringLiteral("BookCloud"), message);
}
