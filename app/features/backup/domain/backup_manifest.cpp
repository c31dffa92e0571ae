/*
 * Converts the backup manifest to and from JSON and builds the entry names, time texts and file
 * name that go with it. Writing joins members as text in call order through JsonTextBuilder,
 * because QJsonObject would sort its keys. Reading starts from a decoded object and checks
 * formatVersion first, so a newer format is refused before its other members are interpreted. The
 * optional helpers throw on a wrong type, while countOf settles for 0.
 */
#include "features/backup/domain/backup_manifest.h"

#include "features/backup/domain/backup_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <stdexcept>

namespace {

// Members joined in order into one compact object.
class JsonTextBuilder
{
public:
    void value(const char *key, const QJsonValue &v) { raw(key, jsonValueText(v)); }
    // `text` goes in unchanged and must already be valid JSON; nested objects and lists come in
    // this way so that their own member order survives.
    void raw(const char *key, const QByteArray &text)
    {
        // An empty m_out means that no member has been written yet: the first one opens the
        // object, later ones bring a comma. The closing brace is added only to the copy text()
        // returns.
        m_out += m_out.isEmpty() ? "{" : ",";
        m_out += jsonValueText(QString::fromLatin1(key));
        m_out += ':';
        m_out += text;
    }
    QByteArray text() const { return m_out.isEmpty() ? QByteArray("{}") : m_out + '}'; }

private:
    QByteArray m_out;
};

// Throws std::runtime_error, which a handler for BackupException alone does not catch. For the key
// "title" the message reads: manifest "title" is not a string.
[[noreturn]] void wrongType(const QString &key, const char *expected)
{
    throw std::runtime_error(QStringLiteral("manifest \"%1\" is not %2").arg(key, QLatin1String(expected)).toStdString());
}

bool isIntegral(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // Below 2^53 a double holds every integer exactly, so the later toInteger() loses nothing;
    // 2^53 itself is refused because 2^53 + 1 rounds to it. 3.0 passes, 3.5 does not.
    return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15;
}

// An absent member and an explicit null both count as not given, here and in the two helpers
// below. Any other type throws, so that a damaged value is not mistaken for a missing one.
QString optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isString())
        wrongType(key, "a string");
    return v.toString();
}

bool optionalBool(const QJsonObject &json, const QString &key, bool fallback)
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isBool())
        wrongType(key, "a boolean");
    return v.toBool();
}

qint64 optionalInt(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return 0;
    if (!isIntegral(v))
        wrongType(key, "an integer");
    return v.toInteger();
}

// Unlike optionalInt this does not throw: "12" as a string or 1.5 reads as 0, so an odd count does
// not make the whole manifest unreadable.
qint64 countOf(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    return isIntegral(v) ? v.toInteger() : 0;
}

