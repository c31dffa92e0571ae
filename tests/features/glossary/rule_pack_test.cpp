/*
 * Checks the rule pack format, its links and its files without a database or models. Small helpers
 * build pack text, gzip bytes and link payloads by hand, so that broken input can reach the parser
 * in forms the encoder would not produce. Parsing returns a variant of an error or a parsed pack,
 * and two helpers unpack it for the checks. The tests go from parse errors through the cleaning
 * and comparing of rules to the written text, and then to links and file names built on top of it.
 */
#include "features/glossary/domain/rule_pack_link.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// `head` is pasted in as raw JSON members, so a test can swap the version or add keys. With the
// default, `packText("[]")` gives {"v":1,"kind":"term-rules","rules":[]}.
QString packText(const QString &rules, const QString &head = QStringLiteral(R"("v":1,"kind":"term-rules")"))
{
    return QStringLiteral("{") + head + QStringLiteral(R"(,"rules":)") + rules + QStringLiteral("}");
}

// Returns nullopt on success, which lets a case table state "parses" and "fails with this error"
// in one optional.
std::optional<RulePackError> errorOf(const RulePackParseResult &r)
{
    if (const auto *e = std::get_if<RulePackError>(&r))
        return *e;
    return std::nullopt;
}

// The reference points into `r`, so a temporary result must be copied within the same statement.
// Throws if the result is an error, so check `errorOf` first.
const RulePackParsed &parsedOf(const RulePackParseResult &r)
{
    return std::get<RulePackParsed>(r);
}

