/*
 * Builds font tables as big-endian bytes and joins them into whole font files in memory, so a test
 * can feed a parser a font with one chosen property or one broken field. put16 and put32 append
 * the fields, the table builders each return one table body, and sfnt writes the directory and
 * places the bodies behind it. basicTables gives the set for a plain font, which with and without
 * then vary by tag. Tags, ranges and lengths are taken as given and not checked.
 */
#pragma once

// Small synthetic font files for the font tests: tables laid out as a real file lays them out.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <optional>
#include <tuple>

namespace font_fixtures {

// Each cast keeps the low 8 bits, so a value above 0xFFFF loses its upper part: 0x12345 is written
// as 23 45.
inline void put16(QByteArray &out, quint32 v)
{
    out.append(char(v >> 8)).append(char(v));
}
inline void put32(QByteArray &out, quint32 v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

struct NameRecord {
    quint16 platform, encoding, language, nameId;
    QString text;
};

// Text is Latin-1 for platform 1 and big-endian UTF-16 for the others, so "Bold" takes 4 bytes or
// 8.
inline QByteArray nameTable(const QList<NameRecord> &records)
{
    QByteArray strings;
    QByteArray out;
    put16(out, 0);
    put16(out, records.size());
    put16(out, 6 + 12 * records.size());
    for (const NameRecord &r : records) {
        QByteArray encoded;
        if (r.platform == 1) {
            encoded = r.text.toLatin1();
        } else {
            for (QChar c : r.text)
                put16(encoded, c.unicode());
        }
        put16(out, r.platform);
        put16(out, r.encoding);
        put16(out, r.language);
        put16(out, r.nameId);
        put16(out, encoded.size());
        // Counted from the start of the string storage, not of the table, so the first record gets
        // 0.
        put16(out, strings.size());
        strings += encoded;
    }
    return out + strings;
}

// A length under 46 has no room for the two style bytes at 44, so the style is left out and the
// table is just short.
inline QByteArray headTable(quint16 macStyle, int length = 54)
{
    QByteArray out(length, '\0');
    if (length >= 46)
        qToBigEndian<quint16>(macStyle, out.data() + 44);
    return out;
}

inline QByteArray os2Table(quint16 weightClass, quint16 selection = 0)
{
    QByteArray out(78, '\0');
    qToBigEndian<quint16>(weightClass, out.data() + 4);
    qToBigEndian<quint16>(selection, out.data() + 62);
    return out;
}

// A format 12 subtable: one group per range, each mapped to glyphs from 1.
inline QByteArray format12(const QList<QPair<quint32, quint32>> &ranges, std::optional<quint32> claimedGroups = std::nullopt)
{
    QByteArray out;
    put16(out, 12);
    put16(out, 0);
    put32(out, 16 + 12 * ranges.size());
    put32(out, 0);
    // Only the count is replaced. The length field above still describes the groups really
    // written, so a test can make the two disagree.
    put32(out, claimedGroups.value_or(ranges.size()));
    for (const auto &[start, end] : ranges) {
        put32(out, start);
        put32(out, end);
        put32(out, 1);
    }
    return out;
}

// A format 4 subtable mapping each range through a delta (glyph = code + 1), plus the closing 0xFFFF segment.
inline QByteArray format4(const QList<QPair<quint16, quint16>> &ranges)
{
    QList<QPair<quint16, quint16>> segs = ranges;
    segs.append({0xFFFF, 0xFFFF});
    QByteArray out;
    put16(out, 4);
    // The 14-byte header and the 2-byte pad after the end codes make 16, and each segment adds 2
    // bytes to four arrays: two ranges and the closing segment give 16 + 8 * 3 = 40.
    put16(out, 16 + 8 * segs.size());
    put16(out, 0);
    put16(out, 2 * segs.size());
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    for (const auto &s : segs)
        put16(out, s.second);
    put16(out, 0);
    for (const auto &s : segs)
        put16(out, s.first);
    for (int i = 0; i < segs.size(); ++i)
        put16(out, 1); // glyph = code + 1; 0xFFFF + 1 wraps to glyph 0
    for (int i = 0; i < segs.size(); ++i)
        put16(out, 0);
    return out;
}

inline QByteArray cmapTable(const QList<std::tuple<quint16, quint16, QByteArray>> &subtables)
{
    QByteArray out;
    put16(out, 0);
    put16(out, subtables.size());
    QByteArray bodies;
    const int headerSize = 4 + 8 * subtables.size();
    for (const auto &[platform, encoding, body] : subtables) {
        put16(out, platform);
        put16(out, encoding);
        put32(out, headerSize + bodies.size());
        bodies += body;
    }
    return out + bodies;
}

inline QByteArray fvarTable(const QStringList &axes)
{
    QByteArray out;
    put16(out, 1);
    put16(out, 0);
    put16(out, 16); // axes array offset
    put16(out, 2);
    put16(out, axes.size());
    put16(out, 20); // axis record size
    put16(out, 0);
    put16(out, 0);
    for (const QString &tag : axes) {
        // A tag must have four characters, which with the 16 zero bytes fill the record size of 20
        // declared above.
        out += tag.toLatin1();
        out += QByteArray(16, '\0');
    }
    return out;
}

// Latin code points only, through format 4.
inline QByteArray latinCmap()
{
    return cmapTable({{3, 1, format4({{'A', 'Z'}, {'a', 'z'}})}});
}

// An SFNT font from tables in the given order; the directory starts at `base` within the file.
inline QByteArray sfnt(const QList<QPair<QString, QByteArray>> &tables, QByteArray signature = QByteArray("\x00\x01\x00\x00", 4),
                int base = 0)
{
    QByteArray out;
    out += signature;
    put16(out, tables.size());
    out += QByteArray(6, '\0');
    // Bodies start behind the directory: with five tables and base 0 that is 12 + 80 = 92.
    int offset = base + 12 + 16 * tables.size();
    QByteArray bodies;
    for (const auto &[tag, body] : tables) {
        out += tag.toLatin1();
        put32(out, 0);
        put32(out, offset + bodies.size());
        // The length is the unpadded one. A 54-byte head at 92 is filled up to 56, so the next
        // table starts at 148.
        put32(out, body.size());
        bodies += body;
        while (bodies.size() % 4)
            bodies.append('\0');
    }
    return out + bodies;
}

// The order matters to tests that patch the directory by record index: cmap is record 1.
inline QList<QPair<QString, QByteArray>> basicTables(const QString &family = QStringLiteral("Serif"))
{
    return {{"head", headTable(0)},
            {"cmap", latinCmap()},
            {"name", nameTable({{3, 1, 0x0409, 1, family}})},
            {"glyf", QByteArray(4, '\0')},
            {"loca", QByteArray(4, '\0')}};
}

inline QList<QPair<QString, QByteArray>> without(QList<QPair<QString, QByteArray>> tables, const QStringList &tags)
{
    tables.removeIf([&](const auto &t) { return tags.contains(t.first); });
    return tables;
}

// The replaced table moves to the end of the list, so its directory record moves too.
inline QList<QPair<QString, QByteArray>> with(QList<QPair<QString, QByteArray>> tables, const QString &tag, const QByteArray &body)
{
    tables.removeIf([&](const auto &t) { return t.first == tag; });
    tables.append({tag, body});
    return tables;
}

} // namespace font_fixtures
