// A timeframe's figures: the period before, reading speed, genres, the titles of the library and the insight.

#include "stats_fixture.h"

#include "features/stats/data/stats_queries.h"
#include "features/stats/domain/timeframe_stats.h"

namespace {

using Id = StatsInsightId;

// Figures are keyed by day number and title. The day taken as today is fixed at Saturday 7 March
// 2026, so the current streak doesn't depend on when the tests run.
StatsHistory historyOf(std::initializer_list<std::pair<DayNovel, StatTotals>> entries, QDate today = QDate(2026, 3, 7))
{
    DailyTotals totals;
    for (const auto &[key, value] : entries)
        totals.insert(key, value);
    return StatsHistory(totals, today);
}

// Takes the head of the ordered candidate list, where pickStatsInsight may choose any of them. The
// list must not be empty.
StatsInsight first(const InsightInputs &in)
{
    return statsInsightCandidates(in).first();
}

// Tags are stored exactly as given, blanks included, so that the genre figures have to do the
// trimming.
LibraryTitle novel(const QString &key, QStringList tags, qint64 readCount = 0, QDateTime lastRead = {})
{
    LibraryTitle t;
    t.item.key = key;
    t.item.title = key.toUpper();
    t.item.readCount = readCount;
    t.item.lastReadAt = lastRead;
    t.tags = std::move(tags);
    return t;
}

QList<Id> ids(const QList<StatsInsight> &list)
{
    QList<Id> out;
    for (const StatsInsight &i : list)
        out << i.id;
    return out;
}

} // namespace

TEST(TimeframeFigures, ThePeriodBeforeIsAsLongAndAbsentForOpenEnds)
{
    const StatsHistory history = historyOf({{{20260228, "a"}, {1, 100, 0, 0}},
                                            {{20260301, "a"}, {1, 200, 0, 0}},
                                            {{20260307, "a"}, {1, 400, 0, 0}},
                                            {{20260308, "a"}, {1, 800, 0, 0}}});
    // Day 0 and day 99999999 stand for an open start and an open end. With either one the frame
    // has no length, so there is no period before it to compare with.
    EXPECT_FALSE(previousPeriod(history, {0, 99999999}));
    EXPECT_FALSE(previousPeriod(history, {20260301, 99999999}));
    EXPECT_FALSE(previousPeriod(history, {0, 20260307}));
    // The week 8 to 14 March: 1 to 7 March before it (29 March 2026 is a daylight-saving change in Europe).
    EXPECT_EQ(previousPeriod(history, {20260308, 20260314})->seconds, 600);
    // One day before 1 March is 28 February, so the step back has to follow the calendar:
    // subtracting 1 from the key would give 20260300, which is no day.
    EXPECT_EQ(previousPeriod(history, {20260301, 20260301})->seconds, 100);
    // A closed frame with nothing read before it still has a period before: the result is present
    // and holds 0, unlike the absent result for open ends.
    EXPECT_EQ(previousPeriod(history, {20260330, 20260405})->seconds, 0);
    // The title filter is carried over to the period before. 7 March has 400 seconds, but all of
    // them belong to "a".
    EXPECT_EQ(previousPeriod(history, {20260308, 20260308, QString("b")})->seconds, 0);
}

TEST(TimeframeFigures, ReadingSpeedNeedsTenMinutesOfReadingAndWords)
{
    // One second short of the ten minutes.
    EXPECT_FALSE(wordsPerMinuteOf(599, 0, 5000));
    // The second argument is taken off the first, so 1200 - 1200 leaves no reading time to
    // measure.
    EXPECT_FALSE(wordsPerMinuteOf(1200, 1200, 5000));
    EXPECT_FALSE(wordsPerMinuteOf(1200, 0, 0));
    EXPECT_EQ(wordsPerMinuteOf(600, 0, 2505), 251); // 250.5 rounds away from zero
    // 1800 - 1200 leaves 600 seconds, just enough: 2000 words in 10 minutes are 200 a minute.
    EXPECT_EQ(wordsPerMinuteOf(1800, 1200, 2000), 200);
}

