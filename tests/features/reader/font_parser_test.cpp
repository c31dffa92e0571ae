/*
 * Checks parseFontFile and its helpers against fonts built in memory: which kind the signature
 * gives, what is refused and with which problem and detail, and how family, weight, italic,
 * variable axis and scripts are read. Most tests start from basicTables, swap or damage one table,
 * wrap the result with sfnt and parse it, so a wrong result points at that one table. Refusals go
 * through problemOf, which turns the thrown exception into a value to compare. The last test reads
 * installed fonts instead and is skipped where none can be opened.
 */
#include "features/reader/domain/font_file_parser.h"
#include "font_fixtures.h"

#include <QFile>
#include <QMap>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace font_fixtures;

namespace {

// Expects a refusal. If the bytes parse, the test is marked failed, and the value returned after
// that only satisfies the signature. The detail is written only on a refusal and only when the
// caller passed a place for it.
FontFileProblem problemOf(const QByteArray &bytes, QString *detail = nullptr)
{
    try {
        parseFontFile(bytes);
    } catch (const FontFileException &e) {
        if (detail)
            *detail = e.detail();
        return e.problem();
    }
    ADD_FAILURE() << "parsed";
    return FontFileProblem::notAFont;
}

} // namespace

TEST(FontFileParser, SniffingAndRefusalsBeforeAnyTable)
{
    // The first two entries give their length because a plain literal would end at its first zero
    // byte. "wOFFxx" shows that bytes after the fourth have no say.
    const struct {
        QByteArray head;
        FontFileKind kind;
    } sniffs[] = {
        {QByteArray("\x00\x01\x00", 3), FontFileKind::unknown},
        {QByteArray("\x00\x01\x00\x00", 4), FontFileKind::trueType},
        {"true", FontFileKind::trueType},
        {"OTTO", FontFileKind::openTypeCff},
        {"ttcf", FontFileKind::collection},
        {"wOFFxx", FontFileKind::woff},
        {"wOF2", FontFileKind::woff2},
        {"PK\x03\x04", FontFileKind::unknown},
    };
    for (const auto &s : sniffs)
        EXPECT_EQ(sniffFontKind(s.head), s.kind) << s.head.toHex().constData();

    // Starts non-empty, so the check for an empty detail proves that it was overwritten.
    QString detail = "x";
    EXPECT_EQ(problemOf("wOF2", &detail), FontFileProblem::webFont); // damaged beyond the signature: still a web font
    EXPECT_TRUE(detail.isEmpty());
    EXPECT_EQ(problemOf("wOFF\xff\xff"), FontFileProblem::webFont);
    EXPECT_EQ(problemOf("abc"), FontFileProblem::notAFont);
    EXPECT_EQ(problemOf(QByteArray()), FontFileProblem::notAFont);
    EXPECT_EQ(FontFileException(FontFileProblem::damaged, "no outlines").toString(),
              "FontFileException(FontFileProblem.damaged: no outlines)");
    EXPECT_EQ(FontFileException(FontFileProblem::tooLarge).toString(), "FontFileException(FontFileProblem.tooLarge)");
}

TEST(FontFileParser, SizeLimitIsExactlyFortyMebibytes)
{
    QByteArray font = sfnt(basicTables());
    // The fill goes behind the last table, where no directory record points, so only the total
    // size changes: 40 * 1024 * 1024 bytes still parse and one more is refused.
    font.append(QByteArray(kMaxFontFileBytes - font.size(), '\0'));
    ASSERT_EQ(font.size(), 41'943'040);
    EXPECT_EQ(parseFontFile(font).family, "Serif");
    font.append('\0');
    EXPECT_EQ(problemOf(font), FontFileProblem::tooLarge);
}