// Patterns are p0, p1 and so on, all different, so none is lost as a duplicate.
QString rulesArray(int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(QJsonObject{{"pattern", QStringLiteral("p%1").arg(i)}, {"replacement", "r"}});
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QByteArray gzipped(const QByteArray &data)
{
    z_stream z{};
    // Window bits of 31 are 15 for the largest window plus 16, which makes zlib write a gzip
    // header and trailer.
    deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // `deflateBound` covers the worst case, so the single `deflate` call with `Z_FINISH` can
    // complete; the buffer is then cut to the bytes written.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// The same URL alphabet without padding that links use, but for arbitrary bytes, so a test can
// wrap content that is no valid pack.
QString payloadOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

TEST(RulePackFormat, ParseErrorsComeInTheirOrder)
{
    struct Case {
        QString text;
        std::optional<RulePackError> want;
    };
    // The parser reads from the first opening brace to the last closing one, so reversed braces or
    // a bare array are not JSON, while 2000 brackets before "{}" are skipped and leave an object
    // without a version. The version must be written as a plain integer: 1.0 and 1e0 are refused
    // although they equal 1. Only the top-level `v` counts, not one in a nested object or inside a
    // string. A pattern of line breaks alone becomes empty and is dropped, which leaves no rules.
    const Case cases[] = {
        {"no braces", RulePackError::notJson},
        {"} before {", RulePackError::notJson},
        {"[1,2]", RulePackError::notJson},
        {R"({"v":2,"kind":"nope","rules":[]})", RulePackError::unsupportedVersion},
        {R"({"v":"1","kind":"term-rules","rules":[]})", RulePackError::notAPack},
        {R"({"v":1.0,"kind":"term-rules","rules":[]})", RulePackError::notAPack},
        {R"({"v":1e0,"kind":"term-rules","rules":[]})", RulePackError::notAPack},
        {R"({"x":{"v":1.5},"v":1,"kind":"term-rules","rules":[{"pattern":"a"}],"y":"\"v\":2.5"})", std::nullopt},
        {R"({"kind":"term-rules","rules":[]})", RulePackError::notAPack},
        {R"({"v":1,"kind":"Term-Rules","rules":[]})", RulePackError::notAPack},
        {R"({"v":1,"kind":"term-rules","rules":{}})", RulePackError::notAPack},
        {packText("[]"), RulePackError::empty},
        {packText(R"([3,{"pattern":"\r\n"}])"), RulePackError::empty},
        {QString(2000, u'[') + QString(2000, u']') + QStringLiteral("{}"), RulePackError::notAPack},
        {QStringLiteral("{") + QString(600, u'{'), RulePackError::notJson},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(RulePack::parse(c.text)), c.want) << c.text.left(60).toStdString();
    // A deep document is refused by the parser, not walked.
    QString deep = QStringLiteral(R"({"v":1,"kind":"term-rules","x":)") + QString(5000, u'[') + QString(5000, u']')
        + QStringLiteral(R"(,"rules":[{"pattern":"a"}]})");
    // Here the brackets lie inside the object, so they cannot be skipped like those in the table
    // above.
    EXPECT_EQ(errorOf(RulePack::parse(deep)), RulePackError::notJson);
    // The text ends in a valid pack, so only its length can be the reason for the refusal.
    EXPECT_EQ(errorOf(RulePack::parse(QString(RulePack::kMaxTextBytes + 1, u' ') + packText(rulesArray(1)))),
              RulePackError::notJson);
}

TEST(RulePackFormat, EntriesAreSanitisedCappedAndCompared)
{
    // Of five entries three survive. The second repeats the first pattern and the fourth has a
    // pattern of 201 characters, so both are dropped; "ye fan" and "long" stay.
    const QString prose = QStringLiteral("Here you go: ") +
        packText(QStringLiteral(R"([{"pattern":"Ye\r\nFan","replacement":"Y"},{"pattern":"Ye\r\nFan","replacement":"dup"},)"
                                R"({"pattern":"ye fan"},{"pattern":")") + QString(201, u'x') + QStringLiteral(R"(","replacement":"x"},)"
                                R"({"pattern":"long","replacement":")") + QString(200, u'y') + QStringLiteral(R"(","enabled":"false"}])"),
                 QStringLiteral(R"("v":0,"kind":"term-rules","name":")") + QString(70, u'n') + QStringLiteral(R"(\nx","novel":"a string")"))
        + QStringLiteral(" Enjoy.");
    const RulePackParseResult r = RulePack::parse(prose);
    ASSERT_FALSE(errorOf(r));
    const RulePackParsed &p = parsedOf(r);
    ASSERT_EQ(p.pack.rules.size(), 3);
    EXPECT_EQ(p.dropped, 2);
    // Line breaks are removed, not turned into spaces.
    EXPECT_EQ(p.pack.rules[0].pattern, QStringLiteral("YeFan"));
    EXPECT_EQ(p.pack.rules[1].replacement, QString()); // a different pattern by case, no replacement
    // The string "false" is not a JSON boolean, so the rule keeps the default of enabled.
    EXPECT_TRUE(p.pack.rules[2].enabled);
    EXPECT_EQ(p.pack.rules[2].replacement.size(), 200);
    // The 70 letters are cut to 60, whereas a pattern that is too long costs the whole rule. A
    // novel that is not an object is ignored without failing the pack.
    EXPECT_EQ(p.pack.name, QString(60, u'n'));
    EXPECT_FALSE(p.pack.novel);

    // 305 distinct rules meet the cap of 300, and the 5 beyond it are counted as dropped.
    const RulePackParsed many = parsedOf(RulePack::parse(packText(rulesArray(305))));
    EXPECT_EQ(many.pack.rules.size(), 300);
    EXPECT_EQ(many.dropped, 5);

    RulePack pack;
    pack.rules = {{"A", "x", false, {}}, {"B", "y", true, {}}, {"C", "z", true, {}}};
    // B is unknown and so new; C has z against w and is a conflict. A is a duplicate although one
    // side is disabled, because only pattern and replacement are compared.
    const RulePackDiff diff = pack.diffAgainst({{"A", "x", true, {}}, {"C", "w", true, {}}});
    EXPECT_EQ(diff.newRules.size(), 1);
    EXPECT_EQ(diff.duplicates.size(), 1);
    EXPECT_EQ(diff.conflicts, 1);
    EXPECT_FALSE(diff.isNoOp());
    RulePack same;
    same.rules = {{"A", "x", false, "note"}};
    // A different flag and a description are not enough to make an import worthwhile.
    EXPECT_TRUE(same.diffAgainst({{"A", "x", true, {}}}).isNoOp());
}

// The document's keys come in their written order, in the indented text and in the compact form of links.
TEST(RulePackFormat, KeysAreWrittenInTheDocumentsOrder)
{
    RulePack pack;
    pack.kind = RulePackKind::term;
    pack.name = "Names";
    pack.author = "mara";
    pack.novel = RulePackNovel{"src:n", "The \"Shore\""};
    pack.rules = {{"Fan", "Ye Fan", true, "the hero"}, {"aa", "", false, {}}};
    // An empty description is left out, but an empty replacement and a false flag are written.
    EXPECT_EQ(pack.encodeCompact(),
              R"({"v":1,"kind":"term-rules","name":"Names","author":"mara","novel":{"key":"src:n","title":"The \"Shore\""},)"
              R"("rules":[{"pattern":"Fan","replacement":"Ye Fan","enabled":true,"description":"the hero"},)"
              R"({"pattern":"aa","replacement":"","enabled":false}]})");
    const QString text = pack.encode();
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\n  \"v\": 1,\n  \"kind\": \"term-rules\",\n  \"name\": \"Names\",")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("    {\n      \"pattern\": \"Fan\",\n      \"replacement\": \"Ye Fan\",\n")))
        << text.toStdString();
    // The escaped quotes in the title must come back as plain ones.
    EXPECT_EQ(parsedOf(RulePack::parse(text)).pack.novel->title, QStringLiteral("The \"Shore\""));
}