TEST(TimeframeFigures, DaysWeekdaysStreaksAndTheOneTitleFilter)
{
    const StatsHistory history = historyOf({{{20260302, "a"}, {1, 59, 10, 0}},   // Monday
                                            {{20260302, "b"}, {0, 30, 0, 30}},
                                            {{20260305, "a"}, {0, 59, 0, 0}},    // Thursday, not a reading day
                                            {{20260306, "b"}, {0, 600, 0, 0}},
                                            {{20260307, "a"}, {2, 120, 0, 0}}}); // Saturday
    // Returns an empty insight, so these figures are checked without the choice of a text.
    const auto never = [](const InsightInputs &) { return StatsInsight{}; };
    TimeframeStats all = buildTimeframeStats(history, {20260301, 20260307}, {}, never);
    EXPECT_EQ(all.chapters, 3);
    // 59 + 30 + 59 + 600 + 120 = 868 seconds, which are 14 whole minutes; the 28 seconds left over
    // are dropped.
    EXPECT_EQ(all.seconds, 868);
    EXPECT_EQ(all.minutes, 14);
    // 2, 6 and 7 March. 5 March has 59 seconds and no chapter, so it still has an entry among the
    // four days below but is not active.
    EXPECT_EQ(all.activeDays, 3);
    ASSERT_EQ(all.days.size(), 4);
    EXPECT_EQ(all.days[0].totals, (StatTotals{1, 89, 10, 30}));
    // The array starts at Monday. Thursday keeps its 59 seconds although it is not an active day,
    // so the seven values add up to the total of 868.
    EXPECT_EQ(all.weekdaySeconds, (std::array<qint64, 7>{89, 0, 0, 59, 600, 120, 0}));
    // 6 and 7 March; the 59 seconds of 5 March break the run.
    EXPECT_EQ(all.currentStreak, 2);
    TimeframeStats onlyA = buildTimeframeStats(history, {20260301, 20260307, QString("a")}, {}, never);
    EXPECT_EQ(onlyA.seconds, 238);
    // "a" has 59 seconds on both 2 and 5 March. Only 2 March, which also has a chapter, counts
    // beside 7 March.
    EXPECT_EQ(onlyA.activeDays, 2);
    // "a" was not read on 6 March, so a streak of its own would be 1.
    EXPECT_EQ(onlyA.currentStreak, 2); // streaks cover the whole library
}

