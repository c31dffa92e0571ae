/*
 * Checks how the library shelf is listed: which novels are visible, in what order, with what
 * progress, and how copies of one series fold into a single row. Most tests write rows through the
 * fixture, call getNovels and compare the keys in order. Others follow watches, which report a
 * first value and then only real changes, so a signal spy is set up before each wait. The slug,
 * grouping, read-count and behind-reader rules are plain functions and are tested on values built
 * by hand, without a database.
 */
#include "library_fixture.h"

#include "core/config/preference_store.h"
#include "features/library/data/series_primary_store.h"
#include "features/library/domain/series_grouping.h"
#include "support/wait_until.h"

using namespace SeriesGrouping;

namespace {

class ListingTest : public LibraryFixture
{
protected:
    // The defaults switch every filter off: no category means the whole visible library, and an
    // empty source set means all sources. For downloads the two differ: no set means no narrowing,
    // while an empty set matches nothing.
    QList<NovelWithProgress> list(const QString &sort, std::optional<QString> category = std::nullopt,
                                  QSet<QString> sources = {}, bool group = false,
                                  std::optional<QSet<QString>> downloaded = std::nullopt)
    {
        return runTask(service().getNovels(sort, category, sources, group, downloaded));
    }
};

} // namespace

TEST_F(ListingTest, EmptyLibraryListsNothingAndLogsZeroCounts)
{
    // Capturing must begin before the listing runs, or its lines would be missed.
    LogCapture logs;
    EXPECT_TRUE(list(LibrarySortKey::lastRead).isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("[LibraryService] raw novels from DB: 0")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[LibraryService] getNovels() → 0 items")));
}

TEST_F(ListingTest, HiddenCategoryShowsOnlyWhenItIsTheSelectedOne)
{
    addCategory("shown", false);
    addCategory("secret", true);
    addNovel("a", "A");
    addNovel("b", "B");
    addNovel("c", "C");
    addMember("a", "shown");
    addMember("b", "secret");
    addMember("c", "shown");
    addMember("c", "secret"); // also in a hidden category: hidden everywhere but there

    // Novel b has only a hidden category, yet it does not count as uncategorized: any membership
    // keeps a novel out of that list. Novel c is missing from "shown" as well, since one hidden
    // membership hides it everywhere except in the hidden category itself.
    const struct {
        std::optional<QString> category;
        QStringList keys;
    } cases[] = {
        {std::nullopt, {"a"}},
        {kUncategorizedCategory, {}},
        {QStringLiteral("shown"), {"a"}},
        {QStringLiteral("secret"), {"b", "c"}},
        {QStringLiteral("__all__"), {}}, // the rail's internal name is no category of ours
    };
    for (const auto &c : cases) {
        QStringList keys = keysOf(list(QStringLiteral("titleAZ"), c.category));
        EXPECT_EQ(keys, c.keys) << c.category.value_or("null").toStdString();
    }
    // The first novel without any membership, which shows that the empty uncategorized result
    // above came from the memberships.
    addNovel("d", "D");
    EXPECT_EQ(keysOf(list(LibrarySortKey::titleAZ, kUncategorizedCategory)), QStringList{"d"});
}

TEST_F(ListingTest, SourceFilterUsesTheHostWithoutWww)
{
    addNovel("a", "A", 0, 0, "https://www.Example.com/novel/1");
    addNovel("b", "B", 0, 0, "");
    addNovel("c", "C", 0, 0, "https://other.org/x");
    EXPECT_EQ(keysOf(list(LibrarySortKey::titleAZ, std::nullopt, {"example.com"})), QStringList{"a"});
    // The empty string selects novels that have no source address.
    EXPECT_EQ(keysOf(list(LibrarySortKey::titleAZ, std::nullopt, {""})), QStringList{"b"});
    // Several sources widen the result: a novel needs to match just one of them.
    EXPECT_EQ(keysOf(list(LibrarySortKey::titleAZ, std::nullopt, {"other.org", "example.com"})), (QStringList{"a", "c"}));
}

TEST_F(ListingTest, SortOrders)
{
    // key, title, read, added, source, position
    addNovel("k1", "banana", 30, 10, "https://s1.com/1");
    addNovel("k2", "Zebra", 10, 30, "");
    addNovel("k3", "apple", 20, 20, "https://s1.com/2");
    addNovel("k4", "Cherry", 5, 40, "https://a0.com/2");
    // Writes the position directly. Only k1 and k3 get one, which leaves k2 and k4 unplaced for
    // the custom order.
    auto position = [this](const QString &key, double p) {
        runTask(db().execute("UPDATE novels SET shelf_position = ? WHERE novel_key = ?", {sqlReal(p), sqlText(key)}));
    };
    position("k1", 2.0);
    position("k3", 1.0);

    // Latest first by read times 30, 20, 10 and 5.
    EXPECT_EQ(keysOf(list(LibrarySortKey::lastRead)), (QStringList{"k1", "k3", "k2", "k4"}));
    EXPECT_EQ(keysOf(list(LibrarySortKey::dateAdded)), (QStringList{"k4", "k2", "k3", "k1"}));
    // Plain code units: upper-case initials first.
    EXPECT_EQ(keysOf(list(LibrarySortKey::titleAZ)), (QStringList{"k4", "k2", "k3", "k1"}));
    // By source (empty last), then lower-cased title.
    EXPECT_EQ(keysOf(list(LibrarySortKey::source)), (QStringList{"k4", "k3", "k1", "k2"}));
    // Unplaced first (later added first), then by position.
    EXPECT_EQ(keysOf(list(LibrarySortKey::custom)), (QStringList{"k4", "k2", "k3", "k1"}));
    // Unknown key: database order.
    EXPECT_EQ(keysOf(list(QStringLiteral("bogus"))), (QStringList{"k1", "k2", "k3", "k4"}));
}

// Either mistake would put k2 first: ignoring the custom title compares "zzz" with "Bbb", and
// using the blank one sorts it ahead of "Aaa".
TEST_F(ListingTest, CustomTitleDrivesTheTitleSort)
{
    NovelsCompanion c = novel("k1", "zzz");
    c.customTitle = QStringLiteral("  Aaa ");
    insert(c);
    NovelsCompanion d = novel("k2", "Bbb");
    d.customTitle = QStringLiteral("   "); // blank: the source title counts
    insert(d);
    EXPECT_EQ(keysOf(list(LibrarySortKey::titleAZ)), (QStringList{"k1", "k2"}));
}

TEST_F(ListingTest, ProgressAttachesAndReadPercentCountsTheCurrentChapter)
{
    NovelsCompanion c = novel("ten", "Ten");
    c.chapterCount = 10;
    insert(c);
    NovelsCompanion z = novel("zero", "Zero");
    z.chapterCount = 0;
    insert(z);
    addNovel("none", "None");
    // Chapter indexes start at 0, so index 9 of ten chapters is the last one and gives (9 + 1) /
    // 10 = 1.0.
    setProgress("ten", 9);
    setProgress("zero", 3);
    const auto rows = list(LibrarySortKey::titleAZ);
    ASSERT_EQ(rows.size(), 3);
    // Title order is None, Ten, Zero. A novel without progress has an empty optional, not a
    // progress of zero.
    EXPECT_FALSE(rows[0].progress.has_value());
    EXPECT_DOUBLE_EQ(rows[0].readPercent(), 0.0);
    EXPECT_DOUBLE_EQ(rows[1].readPercent(), 1.0);
    // Progress exists here, but a chapter count of 0 gives 0.0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(rows[2].readPercent(), 0.0);
}

TEST_F(ListingTest, DownloadedKeysNarrowTheList)
{
    addNovel("a", "A");
    addNovel("b", "B");
    EXPECT_EQ(keysOf(list(LibrarySortKey::titleAZ, std::nullopt, {}, false, QSet<QString>{"b"})), QStringList{"b"});
    EXPECT_TRUE(list(LibrarySortKey::titleAZ, std::nullopt, {}, false, QSet<QString>{}).isEmpty());
}

TEST_F(ListingTest, KeysAndTitlesWithQuotesSlashesPercentAndEmojiSurvive)
{
    // The quotes, percent sign, underscore and slash would break or widen a query that pasted the
    // key into its SQL text, and the emoji takes two UTF-16 units. The key must match in both the
    // novel and the progress table for the row to come back complete.
    const QString key = QStringLiteral("site:it's/\"50%\"_%20 📚");
    const QString title = QStringLiteral("O'Brien \"100%\" / 📚 tales");
    addNovel(key, title, 0, 0, "https://x.com/a");
    setProgress(key, 2);
    const auto rows = list(LibrarySortKey::titleAZ, std::nullopt, {"x.com"});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].novel.novelKey, key);
    EXPECT_EQ(rows[0].novel.title, title);
    ASSERT_TRUE(rows[0].progress);
    EXPECT_EQ(rows[0].progress->chapterIdx, 2);
}

