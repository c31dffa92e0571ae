/*
 * Reads chapter information from an MP4 file by walking its nested boxes, each of which starts
 * with its length and a four-letter type. readMp4ChapterSources gets the movie box from
 * readMp4MovieBox, which hops over the top-level boxes on disk, and passes the loaded body to
 * mp4ChapterSourcesOfMovie. From there on the work is done in memory: mp4Children splits a range
 * into boxes, one call for each level of nesting. Damage inside the movie box shortens the result
 * instead of failing.
 */
#include "features/books/data/audio/mp4_chapters.h"

#include "features/books/data/local_import_result.h"

#include <QFile>
#include <QtEndian>

namespace {

// Neither helper checks the range: the caller makes sure that 4 bytes (8 for be64) lie at `at`.
quint32 be32(QByteArrayView b, qsizetype at) { return qFromBigEndian<quint32>(b.data() + at); }
quint64 be64(QByteArrayView b, qsizetype at) { return qFromBigEndian<quint64>(b.data() + at); }

}  // namespace

QString AudiobookChapter::toString() const
{
    return QStringLiteral("AudiobookChapter(") + title + QStringLiteral(", ") + QString::number(startMs) + QChar(0x2013)
           + QString::number(endMs) + u')';
}

QList<Mp4Box> mp4Children(QByteArrayView b, qsizetype start, qsizetype end)
{
    QList<Mp4Box> out;
    end = std::min(end, b.size());
    while (start >= 0 && start + 8 <= end) {
        quint64 size = be32(b, start);
        qsizetype header = 8;
        // Length 1 means that the real one follows the type as 64 bits, which makes the header 16
        // bytes; length 0 lets the box run to the end of the range.
        if (size == 1) {
            if (start + 16 > end)
                break;
            size = be64(b, start + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - start);
        }
        // An accepted box is at least as long as its header, so the walk moves forward, and fits
        // the range, so the casts to qsizetype below cannot overflow.
        if (size < quint64(header) || size > quint64(end - start))
            break;
        Mp4Box box;
        box.type = b.sliced(start + 4, 4).toByteArray();
        box.body = start + header + (box.type == "meta" ? 4 : 0);
        box.end = start + qsizetype(size);
        // An 8-byte "meta" box has no room for the 4 extra bytes; its body becomes empty instead
        // of negative.
        if (box.body > box.end)
            box.body = box.end;
        out.append(std::move(box));
        start += qsizetype(size);
    }
    return out;
}

QList<AudiobookChapter> parseChpl(QByteArrayView b)
{
    QList<AudiobookChapter> out;
    const qsizetype n = b.size();
    if (n < 5)
        return out;
    // A first byte above 0 puts 4 more bytes before the count, which is then byte 8 instead of
    // byte 4.
    const qsizetype p = quint8(b[0]) > 0 ? 4 : 0;
    if (p + 4 >= n)
        return out;
    const int count = quint8(b[p + 4]);
    qsizetype at = p + 5;
    for (int i = 0; i < count && at + 9 <= n; ++i) {
        const qint64 start = qint64(be64(b, at));
        const qsizetype len = quint8(b[at + 8]);
        if (at + 9 + len > n)
            break;
        // Starts are stored in units of 100 nanoseconds: 600,000,000 / 10,000 gives 60,000 ms, one
        // minute.
        out.append({QString::fromUtf8(b.sliced(at + 9, len)), start / 10000, -1});
        at += 9 + len;
    }
    return out;
}

Mp4ChapterSources mp4ChapterSourcesOfMovie(QByteArrayView moov)
{
    Mp4ChapterSources out;
    for (const Mp4Box &child : mp4Children(moov, 0, moov.size())) {
        if (child.type == "trak") {
            for (const Mp4Box &t : mp4Children(moov, child.body, child.end))
                if (t.type == "tref")
                    for (const Mp4Box &r : mp4Children(moov, t.body, t.end))
                        if (r.type == "chap")
                            out.hasChapterTrack = true;
        } else if (child.type == "udta") {
            for (const Mp4Box &u : mp4Children(moov, child.body, child.end))
                if (u.type == "chpl")
                    out.nero = parseChpl(moov.sliced(u.body, u.end - u.body));
        }
    }
    return out;
}

std::optional<QByteArray> readMp4MovieBox(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw BookFileError(("cannot open " + path + ": " + f.errorString()).toStdString());
    const qint64 length = f.size();
    qint64 offset = 0;
    while (offset + 8 <= length) {
        if (!f.seek(offset))
            throw BookFileError(("cannot read " + path + ": " + f.errorString()).toStdString());
        const QByteArray head = f.read(16);
        if (head.size() < 8)
            return std::nullopt;
        quint64 size = be32(head, 0);
        qint64 header = 8;
        if (size == 1) {
            if (head.size() < 16)
                return std::nullopt;
            size = be64(head, 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(length - offset);
        }
        if (size < quint64(header) || size > quint64(length - offset))
            return std::nullopt;
        if (head.sliced(4, 4) == "moov") {
            f.seek(offset + header);
            QByteArray body = f.read(qint64(size) - header);
            if (body.size() < qint64(size) - header)
                return std::nullopt;
            return body;
        }
        offset += qint64(size);
    }
    return std::nullopt;
}

Mp4ChapterSources readMp4ChapterSources(const QString &path)
{
    const std::optional<QByteArray> moov = readMp4MovieBox(path);
    return moov ? mp4ChapterSourcesOfMovie(*moov) : Mp4ChapterSources{};
}
