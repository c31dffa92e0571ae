/*
 * Checks in-chapter search from the fold up to whole files. Chapter text and query are folded to a
 * comparable form, matches are found in the folded text, and each hit is mapped back to UTF-16
 * offsets in the text that was passed in. Snippets are cut around such a hit, and the file search
 * reads chapters from disk, applies the term rules and only then looks for matches, so its offsets
 * belong to the rewritten text.
 */
#include "features/library/domain/library_search.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Reduces each hit to its start and exclusive end, so a table row can state the expected result as
// plain number pairs. The chapter index is fixed at 0 because these cases look at offsets alone.
QList<std::pair<int, int>> spans(const QString &text, const QString &query, SearchMatchMode mode, int limit = 100)
{
    QList<std::pair<int, int>> out;
    for (const SearchHit &hit : findInChapter(text, PreparedQuery(query, mode), 0, limit))
        out.append({hit.start, hit.end});
    return out;
}

using Spans = QList<std::pair<int, int>>;

} // namespace

TEST(FindInChapter, FoldsCaseAccentsAndVariantsAndMapsHitsBack)
{
    constexpr auto any = SearchMatchMode::anyCase;
    struct Case {
        const char16_t *text;
        const char16_t *query;
        SearchMatchMode mode;
        Spans want;
    };
    // Offsets count source units, not folded ones: "strasse" has seven folded units but covers the
    // six of "Straße", 4 up to 10. Repeated matches do not overlap, so "aaaa" gives two hits for
    // "aa", not three. In the whole-word row the underscore and the accented letter count as word
    // characters, which rules out cat_food and écat. In the image row the first two lines hold
    // "cat" but give no hit; only the last line does, at 26.
    const Case cases[] = {
        {u"Die Straße", u"strasse", any, {{4, 10}}},
        {u"Die Straße", u"STRASSE", any, {{4, 10}}},
        {u"Die Straße", u"straße", any, {{4, 10}}},
        {u"ß", u"s", any, {{0, 1}, {0, 1}}}, // both folded units point at the one source character
        {u"un café", u"cafe", any, {{3, 7}}},
        {u"un cafe\u0301", u"cafe", any, {{3, 7}}}, // the combining mark folds to nothing
        {u"й ё ά", u"и е α", any, {{0, 5}}},
        {u"ガ", u"カ", any, {}},
        {u"don\u2019t", u"don't", any, {{0, 5}}},
        {u"\uFF21\uFF22\uFF23", u"abc", any, {{0, 3}}},
        {u"İstanbul", u"istanbul", any, {{0, 8}}},
        {u"aaaa", u"aa", any, {{0, 2}, {2, 4}}},
        {u"cat Cat", u"Cat", SearchMatchMode::exact, {{4, 7}}},
        {u"é", u"e", SearchMatchMode::exact, {}},
        {u"concatenate cat_food cat. (cat) écat", u"cat", SearchMatchMode::wholeWord, {{21, 24}, {27, 30}}},
        {u"a-cat -cats", u"-cat", SearchMatchMode::wholeWord, {{1, 5}}}, // only its end edge is tested
        {u"ภาษาไทย", u"ไทย", SearchMatchMode::wholeWord, {{4, 7}}},  // no word breaks: any case
        {u"\uFFFCcat\n  <IMG src=cat>\n<img\ncat", u"cat", any, {{26, 29}}},
        {u"", u"cat", any, {}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(spans(text, QString::fromUtf16(c.query), c.mode), c.want) << text.toStdString();
    }
    // Ten matches exist, but the search stops at the limit and keeps the earliest three.
    EXPECT_EQ(spans("a a a a a a a a a a", "a", any, 3), (Spans{{0, 1}, {2, 3}, {4, 5}}));
}

TEST(FindInChapter, QueriesNeedTwoLettersUnlessTheScriptHasNoSpaces)
{
    // The fold without offsets grows past its source where folds are longer (a chapter of ß folds to twice its
    // length) and agrees with the fold with offsets.
    const QString sharp = QString(3000, QChar(0x00DF)) + QString::fromUtf16(u"Ab\U0001F600É");
    EXPECT_EQ(foldTextOnly(sharp), foldForSearch(sharp).text);
    // 3000 ß fold to 6000 units; A, b and É add one each and the emoji keeps its two surrogates,
    // which makes the other five.
    EXPECT_EQ(foldTextOnly(sharp).size(), 6000 + 5);
    EXPECT_FALSE(isSearchableQuery("a"));
    EXPECT_FALSE(isSearchableQuery(" \r\n\n "));
    EXPECT_TRUE(isSearchableQuery("ab"));
    EXPECT_TRUE(isSearchableQuery(QString::fromUtf16(u"中")));
    // One Hangul syllable is too short, unlike one Chinese character, because Korean puts spaces
    // between words.
    EXPECT_FALSE(isSearchableQuery(QString::fromUtf16(u"한")));
    // The ends are trimmed and the whole run of line breaks becomes a single space.
    EXPECT_EQ(normalizeSearchQuery(" two\r\n\nlines "), QStringLiteral("two lines"));
    EXPECT_EQ(searchMatchModeFromKey(searchMatchModeKey(SearchMatchMode::exact)), SearchMatchMode::exact);
    EXPECT_EQ(searchMatchModeFromKey("nonsense"), SearchMatchMode::anyCase);
}

TEST(FindInChapter, SnippetsCutAtSentencesOrSpacesAndSelectTheMatch)
{
    // A 400-unit line of words without punctuation, the match 200 units in.
    QString line;
    while (line.size() < 200)
        line += QStringLiteral("word ");
    // The filler is cut to exactly 200 units, so the match has far more text on both sides than a
    // snippet can hold and both ends must be shortened.
    line = line.left(200) + QStringLiteral("needle");
    while (line.size() < 400)
        line += QStringLiteral(" word");
    const QList<SearchHit> hits = findInChapter("first\n" + line, PreparedQuery("needle", SearchMatchMode::anyCase), 7, 5);
    ASSERT_EQ(hits.size(), 1);
    const SearchHit &hit = hits.first();
    EXPECT_EQ(hit.chapterIndex, 7);
    EXPECT_TRUE(hit.snippet.startsWith(QStringLiteral("…word"))) << hit.snippet.toStdString();
    EXPECT_TRUE(hit.snippet.endsWith(QStringLiteral("word…"))) << hit.snippet.toStdString();
    // At most 128 units: one ellipsis at each end, the six letters of the match and 120 units of
    // context.
    EXPECT_LE(hit.snippet.size(), 2 + 48 + 6 + 72);
    EXPECT_EQ(hit.snippet.mid(hit.snippetStart, hit.snippetEnd - hit.snippetStart), QStringLiteral("needle"));

    const QString sentences = QStringLiteral("Long before this. The needle was here! And then a great deal more came after it, much more than fits, and even more words here.");
    const SearchHit cut = findInChapter(sentences, PreparedQuery("NEEDLE", SearchMatchMode::anyCase), 0, 5).first();
    // Both cuts fall on sentence ends, so no ellipsis is added. The snippet keeps the chapter's
    // own letter case although the query was in capitals.
    EXPECT_EQ(cut.snippet, QStringLiteral("The needle was here!"));
    EXPECT_EQ(cut.snippet.mid(cut.snippetStart, 6), QStringLiteral("needle"));
}

TEST(FindInChapter, FileSearchAppliesTermRulesAndSkipsUnreadableFiles)
{
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so the bytes are on disk before the search opens
    // the path.
    const auto write = [&dir](const QString &name, const QByteArray &body) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        return dir.filePath(name);
    };
    // The second file contains the wanted words after bytes that are not valid UTF-8, so a hit
    // from it would show that broken text was searched. The third is never created.
    const QList<ChapterFile> files{{0, write("0.txt", "Fan walked. Fan ran.")},
                                   {1, write("1.txt", "\xff\xfe broken Ye Fan")},
                                   {2, dir.filePath("missing.txt")},
                                   {3, write("3.txt", "Ye Fan again")}};
    const QList<TermRule> rules{{"Fan", "Ye Fan", true, {}}, {"again", "", false, {}}};
    const QList<SearchHit> hits = searchFiles(files, "ye fan", SearchMatchMode::anyCase, rules, 10);
    ASSERT_EQ(hits.size(), 3); // "Ye Fan again" becomes "Ye Ye Fan again": one hit there
    EXPECT_EQ(hits[0].chapterIndex, 0);
    EXPECT_EQ(hits[0].start, 0);
    EXPECT_EQ(hits[2].chapterIndex, 3);
    EXPECT_EQ(hits[2].start, 3); // offsets point into the text after the rules
    // The limit covers all files together: the first file alone yields two hits, "Ye Fan walked.
    // Ye Fan ran.", and uses it up.
    EXPECT_EQ(searchFiles(files, "ye fan", SearchMatchMode::anyCase, rules, 2).size(), 2);
}