TEST(TimeframeFigures, BooksSortBySecondsThenRecencyAndGenresFallBackToCounts)
{
    const QDateTime early(QDate(2026, 3, 1), QTime(9, 0));
    const QDateTime late(QDate(2026, 3, 6), QTime(9, 0));
    StatsLibrary library;
    // "b" has the higher read count and the later date, so "a" can only come first through its
    // seconds. The padded and the blank tag test the trimming.
    library.titles = {novel("a", {" Fantasy ", "Drama"}, 3, early), novel("b", {"Drama", " "}, 9, late),
                      novel("c", {}, 1, early)};
    const StatsHistory withTime = historyOf({{{20260303, "a"}, {1, 300, 0, 0}}, {{20260303, "b"}, {1, 100, 0, 0}}});
    StatsInsight picked;
    // Keeps the insight that was chosen, so the test can look at its arguments after the figures
    // are built.
    const auto keep = [&picked](const InsightInputs &in) { return picked = first(in); };
    TimeframeStats s = buildTimeframeStats(withTime, {20260301, 20260307}, library, keep);
    EXPECT_EQ((QStringList{s.books[0].key, s.books[1].key, s.books[2].key}), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(s.books[0].seconds, 300);
    // A title's seconds go in full to each of its tags: Drama gets 300 + 100, Fantasy 300. The
    // blank tag of "b" makes no genre, and the genre seconds may add up to more than the time
    // read.
    EXPECT_EQ(s.genres, (QList<GenreSeconds>{{"Drama", 400}, {"Fantasy", 300}}));
    EXPECT_EQ(picked.args.value("genre").toString(), "Drama");

    // Chapters but no seconds: ranked by the number of titles per tag, seconds 0.
    const StatsHistory noTime = historyOf({{{20260303, "a"}, {1, 0, 0, 0}}, {{20260303, "b"}, {1, 0, 0, 0}}});
    s = buildTimeframeStats(noTime, {20260301, 20260307}, library, keep);
    EXPECT_EQ(s.genres, (QList<GenreSeconds>{{"Drama", 0}, {"Fantasy", 0}}));
    // Equal seconds: the most recently read first.
    EXPECT_EQ(s.books[0].key, "b");
}

TEST(Insights, CandidatesFollowTheFigures)
{
    InsightInputs quiet;
    // Without chapters the frame is quiet even at 80 hours: no hours text is offered.
    quiet.hours = 80;
    EXPECT_EQ(ids(statsInsightCandidates(quiet)), (QList<Id>{Id::quiet1, Id::quiet2, Id::quiet3}));

    InsightInputs few;
    few.chapters = 5;
    EXPECT_EQ(ids(statsInsightCandidates(few)), (QList<Id>{Id::dip1, Id::dip2, Id::fallback1, Id::fallback2, Id::fallback3}));

    // Several figures are set at once, so the expected list fixes the order of the groups too,
    // which first() above depends on.
    InsightInputs rich;
    rich.chapters = 60;
    rich.currentStreak = 3;
    rich.bestStreak = 7;
    rich.hours = 10;
    rich.words = 1'000'000;
    rich.booksFinished = 5;
    rich.savedWords = 10;
    rich.topTitle = "T";
    const QList<StatsInsight> all = statsInsightCandidates(rich);
    EXPECT_EQ(ids(all), (QList<Id>{Id::deep1, Id::deep2, Id::deep3, Id::streak1, Id::streak2, Id::longestStreak,
                                   Id::hours1, Id::hours2, Id::wordsHuge1, Id::wordsHuge2, Id::chapters1, Id::chapters2,
                                   Id::finishedMany, Id::wordsSaved, Id::fallback1, Id::fallback2, Id::fallback3}));
    EXPECT_EQ(all[0].args.value("title").toString(), "T");
    // Index 5 is longestStreak, which carries the best run of 7 and not the current one of 3.
    EXPECT_EQ(all[5].args.value("count").toInt(), 7);
    // The choice may differ from call to call, so twenty draws are only checked for being among
    // the candidates.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(ids(all).contains(pickStatsInsight(rich).id));
}

namespace {
// Writes rows straight into the tables and reads them back through loadStatsLibraryOn, so the SQL
// itself is under test.
class LibraryFigures : public StatsDbTest
{
protected:
    // Without a progressIdx no progress row is written, which differs from being at chapter 0. An
    // empty customStatus is stored as NULL, so that the plain status applies.
    void addNovel(const QString &key, qint64 chapters, const QString &status, const QDateTime &lastRead,
                  std::optional<qint64> progressIdx, const QString &customStatus = {})
    {
        exec("INSERT INTO novels (novel_key, title, author, cover_url, source_url, chapter_count, new_chapter_count, status, "
             "added_at, last_read_at, tags, synopsis, is_byo_html, custom_status) "
             "VALUES (?, ?, 'Au', '', '', ?, 0, ?, 0, ?, '[\"Action\"]', '', 0, ?)",
             {key, key.toUpper(), sqlInt(chapters), status, sqlInt(lastRead.toSecsSinceEpoch()),
              customStatus.isEmpty() ? sqlNull() : sqlText(customStatus)});
        if (progressIdx)
            exec("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES (?, ?, 0, 0)",
                 {key, sqlInt(*progressIdx)});
    }
    // The slice carries the statistics of the frame; a title in it is listed even if it was last
    // read outside the bounds.
    StatsLibrary load(const StatsTimeframe &frame, const DailyTotals &slice)
    {
        auto task = db->run([frame, slice](SqlConnection &conn) { return loadStatsLibraryOn(conn, frame, slice); });
        return runTask(task);
    }
    const QDateTime inside = QDateTime(QDate(2026, 3, 4), QTime(20, 0), Qt::LocalTime);
    const QDateTime outside = QDateTime(QDate(2026, 1, 4), QTime(20, 0), Qt::LocalTime);
};

// Points into the given library, so the library must outlive the result. Null if the key is not
// listed.
const BookReadItem *itemOf(const StatsLibrary &library, const QString &key)
{
    for (const LibraryTitle &t : library.titles)
        if (t.item.key == key)
            return &t.item;
    return nullptr;
}
} // namespace

TEST_F(LibraryFigures, TitlesReadInTheBoundsOrWithStatisticsAndTheirState)
{
    addNovel("done", 10, "completed", inside, 9);
    // The custom status outranks the stored one, so this title is not finished, while progress
    // index 9 of 10 chapters still makes it caught up.
    addNovel("ongoing", 10, "completed", inside, 9, "Ongoing");
    addNovel("capitalised", 10, "Completed", inside, 9); // not the program's word for finished
    addNovel("old", 10, "ongoing", outside, 2);
    addNovel("old-with-stats", 10, "ongoing", outside, std::nullopt);
    exec("INSERT INTO user_books (book_key, title, custom_title, format, section_count, source, origin, created_at, last_read_at) "
         "VALUES ('bk', 'Book', '  ', 'epub', 4, 'local', 'import', 0, ?)", {sqlInt(inside.toSecsSinceEpoch())});
    // Section indexes start at 0, so 3 is the last of the 4 sections and the book counts as
    // finished.
    exec("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, tts_word_offset, updated_at) VALUES ('bk', 3, 0, 0, 0)");
    DailyTotals slice;
    slice.insert({20260303, "old-with-stats"}, {1, 60, 0, 0});
    const StatsLibrary library = load({20260301, 20260307}, slice);
    // All but "old": done, ongoing, capitalised, old-with-stats and the book.
    EXPECT_EQ(library.titles.size(), 5);
    EXPECT_FALSE(itemOf(library, "old"));
    ASSERT_TRUE(itemOf(library, "done") && itemOf(library, "ongoing") && itemOf(library, "old-with-stats"));
    EXPECT_TRUE(itemOf(library, "done")->finished);
    EXPECT_FALSE(itemOf(library, "ongoing")->finished);
    EXPECT_TRUE(itemOf(library, "ongoing")->caughtUp);
    ASSERT_TRUE(itemOf(library, "capitalised"));
    EXPECT_FALSE(itemOf(library, "capitalised")->finished);
    EXPECT_TRUE(itemOf(library, "capitalised")->caughtUp);
    // The read count comes from the progress row, which this title lacks, and not from the chapter
    // in the slice.
    EXPECT_EQ(itemOf(library, "old-with-stats")->readCount, 0);
    // Imported books are listed under their table key with "book:" in front.
    const BookReadItem *book = itemOf(library, "book:bk");
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->isBook);
    EXPECT_EQ(book->title, "Book"); // a blank custom title is not used
    EXPECT_TRUE(book->finished);
    EXPECT_EQ(library.titles.first().tags, QStringList{"Action"});

    // One title: at most that one.
    EXPECT_EQ(load({20260301, 20260307, QString("done")}, {}).titles.size(), 1);
    EXPECT_EQ(load({20260301, 20260307, QString("book:bk")}, {}).titles.size(), 1);
}

