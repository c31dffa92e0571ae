/*
 * Pins the stages that turn raw book bytes into sections: bytes decode to text, HTML is reduced to
 * plain paragraphs, and paragraphs are grouped under headings or by size. Each test feeds small
 * literals to free functions and mostly compares whole results, so a change in spacing or order
 * shows up. Links and anchors travel inside the text as marker characters, and the HTML and
 * sectioning tests fix where those markers land. The tests share no mutable state, so they can run
 * in any order.
 */
#include "features/books/data/html_to_plain.h"
#include "features/books/data/nav_markers.h"
#include "features/books/data/text_decoding.h"
#include "features/books/data/text_sectioning.h"
#include "support/books/book_fixtures.h"

#include <gtest/gtest.h>

namespace {
// Expected right after a link's visible text. U+FDD4 is a Unicode noncharacter, a code point that
// ordinary text has no use for.
const QString LC(QChar(0xFDD4));
QString anchor(const QString &id, bool note = false) { return navAnchorMarker(id, note); }
}  // namespace

TEST(DecodeText, MarksAndStrictUtf8)
{
    struct Case { QByteArray bytes; QString text, encoding; };
    // A byte order mark chooses the encoding and is left out of the text, even when nothing
    // follows it. After a UTF-8 mark a bad byte becomes U+FFFD and the encoding stays utf-8. In
    // the five-byte UTF-16 case the odd last byte is dropped. Explicit lengths are needed where a
    // literal holds a zero byte, since the constructor would otherwise stop there.
    const QList<Case> cases = {
        {QByteArray(), "", "utf-8"},
        {QByteArray("\xEF\xBB\xBF"), "", "utf-8"},
        {QByteArray("\xEF\xBB\xBF" "a\xFF"), QString("a") + QChar(0xFFFD), "utf-8"},
        {QByteArray("\xFF\xFE"), "", "utf-16le"},
        {QByteArray("\xFF\xFE\x41\x00\x42", 5), "A", "utf-16le"},
        {QByteArray("\xFE\xFF\x00\x41", 4), "A", "utf-16be"},
        {QString("héllo 東京").toUtf8(), "héllo 東京", "utf-8"},
    };
    for (const Case &c : cases) {
        const DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(d.text, c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(d.encoding, c.encoding) << c.bytes.toHex().constData();
    }
}

TEST(DecodeText, LegacyCandidatesInOrder)
{
    // The same bytes can be valid in several East Asian encodings, so each sample is running prose
    // that gives the choice enough characters of its own script to go by.
    const QString japanese = "これは日本語のテキストです。ひらがなとカタカナ。";
    const QString korean = "이것은 한국어 텍스트입니다. 안녕하세요 여러분.";
    const QString chinese = "这是一个中文文本的例子，我们用它来测试。";
    const QString vietnamese = "Tiếng Việt là ngôn ngữ của người Việt";
    // windows-1258 writes tones as combining marks after the base letter.
    const QByteArray vietnameseBytes("Ti\xEA\xECng Vi\xEA\xF2t l\xE0 ng\xF4n ng\xFD\xDE cu\xD2\x61 ng\xFD\xF5\xCCi "
                                     "Vi\xEA\xF2t");
    EXPECT_EQ(decodeText(encodeAs("Shift_JIS", japanese)), (DecodedText{japanese, "shift_jis"}));
    EXPECT_EQ(decodeText(encodeAs("EUC-KR", korean)), (DecodedText{korean, "euc-kr"}));
    EXPECT_EQ(decodeText(encodeAs("GBK", chinese)), (DecodedText{chinese, "gbk"}));
    // The decoded tones are separate combining marks while the literal may use composed letters,
    // so both sides are normalized first: 0xEA 0xEC decodes to ê plus a combining acute, which NFC
    // turns into ế.
    const DecodedText vn = decodeText(vietnameseBytes);
    EXPECT_EQ(vn.encoding, "windows-1258");
    EXPECT_EQ(normalizeNfc(vn.text), normalizeNfc(vietnamese));
    // The euro sign and the dash sit in the 0x80 to 0x9F range, where windows-1252 differs from
    // Latin-1, so a Latin-1 table would not pass.
    const QString french = "Ça coûte 5 € — déjà vu";
    EXPECT_EQ(decodeText(encodeAs("windows-1252", french)), (DecodedText{french, "windows-1252"}));
    // Undefined windows-1252 bytes become U+FFFD.
    EXPECT_EQ(decodeText(QByteArray("a\x81", 2)).text, QString("a") + QChar(0xFFFD));
}

TEST(DecodeText, ScriptScoreCountsBadUnitsFourTimes)
{
    // 40 letters of which 20 kana, plus one U+FFFD: (20 - 4) / 40.
    const QString text = QString(20, QChar(0x3042)) + QString(20, 'a') + QChar(0xFFFD) + " !。";
    // The blank and the two punctuation marks are not letters, and neither is U+FFFD: it lowers
    // the numerator but leaves the divisor at 40.
    EXPECT_DOUBLE_EQ(scriptScore(text, isKana), 0.4);
    // Text without letters scores zero instead of dividing by zero.
    EXPECT_DOUBLE_EQ(scriptScore("", isKana), 0.0);
    EXPECT_DOUBLE_EQ(vietnameseScore("ăa"), 0.5);
}

TEST(HtmlToPlain, ParagraphsAndRemovedElements)
{
    // Paragraphs are parted by one blank line; inside them runs of blanks shrink to one and the
    // ends are trimmed.
    EXPECT_EQ(htmlToPlain("<p>A</p><p>  B  c </p>"), "A\n\nB c");
    EXPECT_EQ(htmlToPlain("one<br/>two</div>three"), "one\n\ntwo\n\nthree");
    EXPECT_EQ(htmlToPlain("<head><title>T</title></head><script>x<y</script><style>p{}</style><p>Body</p>"), "Body");
    // The first closing tag ends an element; the match is case-insensitive and takes attributes.
    EXPECT_EQ(htmlToPlain("<STYLE type=\"t\">a</Style><p>b</p><style>c</style>"), "b");
    // The element runs from the first opening to the first closing tag, so "a" and "b" go with it.
    // The second closing tag then has no partner and is only removed as a tag, which leaves "c".
    EXPECT_EQ(htmlToPlain("<style>a<style>b</style>c</style><p>d</p>"), "c\n\nd");
    // Without a closing tag there is no element to cut, so only the tag goes and the text after it
    // is kept.
    EXPECT_EQ(htmlToPlain("<p>e</p><script>never closed"), "e\n\nnever closed");
    EXPECT_EQ(htmlToPlain("<p>a &amp;lt; b&nbsp;c</p>"), "a < b c");  // references decode in table order
    // Numeric references need a lower-case x, and names match by case. U+FDD0 is dropped because
    // it is a marker character. 0x110000 is one past the last code point and stays as written, as
    // does a number too large for 32 bits.
    EXPECT_EQ(decodeHtmlEntities("&#65;&#x42;&#xFDD0;&AMP;&#X41;&#99999999999;&#x110000;"),
              "AB&AMP;&#X41;&#99999999999;&#x110000;");
    // This code point lies above U+FFFF, so it has to become a surrogate pair in the QString.
    EXPECT_EQ(decodeHtmlEntities("&#128512;"), QString::fromUtf8("😀"));
    // Marker characters in the input never survive as markers.
    EXPECT_EQ(htmlToPlain(QString("<p>x") + QChar(0xFDD2) + "y</p>"), "xy");
}

TEST(HtmlToPlain, AnchorsAndLinks)
{
    // The first field prefixes anchor ids, and the callback resolves each href. The "T:" prefix
    // shows that the stored target is the callback's answer and not the raw href; an empty answer
    // drops the link but keeps its words.
    HtmlLinkScope scope{"ch1.xhtml", [](const QString &href) -> std::optional<QString> {
                            if (href.startsWith("drop"))
                                return std::nullopt;
                            return "T:" + href;
                        }};
    EXPECT_EQ(htmlToPlain("<p id=\"x\">Hi</p>", {}, &scope), anchor("ch1.xhtml#x") + "Hi");
    EXPECT_EQ(htmlToPlain("<a href='n.xhtml#1' epub:type=\"noteref\">1</a>", {}, &scope),
              navLinkOpenMarker("T:n.xhtml#1", true) + "1" + LC);
    // Links do not nest: opening the second one first closes the one still open, so open and close
    // markers stay paired.
    EXPECT_EQ(htmlToPlain("<a href=\"a\">one <a href=\"b\">two</a>", {}, &scope),
              navLinkOpenMarker("T:a") + "one " + LC + navLinkOpenMarker("T:b") + "two" + LC);
    // A name without an href makes an anchor, not a link, so the stray closing tag must not emit a
    // close marker.
    EXPECT_EQ(htmlToPlain("<p><a name=\"x\"/>text</a></p>", {}, &scope), anchor("ch1.xhtml#x") + "text");
    // An id on an aside is flagged as a note, unlike the id on a plain paragraph above.
    EXPECT_EQ(htmlToPlain("<aside id=\"n1\"><p>Note</p></aside><a href=\"drop\">d</a>", {}, &scope),
              anchor("ch1.xhtml#n1", true) + "Note\n\nd");
    // A paragraph of markers only joins the next one.
    EXPECT_EQ(htmlToPlain("<div id=\"top\"></div><p>After</p>", {}, &scope), anchor("ch1.xhtml#top") + "After");
}

// Which tags end a block, and which tags count at all, told tag by tag as a text scan does it.
TEST(HtmlToPlain, TagEdges)
{
    const struct { const char *html, *plain; } cases[] = {
        {"a<pre>b</pre>c", "a\n\nb\n\nc"},      // a name that only begins with "p" ends a block too
        {"a<link rel=x>b", "a\n\nb"},
        {"a< /p>b", "ab"},                          // no space before the slash
        {"a<BR / >b<br\t/>c", "a\n\nb\n\nc"},
        {"a</br>b<brx>c", "abc"},
        {"a<figure>b</figure >c", "ab\n\nc"},      // only the closing figure ends a block
        {"a<h7>b<H2 class=x>c", "ab\n\nc"},
        {"a<mbp:pagebreak/>b<MBP:PAGEBREAK >c", "a\n\nb\n\nc"},
        {"a<<p>b", "a<\n\nb"},                     // a '<' that starts no tag stays
        {"x<p", "x<p"},                              // no '>': no tag
    };
    for (const auto &c : cases)
        EXPECT_EQ(htmlToPlain(c.html), QString(c.plain)) << c.html;

    // This callback returns each href unchanged, as only the id attribute matters from here on.
    HtmlLinkScope scope{"c.xhtml", [](const QString &href) { return std::optional<QString>(href); }};
    const QString marker = navAnchorMarker("c.xhtml#s");
    EXPECT_EQ(htmlToPlain("<span Id='s'>t</span>", {}, &scope), marker + "t");
    // The whole attribute name has to match; one that merely ends in "id" makes no anchor.
    EXPECT_EQ(htmlToPlain("<span data-id='q'>t</span>", {}, &scope), "t");
    EXPECT_EQ(htmlToPlain("<span\vid='s'>t</span>", {}, &scope), marker + "t");
    EXPECT_EQ(htmlToPlain(QString("<span\u00a0id='s'>t</span>"), {}, &scope), "t");  // not tag whitespace
}

TEST(HtmlToPlain, StandalonePictures)
{
    const HtmlImageCallback image = [](const QString &src) -> std::optional<QString> { return "[" + src + "]"; };
    // A picture alone in its paragraph becomes a paragraph of its own, holding whatever the
    // callback returned.
    EXPECT_EQ(htmlToPlain("<p>Text</p><p><img src=\"a.png\"/></p>", image), "Text\n\n[a.png]");
    // A picture inside a sentence is dropped, and the blanks on both sides of it shrink to one.
    EXPECT_EQ(htmlToPlain("<p>See <img src=\"a.png\"/> here</p>", image), "See here");
    EXPECT_EQ(htmlToPlain("<figure><img src=\"p.png\"/><figcaption>Fig</figcaption></figure>", image),
              "[p.png]\n\nFig");
    // With no callback the picture yields nothing, and its empty paragraph leaves no trace.
    EXPECT_EQ(htmlToPlain("<p><img src=\"a.png\"/></p>"), "");
    EXPECT_EQ(htmlToPlain("<svg><image xlink:href='i.jpg'/></svg>", image), "[i.jpg]");
}

TEST(HtmlToPlain, HostileMarkupStaysLinear)
{
    // Each would make a backtracking pass quadratic; here they finish at once and keep their text.
    const QString openTags = QString("<a ").repeated(200000);
    // None of the openings is ever closed, so all of it is text; the one character lost is the
    // trailing blank, which is trimmed.
    EXPECT_EQ(htmlToPlain(openTags).size(), openTags.size() - 1);
    HtmlLinkScope scope{"d", [](const QString &h) { return std::optional<QString>(h); }};
    EXPECT_FALSE(htmlToPlain("<p>" + QString("<img src=\"x").repeated(100000), {}, &scope).isEmpty());
    EXPECT_EQ(htmlToPlain(QString("<head>").repeated(100000) + "x"), "x");
    // Openings without their end before one closing tag: no element, and one pass over them.
    EXPECT_TRUE(htmlToPlain(QString("<script ").repeated(100000) + "</script><p>x</p>").endsWith("x"));
    const QString deep = QString("<div>").repeated(10000) + "deep" + QString("</div>").repeated(10000);
    EXPECT_EQ(htmlToPlain(deep, {}, &scope), "deep");
    // One attribute name of 300,001 characters with an unfinished value; the check is only that
    // the call returns a result.
    EXPECT_FALSE(htmlToPlain(QString("<p a") + QString(300000, 'b') + "=\"", {}, &scope).isNull());
}

TEST(Sectioning, HeadingsAndWordUnits)
{
    for (const char *yes : {"Chapter 12: The Return", "CHAPTER XIV", "第十二章 回家", "제 3 장", "Prologue", "Part II"})
        EXPECT_TRUE(looksLikeChapterHeading(QString::fromUtf8(yes))) << yes;
    // Refused are a bare keyword without a number, a longer word that starts with it, and a
    // 110-character line that is too long for a heading.
    for (const QString &no : {QString("Chapter"), QString("Chapters of my life"), "Chapter 1 " + QString(100, 'x')})
        EXPECT_FALSE(looksLikeChapterHeading(no)) << no.toStdString();
    EXPECT_EQ(wordUnits("hello big world"), 3);
    // Ideographs have no blanks to count words by, so three of them make one unit: 90 / 3 = 30.
    EXPECT_EQ(wordUnits(QString(90, QChar(0x6771))), 30);
    EXPECT_EQ(wordUnits("  "), 0);

    const QStringList two{"Chapter 1", "a", "Chapter 2", "b"};
    // Two headings are too few to trust as a chapter structure, so no value is returned.
    EXPECT_FALSE(splitOnHeadings(two));
    // There are three headings here, but the first has no text under it, and the split is refused
    // too.
    EXPECT_FALSE(splitOnHeadings({"Chapter 1", "Chapter 2", "x", "Chapter 3", "y"}));
    // Text before the first heading forms a section titled by its first paragraph, which also
    // stays in the body. A real heading becomes the title and leaves the body.
    auto s = splitOnHeadings({"Front matter", "more", "Chapter 1", "a", "Chapter 2", "b", "Chapter 3", "c"});
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (QList<SectionText>{{"Front matter", {"Front matter", "more"}},
                                      {"Chapter 1", {"a"}},
                                      {"Chapter 2", {"b"}},
                                      {"Chapter 3", {"c"}}}));
}

