/*
 * Turns audiobook descriptions into JSON and back, and makes the keys and relative file names that
 * go with them. The writers emit times as plain millisecond numbers; parseAudioInfo reads them
 * back through the two strict helpers and the path check, and one bad value rejects the whole
 * document instead of dropping an entry. The functions share no state, so they can be called in
 * any order.
 */
#include "features/books/data/audio/audio_info.h"

#include "features/books/data/book_formats.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>

#include <cmath>

namespace {

QJsonArray chaptersJson(const QList<AudiobookChapter> &chapters)
{
    QJsonArray out;
    for (const AudiobookChapter &c : chapters)
        out.append(QJsonObject{{QStringLiteral("title"), c.title},
                               {QStringLiteral("start_ms"), c.startMs},
                               {QStringLiteral("end_ms"), c.endMs}});
    return out;
}

// A time in milliseconds: any JSON number, its fraction dropped (a file edited by hand may hold 8507.5).
std::optional<qint64> integer(const QJsonValue &v)
{
    // A missing key arrives here as an undefined value and is refused like a string or null would
    // be.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The bound stays below the largest qint64 (about 9.22e18), because converting a double
    // outside that range is undefined behaviour.
    if (!std::isfinite(d) || std::abs(d) >= 9.0e18)
        return std::nullopt;
    return qint64(std::trunc(d));
}

// A text that may be left out or null (read as empty); any other kind of value makes the file unusable.
std::optional<QString> optionalText(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return QString();
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

}  // namespace

QString audioPartsBookKey(const QString &sourceUrl)
{
    // The address is hashed exactly as given, so a trailing slash alone makes a different key and
    // thus a different book.
    const QByteArray digest = QCryptographicHash::hash(sourceUrl.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("local-") + QString::fromLatin1(digest.left(32));
}

bool isAudioPartsBookRow(const QString &bookKey, const QString &format, const std::optional<QString> &sourceUrl)
{
    // The address is tested before it is dereferenced; the key comparison then refuses an audio
    // row that has an address but was keyed some other way.
    return bookFormatIsAudioName(format) && sourceUrl && !sourceUrl->isEmpty() && bookKey == audioPartsBookKey(*sourceUrl);
}

QString audioPartFileName(int index, const QString &extension)
{
    // Index 6 with "mp3" gives "parts/007.mp3". Padding never cuts, so index 999 gives
    // "parts/1000.mp3".
    return QStringLiteral("parts/") + QString::number(index + 1).rightJustified(3, u'0') + u'.' + extension;
}

bool isBookRelativePath(const QString &path)
{
    // The check looks at the text only and never at the disk. A backslash is refused because it
    // separates directories on Windows, where the split on "/" below would miss it.
    if (path.isEmpty() || path.contains(u'\\') || path.contains(QChar(0)) || QDir::isAbsolutePath(path))
        return false;
    // Empty segments are kept by the split, so "parts//001.mp3" and "parts/" fail. Only a whole
    // ".." segment counts: "a..b.mp3" passes.
    for (const QString &segment : path.split(u'/'))
        if (segment == QLatin1String("..") || segment.isEmpty())
            return false;
    return true;
}

// Any format other than "mp3" gets the m4a name.
QJsonObject singleFileAudioInfoJson(const QString &format, qint64 durationMs, const QList<AudiobookChapter> &chapters)
{
    // The name the book store gives a single audio file of this format.
    const QString file = format == QLatin1String("mp3") ? QStringLiteral("audio.mp3") : QStringLiteral("audio.m4a");
    return {{QStringLiteral("file"), file},
            {QStringLiteral("duration_ms"), durationMs},
            {QStringLiteral("chapters"), chaptersJson(chapters)}};
}

QJsonObject partsAudioInfoJson(const QList<AudioInfoPart> &parts, const QList<AudiobookChapter> &chapters)
{
    QJsonArray list;
    // The book's length is the sum of its parts: 60000 and 45000 give 105000. The parts' start
    // times play no role in it.
    qint64 total = 0;
    for (const AudioInfoPart &p : parts) {
        list.append(QJsonObject{{QStringLiteral("file"), p.file},
                                {QStringLiteral("url"), p.url},
                                {QStringLiteral("start_ms"), p.startMs},
                                {QStringLiteral("duration_ms"), p.durationMs}});
        total += p.durationMs;
    }
    return {{QStringLiteral("parts"), list},
            {QStringLiteral("duration_ms"), total},
            {QStringLiteral("chapters"), chaptersJson(chapters)}};
}

QJsonObject audioInfoJson(const AudioInfo &info)
{
    // Parts win over a file name: when both are set, `file` is not written and info.durationMs
    // gives way to the sum of the parts.
    if (!info.parts.isEmpty())
        return partsAudioInfoJson(info.parts, info.chapters);
    QJsonObject out{{QStringLiteral("duration_ms"), info.durationMs},
                    {QStringLiteral("chapters"), chaptersJson(info.chapters)}};
    if (info.file)
        out.insert(QStringLiteral("file"), *info.file);
    return out;
}

std::optional<AudioInfo> parseAudioInfo(const QJsonObject &json)
{
    AudioInfo info;
    const std::optional<qint64> duration = integer(json.value(QStringLiteral("duration_ms")));
    // The fraction is already gone here, so 0.5 has become 0 and is refused.
    if (!duration || *duration <= 0)
        return std::nullopt;
    info.durationMs = *duration;
    // Only an absent key leaves the name unset; an explicit null is present, is not a string and
    // makes the document unusable.
    if (json.contains(QStringLiteral("file"))) {
        const QJsonValue file = json.value(QStringLiteral("file"));
        if (!file.isString() || !isBookRelativePath(file.toString()))
            return std::nullopt;
        info.file = file.toString();
    }
    // A missing list reads as empty, so both forms can leave it out. An entry that is not an
    // object becomes an empty one and fails for want of its times.
    for (const QJsonValue &v : json.value(QStringLiteral("chapters")).toArray()) {
        const QJsonObject c = v.toObject();
        const std::optional<qint64> start = integer(c.value(QStringLiteral("start_ms")));
        const std::optional<qint64> end = integer(c.value(QStringLiteral("end_ms")));
        const std::optional<QString> title = optionalText(c.value(QStringLiteral("title")));
        if (!title || !start || !end)
            return std::nullopt;
        info.chapters.append({*title, *start, *end});
    }
    for (const QJsonValue &v : json.value(QStringLiteral("parts")).toArray()) {
        const QJsonObject p = v.toObject();
        const QJsonValue file = p.value(QStringLiteral("file"));
        // A part without an address plays only from its file.
        const std::optional<QString> url = optionalText(p.value(QStringLiteral("url")));
        const std::optional<qint64> start = integer(p.value(QStringLiteral("start_ms")));
        const std::optional<qint64> length = integer(p.value(QStringLiteral("duration_ms")));
        if (!file.isString() || !url || !start || !length || !isBookRelativePath(file.toString()))
            return std::nullopt;
        info.parts.append({file.toString(), *url, *start, *length});
    }
    return info;
}

QJsonObject audiobookMetaJson(const QString &bookKey, const QString &format, const QList<AudiobookChapter> &sections)
{
    QJsonArray list;
    // The index is the position in the list, so the order of `sections` must already be the order
    // of the book.
    for (int i = 0; i < sections.size(); ++i)
        list.append(QJsonObject{{QStringLiteral("idx"), i}, {QStringLiteral("title"), sections[i].title}});
    return {{QStringLiteral("book_key"), bookKey},
            {QStringLiteral("source"), QStringLiteral("local")},
            {QStringLiteral("format"), format},
            {QStringLiteral("sections"), list},
            {QStringLiteral("last_updated"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)}};
}