// The written token of a top-level number member, so that 1.0 is not taken for the integer 1. Nothing when
// the member cannot be found in the text (then the decoded value decides).
std::optional<QByteArray> formatVersionToken(const QByteArray &raw)
{
    // From `"formatVersion": 1.0` this captures `1.0`, where the decoded value would only say 1.
    static const QRegularExpression pattern(QStringLiteral("\"formatVersion\"\\s*:\\s*([-+0-9.eE]+)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(raw));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLatin1();
}

} // namespace

QByteArray jsonValueText(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Only an object or an array can be a JSON document here, so any other value is wrapped in a
    // one-element array and the brackets are cut off again: true becomes [true], then true.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QString backupTimeText(const QDateTime &at)
{
    // The conversion has to come before formatting, because the "Z" is merely appended: 14:30 at
    // UTC+2 must come out as 12:30:00.000Z.
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QDateTime parseBackupTime(const QString &text)
{
    QString t = text.trimmed();
    // Qt reads at most milliseconds: a longer fraction is cut to three digits.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    // The extra digits are dropped, not rounded, and a zone after them stays: 12:30:00.123987Z
    // becomes 12:30:00.123Z.
    t.replace(longFraction, QStringLiteral("\\1"));
    QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(t, Qt::ISODate);
    // A text without a zone is already parsed as local time, so toLocalTime() shifts only those
    // that carry "Z" or an offset.
    return parsed.isValid() ? parsed.toLocalTime() : QDateTime();
}

QString BackupEntry::bookFile(const QString &relativePath)
{
    return QStringLiteral("books/") + relativePath;
}

QString BackupEntry::chapterText(const QString &novelKey, qint64 index)
{
    return QStringLiteral("chapters/") + novelKey + QLatin1Char('/') + QString::number(index) + QStringLiteral(".txt");
}

QString BackupEntry::chapterMeta(const QString &novelKey)
{
    return QStringLiteral("chapters/") + novelKey + QStringLiteral("/meta.json");
}

QByteArray BackupCounts::toJsonText() const
{
    JsonTextBuilder b;
    b.value("novels", novels);
    b.value("chapters", chapters);
    b.value("downloadedChapters", downloadedChapters);
    b.value("bookmarks", bookmarks);
    b.value("highlights", highlights);
    b.value("chapterNotes", chapterNotes);
    b.value("savedWords", savedWords);
    b.value("categories", categories);
    b.value("books", books);
    b.value("bookFiles", bookFiles);
    return b.text();
}

// Kept by hand in step with toJsonText() and fromJson(): a new count has to be added in all three,
// at the same position here as in the text.
const QStringList &BackupCounts::jsonKeyOrder()
{
    static const QStringList order{QStringLiteral("novels"),     QStringLiteral("chapters"),     QStringLiteral("downloadedChapters"),
                                   QStringLiteral("bookmarks"),  QStringLiteral("highlights"),   QStringLiteral("chapterNotes"),
                                   QStringLiteral("savedWords"), QStringLiteral("categories"),   QStringLiteral("books"),
                                   QStringLiteral("bookFiles")};
    return order;
}

// Parsing the text back keeps the member names in one writer, but the resulting object is sorted
// by key; the archive's order is then available only from jsonKeyOrder().
QJsonObject BackupCounts::toJson() const
{
    return QJsonDocument::fromJson(toJsonText()).object();
}

BackupCounts BackupCounts::fromJson(const QJsonObject &json)
{
    BackupCounts c;
    c.novels = countOf(json, "novels");
    c.chapters = countOf(json, "chapters");
    c.downloadedChapters = countOf(json, "downloadedChapters");
    c.bookmarks = countOf(json, "bookmarks");
    c.highlights = countOf(json, "highlights");
    c.chapterNotes = countOf(json, "chapterNotes");
    c.savedWords = countOf(json, "savedWords");
    c.categories = countOf(json, "categories");
    c.books = countOf(json, "books");
    c.bookFiles = countOf(json, "bookFiles");
    return c;
}

QByteArray SkippedBook::toJsonText() const
{
    JsonTextBuilder b;
    b.value("bookKey", bookKey);
    b.value("title", title);
    b.value("bytes", bytes);
    return b.text();
}

SkippedBook SkippedBook::fromJson(const QJsonObject &json)
{
    SkippedBook s;
    s.bookKey = optionalText(json, QStringLiteral("bookKey"));
    s.title = optionalText(json, QStringLiteral("title"));
    const QJsonValue bytes = json.value(QStringLiteral("bytes"));
    s.bytes = isIntegral(bytes) ? bytes.toInteger() : 0;
    return s;
}

QByteArray BackupManifest::toJsonText() const
{
    JsonTextBuilder b;
    b.value("formatVersion", formatVersion);
    b.value("appVersion", appVersion);
    b.value("dbSchemaVersion", dbSchemaVersion);
    b.value("createdAt", backupTimeText(createdAt));
    b.value("deviceLabel", deviceLabel);
    // An id that is set but empty is still written, so "none" and "" stay distinct when the
    // manifest is read back.
    if (crossDeviceId)
        b.value("crossDeviceId", *crossDeviceId);
    b.value("includesChapterContent", includesChapterContent);
    b.value("includesAllNovels", includesAllNovels);
    b.value("includesAllBooks", includesAllBooks);
    if (!skippedBooks.isEmpty()) {
        QByteArray list = "[";
        for (qsizetype i = 0; i < skippedBooks.size(); ++i)
            list += (i ? "," : "") + skippedBooks[i].toJsonText();
        b.raw("skippedBooks", list + ']');
    }
    b.raw("counts", counts.toJsonText());
    b.value("totalBytes", totalBytes);
    // Entry names are arbitrary text: build that object member by member.
    QByteArray entriesText = "{";
    // JsonTextBuilder takes its keys as Latin-1, which would garble a UTF-8 name such as "é", so
    // the names go through jsonValueText as QString. The list's order is kept.
    for (qsizetype i = 0; i < checksums.size(); ++i) {
        if (i)
            entriesText += ',';
        entriesText += jsonValueText(checksums[i].first) + ':' + jsonValueText(checksums[i].second);
    }
    entriesText += '}';
    JsonTextBuilder checksum;
    checksum.value("algo", QStringLiteral("sha256"));
    checksum.raw("entries", entriesText);
    b.raw("checksum", checksum.text());
    return b.text();
}

BackupManifest BackupManifest::fromJson(const QJsonObject &json, const QByteArray &raw)
{
    BackupManifest m;
    const QJsonValue version = json.value(QStringLiteral("formatVersion"));
    bool versionIsInt = isIntegral(version);
    if (versionIsInt && !raw.isEmpty()) {
        // With `1.0` or `1e0` in the text the decoded value is 1 and passes isIntegral, but the
        // token holds a point or an exponent and the version is refused. Without `raw` the decoded
        // value alone decides.
        if (const std::optional<QByteArray> token = formatVersionToken(raw))
            versionIsInt = !token->contains('.') && !token->contains('e') && !token->contains('E');
    }
    if (!versionIsInt)
        throw BackupException(BackupErrorKind::malformedManifest, QStringLiteral("formatVersion missing or not an int"));
    const qint64 v = version.toInteger();
    // Compared as qint64 before the cast to int, so a large positive number cannot wrap into an
    // accepted one. A 2 against a supported 1 gives "file is v2, this build reads up to v1".
    if (v > kBackupFormatVersion)
        throw BackupException(BackupErrorKind::formatTooNew,
                              QStringLiteral("file is v%1, this build reads up to v%2").arg(v).arg(kBackupFormatVersion));
    m.formatVersion = int(v);

    const QJsonValue created = json.value(QStringLiteral("createdAt"));
    // A createdAt of another type becomes an invalid time too, so one check covers missing,
    // mistyped and unparseable values.
    m.createdAt = created.isString() ? parseBackupTime(created.toString()) : QDateTime();
    if (!m.createdAt.isValid())
        throw BackupException(BackupErrorKind::malformedManifest, QStringLiteral("createdAt missing or unparseable"));

    m.appVersion = optionalText(json, QStringLiteral("appVersion"));
    m.dbSchemaVersion = int(optionalInt(json, QStringLiteral("dbSchemaVersion")));
    m.deviceLabel = optionalText(json, QStringLiteral("deviceLabel"));
    const QJsonValue device = json.value(QStringLiteral("crossDeviceId"));
    // Read without optionalText, which would turn a missing id into an empty string and lose the
    // unset state.
    if (!device.isUndefined() && !device.isNull()) {
        if (!device.isString())
            wrongType(QStringLiteral("crossDeviceId"), "a string");
        m.crossDeviceId = device.toString();
    }
    // A manifest that lacks these flags is taken as a complete backup.
    m.includesChapterContent = optionalBool(json, QStringLiteral("includesChapterContent"), true);
    m.includesAllNovels = optionalBool(json, QStringLiteral("includesAllNovels"), true);
    m.includesAllBooks = optionalBool(json, QStringLiteral("includesAllBooks"), true);
    const QJsonValue skipped = json.value(QStringLiteral("skippedBooks"));
    if (!skipped.isUndefined() && !skipped.isNull()) {
        if (!skipped.isArray())
            wrongType(QStringLiteral("skippedBooks"), "an array");
        for (const QJsonValue &element : skipped.toArray()) {
            // Elements that are not objects are passed over, but a title or bookKey of the wrong
            // type inside one still throws.
            if (element.isObject())
                m.skippedBooks << SkippedBook::fromJson(element.toObject());
        }
    }
    const QJsonValue counts = json.value(QStringLiteral("counts"));
    if (!counts.isUndefined() && !counts.isNull()) {
        if (!counts.isObject())
            wrongType(QStringLiteral("counts"), "an object");
        m.counts = BackupCounts::fromJson(counts.toObject());
    }
    m.totalBytes = optionalInt(json, QStringLiteral("totalBytes"));
    const QJsonValue checksum = json.value(QStringLiteral("checksum"));
    // Here another type does not throw, unlike skippedBooks and counts: the list stays empty and
    // checksumOf() finds nothing.
    if (checksum.isObject()) {
        const QJsonValue entries = checksum.toObject().value(QStringLiteral("entries"));
        if (entries.isObject()) {
            const QJsonObject map = entries.toObject();
            // QJsonObject iterates by sorted key, so a manifest that was read lists its checksums
            // by name and not in writing order. A digest that is not a string is kept as its JSON
            // text, 5 as "5".
            for (auto it = map.begin(); it != map.end(); ++it)
                m.checksums.append({it.key(), it.value().isString() ? it.value().toString()
                                                                     : QString::fromUtf8(jsonValueText(it.value()))});
        }
    }
    return m;
}

std::optional<QString> BackupManifest::checksumOf(const QString &entryName) const
{
    // A linear search, in which the first of several equal names wins.
    for (const auto &[name, digest] : checksums) {
        if (name == entryName)
            return digest;
    }
    return std::nullopt;
}

QString backupFileName(const QDateTime &at)
{
    // Month and day are padded to two digits, so names sort by date. The time of day is left out:
    // two backups of one day get the same name.
    const QDate d = at.date();
    return QStringLiteral("Velmora-backup-%1-%2-%3.ondrelbak")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}
