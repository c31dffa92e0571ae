/*
 * Tests archive entries by name, by first bytes and by image header, and puts their paths into
 * reading order. Name tests split a path into segments and drop the "." ones. comicImageSizeOf
 * asks comicImageExtOf for the format, then reads width and height at that format's offsets or,
 * for a JPEG, steps through its segments. compareNatural compares folder by folder and leaves each
 * pair of segments to compareSegment.
 */
#include "features/books/data/comic/comic_pages.h"

#include <QStringList>

#include <cstdlib>

namespace {

// Reads beyond the end of the buffer yield 0.
struct SafeReader
{
    QByteArrayView b;
    quint32 u8(qsizetype i) const { return i >= 0 && i < b.size() ? quint8(b[i]) : 0; }
    quint32 be16(qsizetype i) const { return (u8(i) << 8) | u8(i + 1); }
    quint32 le16(qsizetype i) const { return u8(i) | (u8(i + 1) << 8); }
    quint32 le24(qsizetype i) const { return u8(i) | (u8(i + 1) << 8) | (u8(i + 2) << 16); }
    quint32 be32(qsizetype i) const { return (be16(i) << 16) | be16(i + 2); }
    quint32 le32(qsizetype i) const { return le16(i) | (le16(i + 2) << 16); }
};

bool startsWith(QByteArrayView b, QByteArrayView sig, qsizetype at = 0)
{
    return b.size() >= at + sig.size() && b.sliced(at, sig.size()) == sig;
}

std::optional<ComicImageSize> sizeIfPositive(qint64 w, qint64 h)
{
    // The arguments are 64 bits wide, so an unsigned 32-bit header value above INT_MAX is refused
    // instead of turning negative.
    if (w > 0 && h > 0 && w <= INT_MAX && h <= INT_MAX)
        return ComicImageSize{int(w), int(h)};
    return std::nullopt;
}

}  // namespace

namespace {
QStringList segmentsOf(const QString &path)
{
    QStringList segments = path.split(u'/');
    segments.removeAll(QStringLiteral("."));
    return segments;
}
}  // namespace

QString comicEntryPath(const QString &path)
{
    return path.split(u'/').contains(QStringLiteral(".")) ? segmentsOf(path).join(u'/') : path;
}

bool isComicPageEntry(const QString &path)
{
    const QStringList segments = segmentsOf(path);
    if (segments.isEmpty())
        return false;
    for (const QString &s : segments)
        if (s == QLatin1String("__MACOSX") || s.startsWith(u'.'))
            return false;
    // A path ending in "/" has an empty last segment, which has no dot and so is no page.
    const QString &last = segments.last();
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot <= 0)
        return false;
    static const QStringList kinds{"jpg", "jpeg", "png", "webp", "gif", "bmp"};
    return kinds.contains(last.mid(dot + 1).toLower());
}

