/*
 * Reads a font file's tables straight from its bytes and reports its family, weight, slant, weight
 * axis and covered scripts. parseFontFile checks size and signature, then hands a Bytes view to
 * parseTables, which indexes the table directory before reading name, head, OS/2, fvar and cmap. A
 * numeric or tag read past the end throws RangeError, which parseFontFile turns into a damaged
 * FontFileException, so its callers handle one exception type for bad files. The kProbes table
 * serves both script detection and the public label and probe texts.
 */
#include "features/reader/domain/font_file_parser.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <vector>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace {

// A read outside the file's bytes.
class RangeError : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

// Big-endian, bounds-checked reads over the file's bytes.
class Bytes
{
public:
    // Keeps a pointer and a size but no copy, so the QByteArray must stay alive and unmodified for
    // as long as the view is used.
    explicit Bytes(const QByteArray &data)
        : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(quint64(data.size()))
    {
    }
    quint64 size() const { return m_size; }
    // Subtracts instead of adding so that a huge offset plus length cannot wrap round. In a
    // 10-byte file, offset 8 with length 4 fails because 4 > 10 - 8; the first test keeps that
    // subtraction from going below zero.
    bool fits(quint64 offset, quint64 length) const { return offset <= m_size && length <= m_size - offset; }

    quint16 u16(quint64 offset) const
    {
        need(offset, 2);
        return quint16((m_data[offset] << 8) | m_data[offset + 1]);
    }
    quint32 u32(quint64 offset) const
    {
        need(offset, 4);
        return (quint32(m_data[offset]) << 24) | (quint32(m_data[offset + 1]) << 16) | (quint32(m_data[offset + 2]) << 8)
            | quint32(m_data[offset + 3]);
    }
    // Turns each byte into one character and trims nothing, so a padded tag such as "CFF " keeps
    // its space and must be looked up with it.
    QString tag(quint64 offset) const
    {
        need(offset, 4);
        QString out;
        for (int i = 0; i < 4; ++i)
            out.append(QChar(ushort(m_data[offset + i])));
        return out;
    }
    // Does no bounds check: the caller must already have passed the whole range it will read to
    // fits().
    const uchar *at(quint64 offset) const { return m_data + offset; }

private:
    void need(quint64 offset, quint64 length) const
    {
        if (!fits(offset, length))
            throw RangeError("read of " + std::to_string(length) + " bytes at " + std::to_string(offset)
                             + " beyond the file's " + std::to_string(m_size) + " bytes");
    }

    const uchar *m_data;
    quint64 m_size;
};

// Where a table lies, counted from the first byte of the file, also for a font inside a
// collection. The fields are 64 bits wide so that adding two 32-bit values from the directory
// cannot overflow.
struct Table {
    quint64 offset = 0;
    quint64 length = 0;
};

// Joins byte pairs, high byte first, into UTF-16 code units; surrogate pairs stay as two units. An
// odd last byte is dropped.
QString utf16be(const uchar *data, quint64 length)
{
    QString out;
    out.reserve(int(length / 2));
    for (quint64 i = 0; i + 1 < length; i += 2)
        out.append(QChar(ushort((data[i] << 8) | data[i + 1])));
    return out;
}

// The family (ID 1) and typographic family (ID 16) names, each the best-ranked readable record.
QString readFamily(const Bytes &b, const Table &name)
{
    const quint64 count = b.u16(name.offset + 2);
    // Text offsets in the records count from this storage area, not from the start of the table.
    const quint64 storage = name.offset + b.u16(name.offset + 4);
    // Rank 0 means nothing found yet; every readable record ranks at least 1 and so replaces it.
    struct Best {
        int rank = 0;
        QString text;
    };
    Best family, typographic;
    for (quint64 i = 0; i < count; ++i) {
        const quint64 rec = name.offset + 6 + i * 12;
        const quint16 platform = b.u16(rec);
        const quint16 encoding = b.u16(rec + 2);
        const quint16 language = b.u16(rec + 4);
        const quint16 nameId = b.u16(rec + 6);
        if (nameId != 1 && nameId != 16)
            continue;
        const quint64 length = b.u16(rec + 8);
        const quint64 start = storage + b.u16(rec + 10);
        // A record whose text lies outside the file is passed over, so one bad entry does not
        // reject a font that has another usable name. A record header outside the file still
        // throws.
        if (!b.fits(start, length))
            continue;
        // Ranks run from 4 for platform 3 with language 0x0409, through 3 for its other languages
        // and 2 for platform 0, down to 1 for single-byte platform 1 text. Other platform and
        // encoding pairs are skipped because their text is not decoded here.
        int rank = 0;
        QString text;
        if (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10)) {
            rank = language == 0x0409 ? 4 : 3;
            text = utf16be(b.at(start), length);
        } else if (platform == 0) {
            rank = 2;
            text = utf16be(b.at(start), length);
        } else if (platform == 1 && encoding == 0) {
            rank = 1;
            text = QString::fromLatin1(reinterpret_cast<const char *>(b.at(start)), qsizetype(length));
        } else {
            continue;
        }
        // Blank names are dropped before ranking; otherwise an empty high-ranked record would
        // displace a readable lower one.
        if (text.trimmed().isEmpty())
            continue;
        Best &slot = nameId == 1 ? family : typographic;
        // The comparison is strict, so the first of several equally ranked records wins.
        if (rank > slot.rank)
            slot = Best{rank, text};
    }
    // The typographic name wins whatever its rank: a rank 1 entry under ID 16 is preferred to a
    // rank 4 entry under ID 1.
    const QString chosen = !typographic.text.isEmpty() ? typographic.text : family.text;
    if (chosen.isEmpty())
        throw FontFileException(FontFileProblem::damaged, QStringLiteral("no family name"));
    return chosen.trimmed();
}