TEST(RulePackLinks, RoundTripWithinTheLengthAndInflateBounds)
{
    RulePack pack;
    pack.name = "Names";
    pack.novel = RulePackNovel{"src:n", QString(70, u't')};
    pack.rules = {{"Fan", "Ye Fan", true, "the hero"}, {"aa", "", false, {}}};
    const std::optional<QString> link = RulePackLink::encode(pack);
    ASSERT_TRUE(link);
    const RulePackParseResult back = RulePackLink::decodePayload(*RulePackLink::payloadOf(QUrl(*link)));
    ASSERT_FALSE(errorOf(back));
    // Compares whole rules, so the flag and the description have to survive the link as well.
    EXPECT_EQ(parsedOf(back).pack.rules, pack.rules);
    // The 70 letter title comes back with 60.
    EXPECT_EQ(parsedOf(back).pack.novel->title, QString(60, u't'));
    EXPECT_EQ(parsedOf(RulePack::parse(pack.encode())).pack.rules, pack.rules);

    // Links grow with the rules until they no longer fit.
    RulePack big;
    int n = 0;
    std::optional<QString> last;
    // Adds one rule at a time and ends only when `encode` gives no link, so `last` is the longest
    // that fitted. The multiplied numbers keep the text hard to compress: n = 1 gives w7919q4999
    // and r31337.
    for (;; ++n) {
        big.rules.append({QStringLiteral("w%1q%2").arg(n * 7919).arg(n * 104729 % 9973), QStringLiteral("r%1").arg(n * 31337), true, {}});
        const std::optional<QString> l = RulePackLink::encode(big);
        if (!l)
            break;
        last = l;
    }
    ASSERT_TRUE(last);
    EXPECT_LE(last->size(), RulePackLink::kMaxLength);

    EXPECT_EQ(errorOf(RulePackLink::decodePayload("")), RulePackError::notJson);
    EXPECT_EQ(errorOf(RulePackLink::decodePayload(QString(1801, u'A'))), RulePackError::notJson);
    // Five characters are one group of four plus one, and a single base64 character holds 6 bits,
    // too few for a byte.
    EXPECT_EQ(errorOf(RulePackLink::decodePayload("abcde")), RulePackError::notJson); // remainder 1
    const QByteArray json = pack.encodeCompact();
    EXPECT_EQ(errorOf(RulePackLink::decodePayload(payloadOf(json))), RulePackError::notJson); // not gzipped
    // A short payload that inflates past 512 KiB is refused before it is read.
    QByteArray bomb = json;
    // Inserted before the final brace, so the JSON stays valid and only the size, 600 KiB of
    // padding, can cause the refusal.
    bomb.insert(bomb.size() - 1, QByteArray(R"(,"pad":")") + QByteArray(600 * 1024, ' ') + '"');
    const QString bombPayload = payloadOf(gzipped(bomb));
    // Makes sure the length limit is not what stops this payload; otherwise the inflate bound
    // would go untested.
    ASSERT_LE(bombPayload.size(), RulePackLink::kMaxLength);
    EXPECT_EQ(errorOf(RulePackLink::decodePayload(bombPayload)), RulePackError::notJson);
    // Properly gzipped, but the content is not UTF-8.
    EXPECT_EQ(errorOf(RulePackLink::decodePayload(payloadOf(gzipped("\xff\xfe{}")))), RulePackError::notJson);
}

TEST(RulePackLinks, LinksInTextUrlsAndFiles)
{
    // Scheme and host match in any case, and the link is returned as written. Stripping removes
    // both links, the spaces left at line ends and the surplus blank lines, down to one.
    const QString text = QStringLiteral("Rules here.\n\n\nQUILLNEST://RULES?d=abc_-9   \nand quillnest://rules?d=x2\nBye.");
    EXPECT_EQ(RulePackLink::firstIn(text), QStringLiteral("QUILLNEST://RULES?d=abc_-9"));
    EXPECT_EQ(RulePackLink::stripFrom(text), QStringLiteral("Rules here.\n\nand\nBye."));
    EXPECT_EQ(RulePackLink::stripFrom("plain"), QStringLiteral("plain"));
    EXPECT_FALSE(RulePackLink::matches(QUrl("quillnest://rule?d=x")));
    EXPECT_FALSE(RulePackLink::matches(QUrl("https://rules?d=x")));
    // An empty `d` counts as no payload at all, not as an empty string.
    EXPECT_FALSE(RulePackLink::payloadOf(QUrl("quillnest://rules?d=")));
    EXPECT_EQ(RulePackLink::payloadOf(QUrl("quillnest://rules?d=ab")), QStringLiteral("ab"));

    // Runs of other characters become one dash, with none left at the end. A name with a non-ASCII
    // letter gives an empty slug instead of a shortened word, and long ones are cut at 40.
    EXPECT_EQ(RulePackFiles::slugify("My  Names!!  pack"), QStringLiteral("my-names-pack"));
    EXPECT_EQ(RulePackFiles::slugify("?!"), QString());
    EXPECT_EQ(RulePackFiles::slugify(QString::fromUtf8("Café")), QString());
    EXPECT_EQ(RulePackFiles::slugify(QString(60, u'a')), QString(40, u'a'));
    RulePack pack;
    // Without a name the file name falls back to the kind; the date is passed in, so the result is
    // fixed.
    EXPECT_EQ(RulePackFiles::fileName(pack, QDate(2026, 3, 4)), QStringLiteral("ondrel-term-rules-2026-03-04.ondrelrules"));

    QTemporaryDir dir;
    // The file closes as the lambda returns, so `readFile` sees the complete content.
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    EXPECT_EQ(RulePackFiles::readFile(write("ok.txt", "{}")), QStringLiteral("{}"));
    EXPECT_FALSE(RulePackFiles::readFile(write("big.txt", QByteArray(2 * 1024 * 1024, ' '))));
    // 0xc3 opens a two-byte sequence, but 0x28 cannot continue it.
    EXPECT_FALSE(RulePackFiles::readFile(write("bad.txt", "\xc3\x28")));
    EXPECT_FALSE(RulePackFiles::readFile(dir.filePath("missing.txt")));
}