TEST(Sectioning, SizeSplitMergesShortTail)
{
    const QString hundred = QString("word ").repeated(100).trimmed();
    QStringList paragraphs;
    for (int i = 0; i < 23; ++i)
        paragraphs.append(hundred);  // 2,300 units
    // The label function receives the zero-based section index, hence "P0" below.
    auto label = [](int i) { return QString("P%1").arg(i); };
    // Cutting at 2,000 units would leave a tail of 300, which is merged back, so a single section
    // keeps all 23 paragraphs.
    QList<SectionText> one = autoSplitParagraphs(paragraphs, label);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].title, "P0");
    EXPECT_EQ(one[0].paragraphs.size(), 23);
    paragraphs += QStringList(10, hundred);  // 3,300: 2,000 then 1,300
    EXPECT_EQ(autoSplitParagraphs(paragraphs, label).size(), 2);
    EXPECT_TRUE(autoSplitParagraphs({}, label).isEmpty());
}

TEST(Sectioning, ReflowLines)
{
    EXPECT_EQ(reflowLines({"The end of the day was ne-", "ar."}), QStringList{"The end of the day was near."});
    EXPECT_EQ(reflowLines({"東京", "大阪"}), QStringList{"東京大阪"});
    EXPECT_EQ(reflowLines({"word", "東京"}), QStringList{"word 東京"});
    // Markers ride along: a marker-only line is carried into the next paragraph, never counted as text.
    const QString m = anchor("p1");
    // The blank line ends the first paragraph and the heading stands alone. The last marker has no
    // paragraph after it, so it is attached to the end of "tail".
    EXPECT_EQ(reflowLines({"first line", "", m, "second", "Chapter 2", "tail", m}),
              (QStringList{"first line", m + "second", "Chapter 2", "tail" + m}));
    // A paragraph over pages, each line carrying markers: what joins two lines (a broken word, a blank) is read
    // from their visible text, never from a marker that ends or starts one.
    const QString m2 = anchor("p2"), m3 = anchor("p3");
    // The hyphen goes although a marker follows it, and the second marker stays at the exact point
    // of the break. The blank before "came" is placed after the third marker.
    EXPECT_EQ(reflowLines({m + "The end of the day was ne-", m2 + "ar and the night" + m3, "came slowly on"}),
              QStringList{m + "The end of the day was ne" + m2 + "ar and the night" + m3 + " came slowly on"});
    // With a typical width, a short line ends its paragraph.
    const QString wide(40, 'x');
    EXPECT_EQ(reflowLines({wide, "short.", wide}), (QStringList{wide + " short.", wide}));
}