TEST_F(ListingTest, SeriesGroupingCollapsesCopiesUnlessSourceSortOrFilter)
{
    addNovel("s1:blue", "Blue Harbor Tales", 10, 0, "https://s1.com/a");
    addNovel("mid", "Middle", 20, 0, "https://s1.com/b");
    addNovel("s2:blue", "blue harbor tales!", 30, 0, "https://s2.com/a");
    addNovel("local:blue", "Blue Harbor Tales", 40, 0, "");

    // Four novels become three rows: the s1 and s2 copies share the slug blue-harbor-tales in
    // spite of case and punctuation, while "Middle" and the local copy stand alone.
    const auto grouped = list(LibrarySortKey::titleAZ, std::nullopt, {}, true);
    // titleAZ: "Blue Harbor Tales"(s1 and local), "Middle", "blue harbor tales!"; the group stands where
    // its first copy stood and the local copy never groups.
    ASSERT_EQ(grouped.size(), 3);
    // The s1 and local copies have equal titles, so either may come first; the test picks
    // whichever row is not the local one.
    EXPECT_EQ(grouped[0].novel.novelKey.startsWith("local:") ? grouped[1].novel.novelKey : grouped[0].novel.novelKey,
              QStringLiteral("s2:blue")); // read most recently: primary
    const auto &row = grouped[0].novel.novelKey.startsWith("local:") ? grouped[1] : grouped[0];
    // The members leave out the primary, but the source count includes it: one member, two
    // sources.
    ASSERT_EQ(row.members.size(), 1);
    EXPECT_EQ(row.members[0].novel.novelKey, QStringLiteral("s1:blue"));
    EXPECT_EQ(row.sourceCount(), 2);
    EXPECT_TRUE(row.isGrouped());

    // Sorting by source keeps copies apart, since folding them would hide a novel from its own
    // source's section.
    EXPECT_EQ(list(LibrarySortKey::source, std::nullopt, {}, true).size(), 4);
    // Three is the ungrouped count for these two sources: s1:blue, mid and s2:blue. Grouping would
    // have left two.
    EXPECT_EQ(list(LibrarySortKey::titleAZ, std::nullopt, {"s1.com", "s2.com"}, true).size(), 3);

    // A pin naming a copy wins; one naming no member is ignored.
    SeriesPrimaryStore::instance().setPrimary("blue-harbor-tales", QStringLiteral("s1:blue"));
    auto pinned = list(LibrarySortKey::lastRead, std::nullopt, {}, true);
    ASSERT_EQ(pinned.size(), 3);
    // By read time the order is local (40), the group (30), then mid (20). The group keeps the
    // place of its most recently read copy even when the pin puts s1:blue, read at 10, in front.
    EXPECT_EQ(pinned[1].novel.novelKey, QStringLiteral("s1:blue"));
    SeriesPrimaryStore::instance().setPrimary("blue-harbor-tales", QStringLiteral("gone"));
    pinned = list(LibrarySortKey::lastRead, std::nullopt, {}, true);
    // The pinned key is not in the group, so the usual choice applies and the latest read copy
    // leads again.
    EXPECT_EQ(pinned[1].novel.novelKey, QStringLiteral("s2:blue"));
}