// Which of a set of code points the font maps to a glyph other than glyph 0, through one character-map
// subtable. All probes are answered in one pass over the subtable: each code point is decided by the first
// segment (format 4: whose end code is at least the code point) or group (format 12: that contains it) in
// file order, as a lookup of that one code point would decide it.
class CharacterMap
{
public:
    // Picks the first format 12 subtable among the accepted records, or else the first format 4
    // one. Format 12 is preferred because it can also hold code points above 0xFFFF. With neither,
    // the map keeps format 0 and maps nothing, so the font still parses but covers no script.
    static CharacterMap read(const Bytes &b, const Table &cmap)
    {
        const quint64 count = b.u16(cmap.offset + 2);
        std::optional<quint64> format12, format4;
        for (quint64 i = 0; i < count; ++i) {
            const quint64 rec = cmap.offset + 4 + i * 8;
            const quint16 platform = b.u16(rec);
            const quint16 encoding = b.u16(rec + 2);
            // Platform 0 is accepted with any encoding. Other records are skipped before their
            // subtable offset is followed, so a bad offset there does no harm.
            if (!(platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))))
                continue;
            const quint64 sub = cmap.offset + b.u32(rec + 4);
            const quint16 format = b.u16(sub);
            if (format == 12 && !format12)
                format12 = sub;
            else if (format == 4 && !format4)
                format4 = sub;
        }
        CharacterMap map(b);
        if (format12) {
            map.m_format = 12;
            map.m_sub = *format12;
            map.m_groups = b.u32(*format12 + 12);
            // Every group must lie inside the file; the count itself is never trusted to size anything.
            if (!b.fits(*format12 + 16, map.m_groups * 12))
                throw RangeError("format 12 groups reach beyond the file");
        } else if (format4) {
            map.m_format = 4;
            map.m_sub = *format4;
            // The file stores twice the number of segments.
            map.m_segments = b.u16(*format4 + 6) / 2;
        }
        return map;
    }

    // `probes` sorted ascending, without repeats; answers the mapped ones.
    QSet<char32_t> mapped(const std::vector<char32_t> &probes) const
    {
        QSet<char32_t> out;
        if (m_format == 12)
            mapFormat12(probes, out);
        else if (m_format == 4)
            mapFormat4(probes, out);
        return out;
    }