TEST(Sectioning, GutenbergBoilerplate)
{
    const QString start = "*** START OF THE PROJECT GUTENBERG EBOOK X ***";
    const QString end = "*** END OF THE PROJECT GUTENBERG EBOOK X ***";
    // The start line is in the second section, so the first is emptied but keeps its place and the
    // list length does not change. An anchor ahead of the start line in its own section is kept
    // and moves to "Body". The plain "End of" line before the end marker is cut as well.
    auto r = stripGutenbergBoilerplate({"licence " + anchor("keep"), anchor("a") + "head\n" + start + "\n\nBody",
                                        "More\n\nEnd of the Project Gutenberg EBook of X\n\n" + end + "\nlicence"});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (QStringList{"", anchor("a") + "Body", "More"}));
    // With an end line alone, everything from it onwards is cut, later sections included.
    auto onlyEnd = stripGutenbergBoilerplate({"Begin\n\nText\n\n" + end + "\n\ntrailer", "gone"});
    ASSERT_TRUE(onlyEnd);
    EXPECT_EQ(*onlyEnd, (QStringList{"Begin\n\nText", ""}));
    // No value means that neither line was found, which differs from a result with emptied
    // sections.
    EXPECT_FALSE(stripGutenbergBoilerplate({"plain", "book"}));
}