TEST(SeriesSlugTest, SlugsAndGroupKeys)
{
    // Characters that fold to no plain letter or digit act as breaks, runs of breaks become one
    // dash, and dashes at the ends are dropped. So the space and Ü in "Café Über" together give
    // one dash, and a title written wholly in such characters has an empty slug. This fold is not
    // the search fold: ß becomes a single s here.
    const struct {
        const char16_t *title;
        const char16_t *slug;
    } cases[] = {
        {u"Blue Harbor Tales", u"blue-harbor-tales"},
        {u"  blue harbor tales! ", u"blue-harbor-tales"},
        {u"Café Über Alles", u"cafe-ber-alles"},
        {u"Tiếng Việt đẹp", u"tieng-viet-dep"},
        {u"Straße", u"strase"},
        {u"東京物語", u""},
        {u"a😀b", u"a-b"},
        {u"--x--", u"x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titleSlug(QString::fromUtf16(c.title)), QString::fromUtf16(c.slug));

    NovelLocal n;
    n.novelKey = "s:1";
    n.title = "Abc!";
    EXPECT_EQ(seriesGroupKey(n), QString()); // three letters: too short
    n.title = "Abcd";
    EXPECT_EQ(seriesGroupKey(n), QStringLiteral("abcd"));
    // Keys starting with local: or book: get no group key whatever the title, so such novels are
    // never folded into a series.
    n.novelKey = "local:1";
    EXPECT_EQ(seriesGroupKey(n), QString());
    n.novelKey = "book:1";
    EXPECT_EQ(seriesGroupKey(n), QString());
}

TEST(SeriesSlugTest, PrimaryIsLatestReadThenMoreChaptersThenSmallerKey)
{
    // Every row has the same title and so lands in one group; only the three values that decide
    // the primary vary.
    auto row = [](const QString &key, int read, int chapters) {
        NovelWithProgress r;
        r.novel.novelKey = key;
        r.novel.title = "Same Title";
        r.novel.lastReadAt = QDateTime::fromSecsSinceEpoch(read, Qt::UTC);
        r.novel.chapterCount = chapters;
        return r;
    };
    auto primaryOf = [](QList<NovelWithProgress> rows) {
        const auto out = collapseBySeries(rows, {});
        EXPECT_EQ(out.size(), 1);
        return out[0].novel.novelKey;
    };
    // A later read wins even against more chapters, 1 against 5.
    EXPECT_EQ(primaryOf({row("a", 1, 5), row("b", 2, 1)}), QStringLiteral("b"));
    // With equal read times the higher chapter count decides, 9 against 5.
    EXPECT_EQ(primaryOf({row("a", 1, 5), row("b", 1, 9)}), QStringLiteral("b"));
    // Everything ties except the key. The larger key is passed first, so taking the first input
    // row would fail.
    EXPECT_EQ(primaryOf({row("b", 1, 5), row("a", 1, 5)}), QStringLiteral("a"));
    // A group of one row stays as it was.
    const auto single = collapseBySeries({row("a", 1, 1)}, {});
    EXPECT_TRUE(single[0].members.isEmpty());
}

TEST_F(ListingTest, SeriesPrimaryStoreReadsOnlyTextPinsAndKeepsThePreferenceInStep)
{
    PreferenceStore &prefs = AppScope::instance().prefs();
    const QString key = SeriesPrimaryStore::kPreferenceKey;
    // Valid JSON of the wrong shape is dropped silently: an array, a number as a pin, an empty
    // series key, an empty novel key. Only text that does not parse is logged.
    const struct {
        QString stored;
        bool logs;
    } unreadable[] = {{"[1,2]", false}, {R"({"abcd": 3, "": "x", "efgh": ""})", false}, {"not json", true}};
    for (const auto &c : unreadable) {
        prefs.setString(key, c.stored);
        // A new store for each case, because a store keeps pins in memory and could answer from an
        // earlier one.
        SeriesPrimaryStore store;
        LogCapture logs;
        EXPECT_TRUE(store.load().isEmpty());
        EXPECT_EQ(logs.contains("[SeriesPrimaryStore] unreadable pins — "), c.logs) << c.stored.toStdString();
    }

    prefs.setString(key, R"({"blue-harbor": "s1:x", "other": 5})");
    SeriesPrimaryStore store;
    EXPECT_FALSE(store.primaryFor("blue-harbor")); // memory only, before the first load
    EXPECT_EQ(store.load().value("blue-harbor"), QStringLiteral("s1:x"));
    store.setPrimary("", QStringLiteral("y"));
    // The empty series key was ignored and the numeric pin for "other" was dropped on load, which
    // leaves blue-harbor alone.
    EXPECT_EQ(store.load().size(), 1);
    store.setPrimary("blue-harbor", std::nullopt);
    // Clearing the last pin removes the preference itself rather than storing an empty object.
    EXPECT_FALSE(prefs.containsKey(key));
    store.setPrimary("a-b-c", QStringLiteral("k\"1"));
    // The quote inside the novel key is escaped, so the stored text remains valid JSON.
    EXPECT_EQ(prefs.getString(key).value_or(""), QStringLiteral(R"({"a-b-c":"k\"1"})"));
}

TEST_F(ListingTest, DownloadedKeysWatchEmitsOnlyWhenTheSetChanges)
{
    addNovel("a", "A");
    addChapter("a", 0, true);
    auto watch = service().watchDownloadedNovelKeys();
    QSignalSpy changed(watch.get(), &DistinctWatchBase::changed);
    // The first signal delivers the initial value; the changes below are counted on top of it.
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_EQ(watch->value(), QSet<QString>{"a"});

    addChapter("a", 1, false); // a write to chapters that leaves the set as it was
    addNovel("b", "B");       // another table
    // This was the only downloaded chapter of the novel, so the set becomes empty and the watch
    // has something to report.
    runTask(db().execute("UPDATE chapters SET is_downloaded = 0 WHERE idx = 0"));
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_TRUE(watch->value().isEmpty());
    // One signal for the initial set and one for the emptied set: the two writes in between caused
    // none.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ListingTest, FacetsCountVisibleNovelsPerSource)
{
    for (int i = 0; i < 3; ++i)
        addNovel(QStringLiteral("a%1").arg(i), "A", 0, 0, "https://aaa.com/x");
    addNovel("b", "B", 0, 0, "https://bbb.com/x");
    addNovel("c", "C", 0, 0, "https://ccc.com/x");
    addNovel("n", "N", 0, 0, "");
    const auto facets = runTask(service().getShelfFacets(std::nullopt, {"a1", "n"}));
    // Each facet holds the host, its novels and how many of those are in the given downloaded set.
    // Of the three aaa.com novels only a1 is in it. Novels without a source form their own facet
    // at the end.
    const QList<LibrarySourceFacet> expected{{"aaa.com", 3, 1}, {"bbb.com", 1, 0}, {"ccc.com", 1, 0}, {"", 1, 1}};
    EXPECT_EQ(facets, expected);
    EXPECT_EQ(facets[0].toString(), QStringLiteral("LibrarySourceFacet(aaa.com, 3, 1)"));
}

TEST_F(ListingTest, DownloadCountsSplitChaptersAheadOfTheReader)
{
    addNovel("read", "R");
    addNovel("fresh", "F");
    setProgress("read", 10);
    for (int i = 8; i <= 15; ++i)
        addChapter("read", i, true);
    addChapter("read", 20, false);
    addChapter("fresh", 0, true);
    addChapter("fresh", 1, true);
    auto watch = service().watchDownloadCounts();
    QSignalSpy changed(watch.get(), &DistinctWatchBase::changed);
    ASSERT_TRUE(changed.wait(kPatienceMs));
    // Chapters 8 to 15 are eight downloads. The chapter being read counts as ahead, so 10 to 15
    // make six. Chapter 20 is not downloaded and adds nothing.
    EXPECT_EQ(watch->value().value("read"), (NovelDownloadCount{8, 6}));
    // Without progress every downloaded chapter lies ahead.
    EXPECT_EQ(watch->value().value("fresh"), (NovelDownloadCount{2, 2}));
    EXPECT_EQ(watch->value().size(), 2);
}

TEST(ShelfFactsTest, NovelsBehindReader)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const QList<BehindReaderCandidate> novels{{100, "gap", t0},       {100, "full", t0.addSecs(5)},
                                              {100, "none", t0},      {50, "end", t0},
                                              {100, "recent", t0.addSecs(9)}};
    // The pairs are downloaded chapters and those ahead of the reader. "none" has no entry and is
    // not reported at all, although its reader has chapters left.
    const QHash<QString, NovelDownloadCount> counts{
        {"gap", {20, 20}}, {"full", {61, 61}}, {"end", {5, 0}}, {"recent", {1, 1}}};
    const QHash<QString, int> reading{{"gap", 39}, {"full", 39}, {"none", 39}, {"end", 50}, {"recent", 0}};
    const auto behind = novelsBehindReader(counts, novels, reading);
    ASSERT_EQ(behind.size(), 2);
    // The latest read novel comes first. The fields are the current chapter counted from 1 and the
    // chapters still to download: 100 - 0 - 1 = 99.
    EXPECT_EQ(behind[0], (NovelBehindReader{"recent", 1, 99}));
    // From index 39 on, 61 of 100 chapters remain; 20 are downloaded, so 41 are missing. "full"
    // has all 61 and "end" is past its last chapter, so both drop out.
    EXPECT_EQ(behind[1], (NovelBehindReader{"gap", 40, 41}));
}

TEST(ShelfFactsTest, ChapterReadRules)
{
    EXPECT_TRUE(isChapterRead(4, 3, {}));
    EXPECT_FALSE(isChapterRead(4, 4, {}));
    EXPECT_FALSE(isChapterRead(std::nullopt, 0, {}));
    // The count includes the current chapter, 0 to 4, although isChapterRead does not yet call
    // chapter 4 read.
    EXPECT_EQ(readChapterCount(10, 4, {}), 5);

    const QMap<int, bool> overrides{{2, false}, {7, true}, {120, true}};
    EXPECT_FALSE(isChapterRead(4, 2, overrides));
    EXPECT_FALSE(isChapterRead(4, 4, overrides));
    EXPECT_TRUE(isChapterRead(4, 7, overrides));
    // Five by progress, minus chapter 2 marked unread, plus chapter 7 marked read. The mark on 120
    // lies beyond the ten chapters and is ignored.
    EXPECT_EQ(readChapterCount(10, 4, overrides), 5);
    EXPECT_EQ(readChapterCount(100, 4, {{120, true}}), 5);
    // With no chapters even a mark on index 0 is out of range.
    EXPECT_EQ(readChapterCount(0, 4, {{0, true}}), 0);
    // Without progress the marks alone count: chapter 0 adds one, and marking chapter 1 unread
    // takes nothing away.
    EXPECT_EQ(readChapterCount(10, std::nullopt, {{0, true}, {1, false}}), 1);
    // Progress beyond the end is capped at the chapter count.
    EXPECT_EQ(readChapterCount(10, 40, {}), 10);
}