TEST_F(LibraryFigures, SavedWordsAndHighlightsCreatedInTheBounds)
{
    // The counter is static, so each call gives a new word and uuid. A deleted word keeps its row
    // and only has deleted_at set.
    const auto word = [this](const QString &novel, const QDateTime &at, bool deleted) {
        static int n = 0;
        exec("INSERT INTO saved_words (word, lang, phonetic, part_of_speech, definition, entries_json, novel_key, "
             "context_sentence, created_at, box, review_count, correct_count, uuid, deleted_at) "
             "VALUES (?, 'en', '', '', '', '[]', ?, '', ?, 0, 0, 0, ?, ?)",
             {QString("w%1").arg(++n), novel, sqlInt(at.toSecsSinceEpoch()), QString("u%1").arg(n),
              deleted ? sqlInt(1) : sqlNull()});
    };
    word("a", inside, false);
    word("b", inside, false);
    word("", inside, false);     // no novel
    word("a", inside, true);     // deleted
    word("a", outside, false);   // before the bounds
    EXPECT_EQ(load({20260301, 20260307}, {}).savedWords, 2);
    EXPECT_EQ(load({20260301, 20260307, QString("a")}, {}).savedWords, 1);
    // Both words inside the bounds and the older one. Even without bounds, the word without a
    // novel and the deleted one stay out.
    EXPECT_EQ(load({0, 99999999}, {}).savedWords, 3);
}