std::optional<QString> comicImageExtOf(QByteArrayView b)
{
    if (startsWith(b, "\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (startsWith(b, QByteArrayView("\x89PNG\r\n\x1A\n", 8)))
        return QStringLiteral("png");
    // RIFF holds other formats too, so the form name at byte 8, after the 4-byte length, must
    // match as well.
    if (startsWith(b, "RIFF") && startsWith(b, "WEBP", 8))
        return QStringLiteral("webp");
    if (startsWith(b, "GIF8"))
        return QStringLiteral("gif");
    if (startsWith(b, "BM"))
        return QStringLiteral("bmp");
    return std::nullopt;
}

std::optional<ComicImageSize> comicImageSizeOf(QByteArrayView b)
{
    const std::optional<QString> kind = comicImageExtOf(b);
    if (!kind)
        return std::nullopt;
    const SafeReader r{b};
    const qsizetype n = b.size();
    // The header chunk follows the 8-byte signature; its length and type take 8 more bytes, which
    // puts the width at 16 and the height at 20.
    if (*kind == QLatin1String("png"))
        return n < 24 ? std::nullopt : sizeIfPositive(r.be32(16), r.be32(20));
    if (*kind == QLatin1String("gif"))
        return n < 10 ? std::nullopt : sizeIfPositive(r.le16(6), r.le16(8));
    if (*kind == QLatin1String("bmp")) {
        if (n < 26)
            return std::nullopt;
        // Both values are signed, and a negative height marks rows stored from the top down.
        // Taking the absolute value in 64 bits keeps the smallest 32-bit number from overflowing;
        // sizeIfPositive then refuses it.
        return sizeIfPositive(std::llabs(qint64(qint32(r.le32(18)))), std::llabs(qint64(qint32(r.le32(22)))));
    }
    if (*kind == QLatin1String("webp")) {
        if (n < 16)
            return std::nullopt;
        const QByteArrayView tag = b.sliced(12, 4);
        // The canvas sides are stored less one in 24 bits: the bytes 7F 07 00 are 1919, so the
        // width is 1920.
        if (tag == "VP8X")
            return n < 30 ? std::nullopt : sizeIfPositive(1 + qint64(r.le24(24)), 1 + qint64(r.le24(27)));
        // The low 14 bits are the size; the two above them are a scaling hint and are masked off.
        if (tag == "VP8 ")
            return n < 30 ? std::nullopt : sizeIfPositive(r.le16(26) & 0x3FFF, r.le16(28) & 0x3FFF);
        if (tag == "VP8L") {
            if (n < 25 || r.u8(20) != 0x2F)
                return std::nullopt;
            // After the signature byte, width and height, each less one, are packed as two runs of
            // 14 bits.
            const quint32 v = r.le32(21);
            return sizeIfPositive(1 + qint64(v & 0x3FFF), 1 + qint64((v >> 14) & 0x3FFF));
        }
        return std::nullopt;
    }
    // JPEG: walk the marker segments up to a start-of-frame.
    qsizetype off = 2;
    // Each branch returns or moves at least one byte ahead, so the walk ends. It gives up at a
    // byte that is not 0xFF, where no marker can start.
    while (off + 9 < n && r.u8(off) == 0xFF) {
        const quint32 m = r.u8(off + 1);
        // A marker may be preceded by extra 0xFF fill bytes; they are passed one at a time.
        if (m == 0xFF) {
            off += 1;
        } else if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            // C4, C8 and CC lie in the same range but are not frame headers. In a frame header the
            // height, at byte 5, comes before the width, at byte 7.
            return sizeIfPositive(r.be16(off + 7), r.be16(off + 5));
        } else if ((m >= 0xD0 && m <= 0xD7) || m == 0xD8) {
            // These markers stand alone, with no length field after them.
            off += 2;
        } else {
            // The stored length counts its own two bytes but not the marker: a length of 16 moves
            // 18 bytes on.
            off += 2 + qsizetype(r.be16(off + 2));
        }
    }
    return std::nullopt;
}

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QStringView stripZeros(QStringView run)
{
    qsizetype i = 0;
    // The last digit is kept, so "000" becomes "0" and not an empty run.
    while (i + 1 < run.size() && run[i] == u'0')
        ++i;
    return run.sliced(i);
}

int sign(qsizetype v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int compareSegment(const QString &a, const QString &b)
{
    const QString la = a.toLower(), lb = b.toLower();
    qsizetype i = 0, j = 0;
    int tieBreak = 0;
    while (i < la.size() && j < lb.size()) {
        const QChar ca = la[i], cb = lb[j];
        if (!isAsciiDigit(ca) || !isAsciiDigit(cb)) {
            if (ca != cb)
                return ca.unicode() < cb.unicode() ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        qsizetype ei = i, ej = j;
        while (ei < la.size() && isAsciiDigit(la[ei]))
            ++ei;
        while (ej < lb.size() && isAsciiDigit(lb[ej]))
            ++ej;
        const QStringView ra = QStringView(la).sliced(i, ei - i), rb = QStringView(lb).sliced(j, ej - j);
        const QStringView sa = stripZeros(ra), sb = stripZeros(rb);
        // Without leading zeros the longer run is the larger number, and runs of equal length
        // compare as text. No conversion is needed, so a run of digits can be of any length.
        if (sa.size() != sb.size())
            return sa.size() < sb.size() ? -1 : 1;
        if (const int c = sa.compare(sb); c != 0)
            return sign(c);
        // The first difference in zero padding is remembered but counts only when the rest is
        // equal: "p1" comes before "p01", yet "p01a" before "p1b".
        if (tieBreak == 0)
            tieBreak = sign(ra.size() - rb.size());
        i = ei;
        j = ej;
    }
    const qsizetype leftA = la.size() - i, leftB = lb.size() - j;
    if (leftA != leftB)
        return leftA < leftB ? -1 : 1;
    if (tieBreak != 0)
        return tieBreak;
    return sign(QStringView(a).compare(QStringView(b)));
}

}  // namespace

int compareNatural(const QString &a, const QString &b)
{
    const QStringList sa = segmentsOf(a), sb = segmentsOf(b);
    for (qsizetype i = 0; i < sa.size() && i < sb.size(); ++i) {
        if (const int c = compareSegment(sa[i], sb[i]); c != 0)
            return c;
        const bool lastA = i == sa.size() - 1, lastB = i == sb.size() - 1;
        if (lastA != lastB)
            return lastA ? -1 : 1;
    }
    if (sa.size() != sb.size())
        return sa.size() < sb.size() ? -1 : 1;
    // Reached by paths that differ only in their "." segments, such as "./p1.jpg" and "p1.jpg";
    // the full texts decide.
    return sign(QStringView(a).compare(QStringView(b)));
}