private:
    explicit CharacterMap(const Bytes &b) : m_b(b) {}

    // Decides all open probes group by group. Probes stay sorted throughout, which both the front
    // and back tests and the binary searches rely on.
    void mapFormat12(const std::vector<char32_t> &probes, QSet<char32_t> &out) const
    {
        std::vector<char32_t> open = probes;
        const uchar *groups = m_b.at(m_sub + 16); // bounds checked when the map was read
        auto u32 = [](const uchar *p) {
            return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
        };
        for (quint64 g = 0; g < m_groups && !open.empty(); ++g) {
            const uchar *at = groups + g * 12;
            const quint32 start = u32(at);
            const quint32 end = u32(at + 4);
            if (end < open.front() || start > open.back())
                continue;
            auto first = std::lower_bound(open.begin(), open.end(), char32_t(start));
            // Searching from first also copes with a group whose end is below its start: the
            // result is first itself, and the group is skipped as empty.
            auto last = std::upper_bound(first, open.end(), char32_t(end));
            if (first == last)
                continue;
            // Held in 64 bits so that adding the distance into the group cannot wrap to 0 and make
            // a mapped code point look unmapped.
            const quint64 startGlyph = u32(at + 8);
            for (auto it = first; it != last; ++it) {
                if (startGlyph + (*it - start) != 0)
                    out.insert(*it);
            }
            // Decided probes leave the list even when their glyph was 0, so a later overlapping
            // group cannot change the answer. With 0x41, 0x61 and 0x7A open, a group 0x41 to 0x5A
            // removes the first and leaves two.
            open.erase(first, last);
        }
    }

    // Walks the segments' four parallel arrays (end codes, start codes, deltas, range offsets)
    // alongside the sorted probes. Both indexes only move forward, so one pass is enough.
    void mapFormat4(const std::vector<char32_t> &probes, QSet<char32_t> &out) const
    {
        const quint64 seg = m_segments;
        const quint64 ends = m_sub + 14;
        // The start codes begin at 16 rather than 14 plus the end codes, because a two-byte pad
        // follows the end codes.
        const quint64 starts = m_sub + 16 + 2 * seg;
        const quint64 deltas = starts + 2 * seg;
        const quint64 ranges = deltas + 2 * seg;
        // Code points above 0xFFFF are never mapped; the rest are decided in ascending order, each by the first
        // segment whose end code reaches it.
        std::vector<char32_t> open;
        for (char32_t cp : probes) {
            if (cp <= 0xFFFF)
                open.push_back(cp);
        }
        size_t next = 0;
        for (quint64 i = 0; i < seg && next < open.size(); ++i) {
            const quint16 end = m_b.u16(ends + 2 * i);
            if (end < open[next])
                continue;
            const quint16 start = m_b.u16(starts + 2 * i);
            const quint16 delta = m_b.u16(deltas + 2 * i);
            const quint64 rangeAt = ranges + 2 * i;
            const quint16 range = m_b.u16(rangeAt);
            for (; next < open.size() && open[next] <= end; ++next) {
                const char32_t cp = open[next];
                // The segment's end reaches this code point but its start lies beyond it, so it
                // falls in a gap. It is settled as unmapped, and later segments are not asked.
                if (start > cp)
                    continue;
                if (range == 0) {
                    // The sum is taken modulo 65536, which is how negative deltas work: code point
                    // 65 with delta 65474 gives 65539, hence glyph 3.
                    if (quint16(cp + delta) != 0)
                        out.insert(cp);
                    continue;
                }
                // The range offset counts from the position of its own entry in the array, not
                // from the start of the subtable.
                const quint64 glyphAt = rangeAt + range + 2 * (cp - start);
                // A glyph entry outside the file leaves just this code point unmapped; the segment
                // arrays themselves throw when they run past the end.
                if (!m_b.fits(glyphAt, 2))
                    continue;
                const quint16 stored = m_b.u16(glyphAt);
                // A stored 0 means no glyph and must be tested before the delta is added, or the
                // delta would turn it into a seemingly valid glyph.
                if (stored != 0 && quint16(stored + delta) != 0)
                    out.insert(cp);
            }
        }
    }

    // A reference, so the Bytes view must outlive the map.
    const Bytes &m_b;
    int m_format = 0;
    quint64 m_sub = 0;
    quint64 m_groups = 0;
    quint64 m_segments = 0;
};

struct ScriptProbe {
    FontScript script;
    const char16_t *label;
    const char16_t *probe;
};