TEST(FontFileParser, DamagedStructures)
{
    QByteArray outOfBounds = sfnt(basicTables());
    // A record holds tag, checksum, offset and length, 4 bytes each, so the offset is at 8. The
    // value is close to the signed 32-bit maximum: adding the 52 bytes of this cmap passes it, so
    // a sum held in 32 signed bits would wrap and look small.
    qToBigEndian<quint32>(0x7FFFFFF0, outOfBounds.data() + 12 + 16 * 1 + 8); // the cmap record's offset
    QByteArray noTables = sfnt(basicTables());
    // The table count stands right behind the 4-byte signature.
    qToBigEndian<quint16>(0, noTables.data() + 4);
    QByteArray manyTables = sfnt(basicTables());
    qToBigEndian<quint16>(201, manyTables.data() + 4);
    QByteArray emptyCollection("ttcf\x00\x01\x00\x00\x00\x00\x00\x00", 12);

    // The detail is compared as well as the problem, which fixes what is reported first: with head
    // and cmap both missing it is head. The blank-name case also shows that the style name "Bold"
    // (id 2) does not stand in for a family.
    const struct {
        const char *name;
        QByteArray bytes;
        QString detail;
    } cases[] = {
        {"numTables 0", noTables, "numTables 0"},
        {"numTables 201", manyTables, "numTables 201"},
        {"record beyond the file", outOfBounds, "cmap out of bounds"},
        {"head and cmap missing", sfnt(without(basicTables(), {"head", "cmap"})), "no head table"},
        {"name missing", sfnt(without(basicTables(), {"name"})), "no name table"},
        {"glyf without loca", sfnt(without(basicTables(), {"loca"})), "no outlines"},
        {"empty collection", emptyCollection, "empty collection"},
        {"only blank names", sfnt(with(basicTables(), "name", nameTable({{3, 1, 0x409, 1, "  "}, {3, 1, 0x409, 2, "Bold"}}))),
         "no family name"},
    };
    for (const auto &c : cases) {
        QString detail;
        EXPECT_EQ(problemOf(c.bytes, &detail), FontFileProblem::damaged) << c.name;
        EXPECT_EQ(detail, c.detail) << c.name;
    }

    // Reads that run off the end become `damaged` with a text, never a crash.
    const QByteArray whole = sfnt(basicTables());
    // The cuts end at different depths: 6 right after the table count, 20 inside the first record,
    // and 60 after three of the five records, since the whole directory takes 92 bytes.
    for (int cut : {6, 20, 60})
        EXPECT_EQ(problemOf(whole.left(cut)), FontFileProblem::damaged) << cut;

    // A format 12 group count far beyond the file is refused without being trusted.
    QString detail;
    // One group is present while the count claims 4294967295. At 12 bytes each that is over 51 GB,
    // and the product does not fit in 32 bits.
    const QByteArray hugeGroups
        = sfnt(with(basicTables(), "cmap", cmapTable({{3, 10, format12({{'a', 'z'}}, 0xFFFFFFFFu)}})));
    EXPECT_EQ(problemOf(hugeGroups, &detail), FontFileProblem::damaged);
    EXPECT_FALSE(detail.isEmpty());
}

TEST(FontFileParser, OutlinesAndCollections)
{
    // CFF2 alone has to count as outlines here, since glyf and loca are taken out.
    const FontFileInfo cff2 = parseFontFile(
        sfnt(with(without(basicTables(), {"glyf", "loca"}), "CFF2", QByteArray(8, '\0')), "OTTO"));
    EXPECT_EQ(cff2.kind, FontFileKind::openTypeCff);
    EXPECT_EQ(parseFontFile(sfnt(basicTables(), "true")).kind, FontFileKind::trueType);

    // The first font of a collection, its table offsets counted from the start of the file.
    QByteArray collection("ttcf\x00\x01\x00\x00\x00\x00\x00\x02", 12);
    // The 12-byte header and two 4-byte offsets end at 20, where the first font begins. The same
    // 20 goes to sfnt as its base; without it each table offset would point 20 bytes too early.
    put32(collection, 20);
    put32(collection, 0); // the second font's offset, never read
    collection += sfnt(basicTables("Collected"), QByteArray("\x00\x01\x00\x00", 4), 20);
    const FontFileInfo info = parseFontFile(collection);
    EXPECT_EQ(info.kind, FontFileKind::collection);
    EXPECT_EQ(info.family, "Collected");
}

