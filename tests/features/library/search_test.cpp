/*
 * Tests the search below the controller: how text is folded and matched, how entries and chapter
 * titles are loaded, and how downloaded chapter files are searched. The folding tests come first
 * because the later matches rest on them, including the mapping from folded text back to offsets
 * in the source. The database tests load entries through the service and hand that list on to the
 * title index or the text search, so hidden items and the order of recency are settled once, at
 * loading. Text searches report their state in steps, and a helper gathers these until one is
 * marked done.
 */
#include "library_fixture.h"

#include "core/database/tables/generated/book_sections_table.h"
#include "features/library/data/library_search_service.h"
#include "support/wait_until.h"

#include <QFile>
#include <QTest>

namespace {

LibrarySearchEntry entry(const QString &key, const QString &title, const QString &author = {})
{
    LibrarySearchEntry e;
    e.readerKey = key;
    e.title = title;
    e.author = author;
    return e;
}

class SearchTest : public LibraryFixture
{
protected:
    // This initialiser runs in the fixture's constructor, before SetUp(), so the base class must
    // already be able to give out its database by then.
    LibrarySearchService search{db()};

    QString chapterFile(const QString &key, int idx, const QString &text)
    {
        const QString relative = ChapterStorage::relPathFor(key, idx);
        const QString path = ChapterStorage::resolve(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return relative;
    }
    // Runs one text search to its end and returns the last progress. The number of progress
    // signals is handed back only if the caller asks for it.
    LibraryTextProgress runText(const QList<LibrarySearchEntry> &entries, const QString &query, int *emissions = nullptr,
                                TermRulesLookup rules = {})
    {
        auto text = search.searchText(entries, query, rules);
        QList<LibraryTextProgress> seen;
        // Connected before start(), so that a search that reports at once, such as one with no
        // files, does not lose its signal.
        QObject::connect(text.get(), &LibraryTextSearch::progress, [&](const LibraryTextProgress &p) { seen << p; });
        text->start();
        settleUntil([&] { return !(seen.isEmpty() || !seen.last().done); });
        if (emissions)
            *emissions = int(seen.size());
        EXPECT_FALSE(seen.isEmpty());
        return seen.isEmpty() ? LibraryTextProgress{} : seen.last();
    }
};

} // namespace

TEST(SearchFoldingTest, QueriesAndFolding)
{
    // A query needs two characters, counted after trimming. One Chinese character or one Thai
    // letter is enough, but a lone emoji is not, although it takes two UTF-16 units.
    EXPECT_FALSE(isSearchableQuery("a"));
    EXPECT_FALSE(isSearchableQuery(" \n a \r\n"));
    EXPECT_TRUE(isSearchableQuery("ab"));
    EXPECT_TRUE(isSearchableQuery(QStringLiteral("東")));
    EXPECT_TRUE(isSearchableQuery(QStringLiteral("ก")));
    EXPECT_FALSE(isSearchableQuery(QStringLiteral("😀")));
    // A run of spaces and line breaks becomes a single space, and the ends are trimmed.
    EXPECT_EQ(normalizeSearchQuery(" a\n\n\rb "), QStringLiteral("a b"));

    // The pairs cover accents, letters such as Ø and Ł that do not decompose into a base letter
    // and an accent, curly quotes, full-width forms and the no-break space. ß becomes two letters,
    // so folded text can be longer than its source and offsets cannot be carried over directly.
    const struct {
        const char16_t *text;
        const char16_t *folded;
    } cases[] = {
        {u"Crème BRÛLÉE", u"creme brulee"}, {u"Straße", u"strasse"},     {u"Ørsted Łódź", u"orsted lodz"},
        {u"“Hi” it’s", u"\"hi\" it's"},    {u"ＡＢＣ１", u"abc1"},           {u"Ёлка Ὀδυσσεύς", u"елка οδυσσευς"},
        {u"a\u00A0b", u"a b"},             {u"東京", u"東京"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(foldForSearch(QString::fromUtf16(c.text)).text, QString::fromUtf16(c.folded));
}

TEST(SearchFoldingTest, FindLooseMapsBackToTheSourceText)
{
    // "ss" against ß covers the single letter.
    EXPECT_EQ(findLoose(QStringLiteral("Die Straße"), "ss"), (TextRange{8, 9}));
    // The first "s" is the capital S at offset 4; the match ignores case but reports the place in
    // the source.
    EXPECT_EQ(findLoose(QStringLiteral("Die Straße"), "s"), (TextRange{4, 5}));
    // Offsets count UTF-16 units. The match starts at 2, and four letters, a space and the two
    // units of the emoji bring its end to 9.
    EXPECT_EQ(findLoose(QStringLiteral("Ｘ café 😀 au lait"), QStringLiteral("CAFE 😀")), (TextRange{2, 9}));
    EXPECT_FALSE(findLoose("", "ab"));
    // A blank query finds nothing, where a plain search for an empty text would match at the
    // start.
    EXPECT_FALSE(findLoose("abc", "  "));
}

TEST(SearchMatchTest, EntriesMatchOnceTitleFirst)
{
    // Entry 1 matches in both title and author but is returned once, as a title match. Title
    // matches come before author matches, so book:4 precedes 3 although it is listed later, and
    // "Dra Gon" is no match because of its space.
    const QList<LibrarySearchEntry> entries{entry("1", "Dragon Tales", "Dragon Smith"), entry("2", "Other", "Dra Gon"),
                                            entry("3", "Quiet", "dragonfly"), entry("book:4", "Dragons", "")};
    const auto matches = matchEntries(entries, "dragon");
    ASSERT_EQ(matches.size(), 3);
    EXPECT_EQ(matches[0].entry.readerKey, QStringLiteral("1"));
    EXPECT_EQ(matches[0].field, LibraryMatchField::title);
    EXPECT_EQ(matches[1].entry.readerKey, QStringLiteral("book:4"));
    EXPECT_EQ(matches[2].entry.readerKey, QStringLiteral("3"));
    EXPECT_EQ(matches[2].field, LibraryMatchField::author);
    EXPECT_EQ(toString(matches[2].field), QStringLiteral("LibraryMatchField.author"));
    EXPECT_TRUE(matchEntries(entries, "d").isEmpty());
}

TEST(SearchMatchTest, TitleIndexHoldsHundredAndCountsAll)
{
    // The three lists run in parallel: position i in each describes the same chapter, by its
    // entry, its chapter index and its title.
    QList<int> entryOf, chapters;
    QList<QString> titles;
    for (int i = 0; i < 300; ++i) {
        entryOf << (i < 150 ? 0 : 1);
        chapters << i;
        titles << (i % 6 == 5 ? QStringLiteral("Interlude %1").arg(i) : QStringLiteral("The Ｍａｇｅ’s Straße %1").arg(i));
    }
    const ChapterTitleIndex index =
        ChapterTitleIndex::build({entry("a", "A"), entry("b", "B")}, entryOf, chapters, titles);
    const auto [held, total] = index.match("mage's strasse");
    // Every sixth title is an interlude, so 300 - 50 = 250 match. All of them are counted, but
    // only the first hundred are held.
    EXPECT_EQ(total, 250);
    ASSERT_EQ(held.size(), 100);
    EXPECT_EQ(held[0].chapterIndex, 0);
    // The folded query has 14 characters but covers 13 in the source, from 4 up to 17, because
    // "ss" stands for the single ß.
    EXPECT_EQ(held[0].range, (TextRange{4, 17}));
    // Each block of six titles holds five matches, so the hundredth is the fifth in the twentieth
    // block, which starts at 114: chapter 118.
    EXPECT_EQ(held[99].chapterIndex, 118);
    EXPECT_EQ(index.match("").second, 0);
    EXPECT_EQ(index.match("interlude 29").second, 3); // 29, 293 and 299
    EXPECT_EQ(index.foldedTitle(5), QStringLiteral("interlude 5"));
    EXPECT_EQ(ChapterTitleIndex().match("abc").second, 0);
}

TEST_F(SearchTest, EntriesAndTitlesSkipHiddenItemsAndFollowRecency)
{
    // The key holds both kinds of quote, a percent sign and an emoji, and has to pass through
    // every query unchanged.
    NovelsCompanion n = novel("site:it's/\"50%\" 📚", "Novel", 10);
    n.customAuthor = QStringLiteral("  Pen Name ");
    insert(n);
    // This novel is the most recent of the three, so it would come first if membership in a hidden
    // category did not leave it out.
    addNovel("hidden", "Hidden", 30);
    addCategory("h", true);
    addMember("hidden", "h");
    UserBooksCompanion b = UserBooksCompanion::insert("bk", "Book", "epub", at(5));
    b.lastReadAt = at(20);
    runTask(db().run([st = db().userBooks().insert(b)](SqlConnection &conn) { conn.execute(st); }));

    const auto entries = runTask(search.loadEntries());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].readerKey, QStringLiteral("book:bk"));
    // The reader key carries the "book:" prefix, while key() gives the bare key used in the book's
    // own tables.
    EXPECT_EQ(entries[0].key(), QStringLiteral("bk"));
    EXPECT_EQ(entries[0].author, QString());
    EXPECT_EQ(entries[1].author, QStringLiteral("Pen Name"));

    const QString key = entries[1].readerKey;
    // The chapters are added out of order, and the last has a blank title. The index has to sort
    // them by chapter and leave the blank one out.
    addChapter(key, 1, false, "Second");
    addChapter(key, 0, false, "First");
    addChapter(key, 2, false, "   ");
    addChapter("hidden", 0, false, "Secret first");
    // A custom title takes the place of the source title and is trimmed, so "First" is held as
    // "Renamed first".
    runTask(db().execute("UPDATE chapters SET custom_title = ' Renamed first ' WHERE idx = 0 AND novel_key = ?", {sqlText(key)}));
    const auto section = BookSectionsCompanion::insert("bk", 0, "Book first", at(0));
    runTask(db().run([st = db().bookSections().insert(section)](SqlConnection &conn) { conn.execute(st); }));

    const ChapterTitleIndex index = runTask(search.loadChapterTitles(entries));
    // One book section and two novel chapters remain, in the order of the entries, so the book's
    // title is at 0.
    ASSERT_EQ(index.length(), 3);
    EXPECT_EQ(index.title(0), QStringLiteral("Book first"));
    EXPECT_EQ(index.title(1), QStringLiteral("Renamed first"));
    EXPECT_EQ(index.entry(1).readerKey, key);
    EXPECT_EQ(index.chapterIndex(2), 1);
    // "Book first" and "Renamed first" match. "Secret first" does not count, because its novel was
    // never among the entries.
    EXPECT_EQ(index.match("first").second, 2);
}

TEST_F(SearchTest, TextSearchRespectsVariantRulesAndTheCap)
{
    NovelsCompanion ai = novel("ai", "AI novel", 10);
    ai.contentVariant = QStringLiteral("ai");
    insert(ai);
    addChapter("ai", 0, true, "c", chapterFile("ai", 0, "needle here"), QStringLiteral("web"));
    addNovel("big", "Big", 5);
    // Each file holds two matches, one of them accented. The 300 files could give 600 hits, so the
    // limit of 200 is reached after a hundred files.
    for (int i = 0; i < 300; ++i)
        addChapter("big", i, true, "c", chapterFile("big", i, QStringLiteral("line with Needle\nand néedle")));
    addNovel("ruled", "Ruled", 1);
    addChapter("ruled", 0, true, "c", chapterFile("ruled", 0, "the Hero meets a hero"));

    const auto entries = runTask(search.loadEntries());
    int emissions = 0;
    const TermRulesLookup rules = [](QString key) -> QCoro::Task<QList<TermRule>> {
        // Only this novel has rules. The one with an empty term must change nothing, or the offset
        // checked at the end would move.
        if (key == "ruled")
            co_return QList<TermRule>{{"Hero", "needle", true}, {"hero", "x", false}, {"", "y", true}};
        co_return {};
    };
    const LibraryTextProgress last = runText(entries, "NEEDLE", &emissions, rules);
    EXPECT_TRUE(last.done);
    EXPECT_EQ(last.total, 301); // the AI-read novel's web chapter is not searched
    // Every file counts as searched, also those after the limit was reached, so the progress can
    // still arrive at its total.
    EXPECT_EQ(last.searched, 301);
    ASSERT_EQ(last.groups.size(), 2);
    EXPECT_EQ(last.groups[0].entry.readerKey, QStringLiteral("big"));
    EXPECT_EQ(last.groups[0].hits.size(), 200);
    EXPECT_TRUE(last.groups[0].capped);
    EXPECT_EQ(last.groups[0].chapterFiles, 300);
    // Folding serves only to find the match; the snippet keeps the source spelling, accent
    // included.
    EXPECT_EQ(last.groups[0].hits[1].snippet.mid(last.groups[0].hits[1].snippetStart, 6), QStringLiteral("néedle"));
    EXPECT_EQ(last.groups[1].hits.size(), 1);
    // The file itself has no "needle". It appears when the rule turns "the Hero" into "the
    // needle", where it starts at offset 4.
    EXPECT_EQ(last.groups[1].hits[0].start, 4); // in the text as the rules show it
    EXPECT_EQ(emissions, 5); // three batches until the cap, one for the ruled item, then the last one
}

TEST_F(SearchTest, TextSearchLeavesOutAStoredPathOutsideTheChapterRoot)
{
    // A row restored or synced with a path that leads out of the chapter folder is not searched, and the
    // search goes on with every other file.
    addNovel("odd", "Odd", 2);
    // The stored path climbs two levels up. Its row is left out of the total, so three chapters
    // give a total of 2.
    addChapter("odd", 0, true, "c", "../../outside/0.txt");
    addChapter("odd", 1, true, "c", chapterFile("odd", 1, "a needle inside"));
    addNovel("plain", "Plain", 1);
    addChapter("plain", 0, true, "c", chapterFile("plain", 0, "needle again"));

    int emissions = 0;
    const LibraryTextProgress last = runText(runTask(search.loadEntries()), "needle", &emissions);
    EXPECT_TRUE(last.done);
    EXPECT_EQ(last.total, 2);
    ASSERT_EQ(last.groups.size(), 2);
    // One hit in each group shows that the bad path costs "odd" only that one chapter and not its
    // other file.
    for (const LibraryTextGroup &group : last.groups)
        EXPECT_EQ(group.hits.size(), 1) << group.entry.readerKey.toStdString();
}

TEST_F(SearchTest, NothingDownloadedEndsAtOnce)
{
    addNovel("a", "A");
    // With no files at all the search still has to emit one progress marked done, since that is
    // what the helper waits for.
    const LibraryTextProgress last = runText(runTask(search.loadEntries()), "abc");
    EXPECT_TRUE(last.done);
    EXPECT_EQ(last.total, 0);
    EXPECT_TRUE(last.groups.isEmpty());
}