// Rows are indexed by the FontScript value in fontScriptLabel and fontScriptProbe, so their order
// must match the enumeration. A new script needs a new row in the same position, and the size 11
// here and in ProbeCodePoints has to grow with it.
constexpr std::array<ScriptProbe, 11> kProbes{{
    {FontScript::Latin, u"Latin", u"aezAEZ"},
    {FontScript::Vietnamese, u"Ti\u1EBFng Vi\u1EC7t", u"\u1EAF\u1EC7\u1EEF\u1EE3\u0111\u01AF"},
    {FontScript::Greek, u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", u"\u03B1\u03C9\u03A3"},
    {FontScript::Cyrillic, u"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430", u"\u0434\u044F\u0416"},
    {FontScript::Arabic, u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", u"\u0628\u0639"},
    {FontScript::Hebrew, u"\u05E2\u05D1\u05E8\u05D9\u05EA", u"\u05D0\u05E9"},
    {FontScript::Thai, u"\u0E44\u0E17\u0E22", u"\u0E01\u0E2D"},
    {FontScript::Devanagari, u"\u0926\u0947\u0935\u0928\u093E\u0917\u0930\u0940", u"\u0915\u092E"},
    {FontScript::Cjk, u"\u6F22\u5B57", u"\u7684\u4EBA\u56FD"},
    {FontScript::Kana, u"\u304B\u306A", u"\u3042\u30A2"},
    {FontScript::Hangul, u"\uD55C\uAE00", u"\uD55C\uAE00"},
}};

// The probe texts as code points (surrogate pairs combined): per script, and all of them sorted without repeats.
struct ProbeCodePoints {
    std::array<std::vector<char32_t>, 11> perScript;
    std::vector<char32_t> all;
};

const ProbeCodePoints &probeCodePoints()
{
    // Built once on first use; C++ makes the initialisation of a local static thread-safe, so
    // fonts can be parsed on several threads at once.
    static const ProbeCodePoints points = [] {
        ProbeCodePoints p;
        for (size_t s = 0; s < kProbes.size(); ++s) {
            for (char32_t cp : QString::fromUtf16(kProbes[s].probe).toUcs4()) {
                p.perScript[s].push_back(cp);
                p.all.push_back(cp);
            }
        }
        // CharacterMap::mapped requires ascending input without repeats, and unique removes only
        // neighbouring repeats, so the sort must come first.
        std::sort(p.all.begin(), p.all.end());
        p.all.erase(std::unique(p.all.begin(), p.all.end()), p.all.end());
        return p;
    }();
    return points;
}

// Throws FontFileException for structural faults it recognises and lets RangeError pass up to
// parseFontFile.
FontFileInfo parseTables(const Bytes &b, FontFileKind kind)
{
    quint64 fontStart = 0;
    if (kind == FontFileKind::collection) {
        if (b.u32(8) == 0)
            throw FontFileException(FontFileProblem::damaged, QStringLiteral("empty collection"));
        // Only the first font of a collection is read; its table directory starts at this offset.
        fontStart = b.u32(12);
    }
    const quint16 numTables = b.u16(fontStart + 4);
    // Limits the directory loop and rejects implausible headers before any record is read.
    if (numTables == 0 || numTables > 200)
        throw FontFileException(FontFileProblem::damaged, QStringLiteral("numTables %1").arg(numTables));
    QHash<QString, Table> tables;
    for (quint64 i = 0; i < numTables; ++i) {
        const quint64 rec = fontStart + 12 + i * 16;
        const QString tag = b.tag(rec);
        const Table table{b.u32(rec + 8), b.u32(rec + 12)};
        // Checking every table here lets the reads below rely on table starts lying in the file. A
        // table ending exactly at the last byte passes.
        if (table.offset + table.length > b.size())
            throw FontFileException(FontFileProblem::damaged, tag + QStringLiteral(" out of bounds"));
        // If a tag occurs twice, the later record replaces the earlier one.
        tables.insert(tag, table);
    }
    for (const char *required : {"head", "cmap", "name"}) {
        if (!tables.contains(QLatin1String(required)))
            throw FontFileException(FontFileProblem::damaged, QStringLiteral("no %1 table").arg(QLatin1String(required)));
    }
    // Either glyf and loca together or one of the two CFF tables is needed; glyf without loca does
    // not count.
    const bool outlines = (tables.contains(QStringLiteral("glyf")) && tables.contains(QStringLiteral("loca")))
        || tables.contains(QStringLiteral("CFF ")) || tables.contains(QStringLiteral("CFF2"));
    if (!outlines)
        throw FontFileException(FontFileProblem::damaged, QStringLiteral("no outlines"));

    FontFileInfo info;
    info.kind = kind;
    info.family = readFamily(b, tables.value(QStringLiteral("name")));

    const Table head = tables.value(QStringLiteral("head"));
    // The style field takes bytes 44 and 45, hence the minimum of 46; a shorter table gives
    // regular weight and upright.
    const quint16 macStyle = head.length >= 46 ? b.u16(head.offset + 44) : 0;
    info.weight = (macStyle & 1) ? 700 : 400;
    info.italic = (macStyle & 2) != 0;
    if (tables.contains(QStringLiteral("OS/2"))) {
        const Table os2 = tables.value(QStringLiteral("OS/2"));
        if (os2.length >= 64) {
            const int weightClass = b.u16(os2.offset + 4);
            // Values 1 to 9 are read as hundreds, so 4 becomes 400. From 100 to 1000 the value is
            // rounded to the nearest hundred and capped: 350 gives 400, and 950 rounds to 1000 and
            // ends at 900. Anything else keeps the weight taken from head.
            if (weightClass >= 1 && weightClass <= 9)
                info.weight = weightClass * 100;
            else if (weightClass >= 100 && weightClass <= 1000)
                info.weight = std::clamp(int(std::lround(weightClass / 100.0)) * 100, 100, 900);
            // These bits can only add the italic mark; they do not clear one already set from
            // head.
            const quint16 selection = b.u16(os2.offset + 62);
            if (selection & ((1 << 0) | (1 << 9)))
                info.italic = true;
        }
    }

    if (tables.contains(QStringLiteral("fvar"))) {
        const Table fvar = tables.value(QStringLiteral("fvar"));
        if (fvar.length >= 16) {
            const quint64 axes = b.u16(fvar.offset + 4);
            const quint64 axisCount = b.u16(fvar.offset + 8);
            const quint64 recordSize = b.u16(fvar.offset + 10);
            // Stops at the first weight axis. The step between axis records comes from the file
            // rather than being fixed.
            for (quint64 i = 0; i < axisCount && !info.variable; ++i)
                info.variable = b.tag(fvar.offset + axes + i * recordSize) == QLatin1String("wght");
        }
    }

    const CharacterMap cmap = CharacterMap::read(b, tables.value(QStringLiteral("cmap")));
    // All scripts are probed in a single call, so the character map is walked once instead of once
    // per script.
    const QSet<char32_t> mapped = cmap.mapped(probeCodePoints().all);
    for (size_t s = 0; s < kProbes.size(); ++s) {
        const std::vector<char32_t> &needed = probeCodePoints().perScript[s];
        // A script counts only when every probe character is mapped; a font with a, e and z but no
        // capital Z does not cover Latin.
        if (std::all_of(needed.begin(), needed.end(), [&](char32_t cp) { return mapped.contains(cp); }))
            info.scripts.append(kProbes[s].script);
    }
    return info;
}

QString problemName(FontFileProblem problem)
{
    switch (problem) {
    case FontFileProblem::notAFont: return QStringLiteral("notAFont");
    case FontFileProblem::webFont: return QStringLiteral("webFont");
    case FontFileProblem::damaged: return QStringLiteral("damaged");
    case FontFileProblem::tooLarge: return QStringLiteral("tooLarge");
    }
    return QString();
}

} // namespace

FontFileException::FontFileException(FontFileProblem problem, QString detail)
    : m_problem(problem), m_detail(std::move(detail))
{
    // Built in the body, after the members that toString reads are set. what() returns a pointer
    // into this string, so it must live as long as the exception.
    m_text = toString().toStdString();
}

QString FontFileException::toString() const
{
    QString out = QStringLiteral("FontFileException(FontFileProblem.") + problemName(m_problem);
    if (!m_detail.isEmpty())
        out += QStringLiteral(": ") + m_detail;
    return out + QLatin1Char(')');
}

QString fontScriptLabel(FontScript script)
{
    return QString::fromUtf16(kProbes[size_t(script)].label);
}

QString fontScriptProbe(FontScript script)
{
    return QString::fromUtf16(kProbes[size_t(script)].probe);
}

// Looks at no more than the first four bytes, so a caller may pass just the start of a file; fewer
// than four give unknown.
FontFileKind sniffFontKind(const QByteArray &head)
{
    if (head.size() < 4)
        return FontFileKind::unknown;
    const QByteArray sig = head.left(4);
    // The length is given explicitly because the signature begins with a zero byte, at which a
    // plain C string would end.
    if (sig == QByteArray("\x00\x01\x00\x00", 4) || sig == "true")
        return FontFileKind::trueType;
    if (sig == "OTTO")
        return FontFileKind::openTypeCff;
    if (sig == "ttcf")
        return FontFileKind::collection;
    if (sig == "wOFF")
        return FontFileKind::woff;
    if (sig == "wOF2")
        return FontFileKind::woff2;
    return FontFileKind::unknown;
}

FontFileInfo parseFontFile(const QByteArray &bytes)
{
    // Checked before anything is parsed; a file of exactly the limit passes.
    if (qint64(bytes.size()) > kMaxFontFileBytes)
        throw FontFileException(FontFileProblem::tooLarge);
    const FontFileKind kind = sniffFontKind(bytes.left(4));
    // Web fonts are recognised but refused under their own problem, so the caller can tell them
    // from files that are no font at all.
    if (kind == FontFileKind::woff || kind == FontFileKind::woff2)
        throw FontFileException(FontFileProblem::webFont);
    if (kind == FontFileKind::unknown)
        throw FontFileException(FontFileProblem::notAFont);
    try {
        const Bytes view(bytes);
        return parseTables(view, kind);
    } catch (const RangeError &e) {
        // The RangeError text, with the offset and file size, becomes the detail for log lines.
        throw FontFileException(FontFileProblem::damaged, QString::fromUtf8(e.what()));
    }
}