TEST(FontFileParser, FamilyNameRanking)
{
    // Each case replaces the whole name table, so the records listed are the only names the parser
    // can choose from. Id 1 is the family and id 16 the typographic family.
    const struct {
        const char *name;
        QList<NameRecord> records;
        QString family;
    } cases[] = {
        {"Windows English wins whatever the order",
         {{1, 0, 0, 1, "Mac"}, {0, 3, 0, 1, "Unicode"}, {3, 1, 0x040C, 1, "French"}, {3, 1, 0x0409, 1, "English"}},
         "English"},
        {"of two other languages the first wins", {{3, 1, 0x040C, 1, "First"}, {3, 1, 0x0407, 1, "Second"}}, "First"},
        {"Unicode over Macintosh", {{1, 0, 0, 1, "Mac"}, {0, 4, 0, 1, "Unicode"}}, "Unicode"},
        {"Macintosh Roman as Latin-1", {{1, 0, 0, 1, QStringLiteral("Caf\u00e9")}}, QString::fromUtf8("Café")},
        {"unknown platforms skipped", {{2, 0, 0, 1, "Iso"}, {3, 1, 0x409, 1, "Win"}}, "Win"},
        {"typographic family first, trimmed", {{3, 1, 0x409, 1, "Serif Bold"}, {3, 1, 0x409, 16, " Serif "}}, "Serif"},
        {"blank typographic family ignored", {{3, 1, 0x409, 1, "Serif"}, {3, 1, 0x409, 16, "   "}}, "Serif"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseFontFile(sfnt(with(basicTables(), "name", nameTable(c.records)))).family, c.family) << c.name;

    // A string that would end beyond the file is passed over.
    QByteArray name = nameTable({{3, 1, 0x409, 1, "Kept"}, {3, 1, 0x409, 16, "Cut"}});
    // The second record starts at 6 + 12 and its string offset is the last field, 10 bytes in.
    // Offset 0xF000 lies far behind this small file, so the typographic name is dropped and the
    // plain family is used instead of the font being refused.
    qToBigEndian<quint16>(0xF000, name.data() + 6 + 12 + 10);
    EXPECT_EQ(parseFontFile(sfnt(with(basicTables(), "name", name))).family, "Kept");
}

TEST(FontFileParser, WeightItalicAndWeightAxis)
{
    // Style bit 0 of head means bold and bit 1 italic, so 3 is both. A weight class in OS/2 goes
    // before them: 5 is read as 500, 450 rounds up to 500, and 950 and 1000 end at 900. With 50
    // and 1100 the class is ignored and the bold bit gives 700. Selection bits 0 (italic) and 9
    // (oblique) each make the face italic.
    const struct {
        quint16 macStyle;
        int headLength;
        std::optional<quint16> weightClass;
        quint16 selection;
        int weight;
        bool italic;
    } cases[] = {
        {0, 54, std::nullopt, 0, 400, false},
        {3, 54, std::nullopt, 0, 700, true},
        {3, 40, std::nullopt, 0, 400, false}, // head too short for its style bits
        {0, 54, 5, 0, 500, false},
        {0, 54, 950, 0, 900, false},
        {0, 54, 1000, 0, 900, false},
        {0, 54, 450, 0, 500, false},
        {1, 54, 50, 0, 700, false},
        {1, 54, 1100, 0, 700, false},
        {0, 54, 400, 1 << 0, 400, true},
        {0, 54, 400, 1 << 9, 400, true},
    };
    for (const auto &c : cases) {
        auto tables = with(basicTables(), "head", headTable(c.macStyle, c.headLength));
        // Without a weight class there is no OS/2 table at all, so those cases test the fallback
        // to head.
        if (c.weightClass)
            tables = with(tables, "OS/2", os2Table(*c.weightClass, c.selection));
        const FontFileInfo info = parseFontFile(sfnt(tables));
        EXPECT_EQ(info.weight, c.weight) << c.weightClass.value_or(0) << " style " << c.macStyle;
        EXPECT_EQ(info.italic, c.italic) << c.weightClass.value_or(0) << " selection " << c.selection;
    }

    // wght comes second here, so the search has to step over a whole axis record to find it. A
    // width axis alone does not make the font count as variable.
    EXPECT_TRUE(parseFontFile(sfnt(with(basicTables(), "fvar", fvarTable({"wdth", "wght"})))).variable);
    EXPECT_FALSE(parseFontFile(sfnt(with(basicTables(), "fvar", fvarTable({"wdth"})))).variable);
    EXPECT_FALSE(parseFontFile(sfnt(basicTables())).variable);
}

TEST(FontFileParser, ScriptsFromTheCharacterMap)
{
    auto scriptsOf = [](const QByteArray &cmap) { return parseFontFile(sfnt(with(basicTables(), "cmap", cmap))).scripts; };
    using S = QList<FontScript>;
    EXPECT_EQ(scriptsOf(latinCmap()), S{FontScript::Latin});
    EXPECT_EQ(scriptsOf(cmapTable({{3, 1, format4({{'A', 'Y'}, {'a', 'z'}})}})), S{}); // every probe but Z
    EXPECT_EQ(scriptsOf(cmapTable({{3, 0, format4({{'A', 'Z'}, {'a', 'z'}})}})), S{}); // symbol only: still a font

    // Format 12 wins over an earlier format 4 record; it reaches beyond the BMP-only format 4.
    const QByteArray both = cmapTable({{3, 1, format4({{'A', 'Z'}, {'a', 'z'}})},
                                       {3, 10, format12({{0x0391, 0x03C9}, {0x3040, 0x30FF}})}});
    EXPECT_EQ(scriptsOf(both), (S{FontScript::Greek, FontScript::Kana}));

    const QByteArray wide = cmapTable({{0, 4, format12({{'A', 'Z'}, {'a', 'z'}, {0x0400, 0x04FF}, {0xAC00, 0xD7A3}})}});
    EXPECT_EQ(scriptsOf(wide), (S{FontScript::Latin, FontScript::Cyrillic, FontScript::Hangul}));

    // The first group in file order decides, even when a later one overlaps it: here 'a' maps to glyph 0.
    QByteArray overlapping = format12({{'b', 'z'}, {'A', 'Z'}, {'a', 'z'}});
    qToBigEndian<quint32>('a', overlapping.data() + 16 + 0);
    qToBigEndian<quint32>(0, overlapping.data() + 16 + 8);
    EXPECT_EQ(scriptsOf(cmapTable({{3, 10, overlapping}})), S{});

    EXPECT_EQ(fontScriptProbe(FontScript::Vietnamese).size(), 6);
    EXPECT_EQ(fontScriptLabel(FontScript::Hangul), QString::fromUtf8("한글"));
}

// Real files from the system's font packages, when installed: a CFF face, a variable face and a collection.
TEST(FontFileParser, SystemFonts)
{
    const struct {
        const char *path;
        FontFileKind kind;
        const char *family;
        bool variable;
        FontScript mustCover;
    } files[] = {
        {"/usr/share/fonts/opentype/inter/Inter-Regular.otf", FontFileKind::openTypeCff, "Inter", false, FontScript::Cyrillic},
        {"/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", FontFileKind::trueType, "Inter", true, FontScript::Greek},
        {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", FontFileKind::collection, "WenQuanYi Micro Hei", false,
         FontScript::Cjk},
    };
    // Counts the files that could be opened. One is enough for the test to run; the others are
    // passed over without a message.
    int seen = 0;
    for (const auto &f : files) {
        QFile file(QString::fromLatin1(f.path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++seen;
        const FontFileInfo info = parseFontFile(file.readAll());
        EXPECT_EQ(info.kind, f.kind) << f.path;
        EXPECT_EQ(info.family, f.family) << f.path;
        EXPECT_EQ(info.variable, f.variable) << f.path;
        EXPECT_TRUE(info.scripts.contains(FontScript::Latin)) << f.path;
        EXPECT_TRUE(info.scripts.contains(f.mustCover)) << f.path;
    }
    if (seen == 0)
        GTEST_SKIP() << "no system font files installed";
}
