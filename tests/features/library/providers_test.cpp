/*
 * Tests the library's state holders against the fixture's database: undoable removals, the novel
 * list, view options, translated titles, the current read and shelf state, plus the pure rules for
 * rail, chips and view mode. Database tests write rows, build the object under test over the same
 * database, then wait for its signal or poll for the expected result. Undo windows run on m_clock,
 * which tests advance by hand, while database work finishes through the real event loop. A test of
 * a window therefore advances the clock first and settles afterwards. Where nothing should happen
 * there is no condition to wait for, so the settle helpers let some real time pass before the
 * check.
 */
#include "library_fixture.h"

#include "features/library/data/translated_titles_watch.h"
#include "features/library/domain/view_options.h"
#include "features/library/presentation/providers/current_read_watch.h"
#include "features/library/presentation/providers/library_notifier.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"
#include "features/library/presentation/providers/library_shelf_state.h"
#include "core/analytics/analytics_service.h"
#include "core/config/preference_store.h"
#include "features/library/presentation/providers/library_view_mode.h"
#include "features/library/presentation/providers/library_view_options.h"
#include "features/library/presentation/providers/pending_novel_removals.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "support/wait_until.h"

#include <QTest>

namespace {

// The queue under test asks for its state through a callback, so a test may change guest after
// construction and the next call sees the new value.
class RemovalsTest : public LibraryFixture
{
protected:
    // Declared ahead of removals because its callback reads this member; members are destroyed in
    // reverse order, so guest also outlives the queue.
    std::optional<bool> guest = true;
    PendingNovelRemovals removals{service(), [this] { return guest; }};

    // Runs the event loop for 20 rounds of 5 ms, about 100 ms, so that queued database work can
    // finish. It checks nothing, and so suits cases where the row count must stay as it is.
    void settle()
    {
        for (int i = 0; i < 20; ++i)
            QTest::qWait(5);
    }
    // Counts rows in the table, not what the list shows. A scheduled novel still counts here until
    // its batch is carried out.
    qint64 novels() { return count("SELECT COUNT(*) FROM novels"); }
};

// Stands in for the real bar by keeping the latest call's arguments. Nothing expires by itself: a
// test presses the action by calling onAction.
struct FakeSnackBar : SnackBarHost
{
    QString message;
    QString action;
    std::chrono::milliseconds duration{0};
    std::function<void()> onAction;
    // Counts requests to hide, so a test can tell that the previous bar was dismissed before a new
    // message took its place.
    int hides = 0;
    void hideCurrent() override { ++hides; }
    void show(const QString &m, const QString &a, std::chrono::milliseconds d, std::function<void()> cb) override
    {
        message = m;
        action = a;
        duration = d;
        onAction = std::move(cb);
    }
};

// Holds the two inputs a LibraryNotifier listens to besides the database. Tests create the
// notifier as a local, so it is destroyed before both of them.
class NotifierTest : public LibraryFixture
{
protected:
    LibraryViewOptions options{db()};
    PendingNovelRemovals pending{service(), [] { return std::optional<bool>(true); }};

    // Waits for a finished load and returns the keys in list order. Rows from before a change
    // satisfy the wait too, which is why the list test polls this helper until the wanted keys
    // appear.
    QStringList waitForRows(LibraryNotifier &notifier)
    {
        settleUntil([&] { return !(notifier.loading() || !notifier.hasValue()); });
        EXPECT_FALSE(notifier.loading());
        return keysOf(notifier.rows());
    }
    // The same idea as in RemovalsTest with 30 rounds, about 150 ms, since a list rebuild may
    // follow the database write.
    void settle()
    {
        for (int i = 0; i < 30; ++i)
            QTest::qWait(5);
    }
};

// Keeps every event the analytics facade passes on.
struct RecordedEvents : AnalyticsBackend
{
    // Points at the test's own list, because the backend itself is handed over in a unique_ptr and
    // the test keeps no handle to it.
    QList<QPair<QString, AnalyticsParams>> *events;
    explicit RecordedEvents(QList<QPair<QString, AnalyticsParams>> *sink) : events(sink) {}
    void logEvent(const QString &name, const AnalyticsParams &params) override { events->append({name, params}); }
    void setUserId(const std::optional<QString> &) override {}
    void setUserProperty(const QString &, const std::optional<QString> &) override {}
};

// Builds a category with just the two fields the rail rules are tested on; the others keep their
// defaults.
LibraryCategoryLocal category(const QString &uuid, bool hidden)
{
    LibraryCategoryLocal c;
    c.uuid = uuid;
    c.isHidden = hidden;
    return c;
}

} // namespace

// Scheduling the same key twice gives one entry. Undo comes 5 seconds in, still inside the window,
// and a further 10 seconds must then delete nothing. A second undo of the same batch reports
// false, as the batch no longer exists.
TEST_F(RemovalsTest, UndoWithinTheWindowKeepsEverything)
{
    addNovel("a", "A");
    const int batch = removals.schedule({"a", "a"});
    EXPECT_EQ(removals.state(), QSet<QString>{"a"});
    m_clock->advance(std::chrono::seconds(5));
    EXPECT_TRUE(removals.undo(batch));
    EXPECT_TRUE(removals.state().isEmpty());
    m_clock->advance(std::chrono::seconds(10));
    settle();
    settleUntil([&] { return novels() == 1; });
    EXPECT_EQ(novels(), 1);
    EXPECT_FALSE(removals.undo(batch));
}

// Two batches run separate windows: the first starts at 0 s and the second at 3 s. After the
// second is undone the clock reaches 3 + 5 = 8 s, which is past the end of the first, so a is
// deleted and b stays.
TEST_F(RemovalsTest, EachBatchEndsAtItsOwnTime)
{
    addNovel("a", "A");
    addNovel("b", "B");
    LogCapture logs;
    const int first = removals.schedule({"a"});
    m_clock->advance(std::chrono::seconds(3));
    const int second = removals.schedule({"b"});
    // Batch numbers count up by one, and the log line below names the batch by this number.
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("[PendingNovelRemovals] scheduled #%1 1 novel(s)").arg(second)));
    EXPECT_TRUE(removals.undo(second));
    m_clock->advance(std::chrono::seconds(5));
    settle();
    settleUntil([&] { return novels() == 1; });
    EXPECT_EQ(novels(), 1);
    // The set is empty for two different reasons: a was carried out and b was undone.
    EXPECT_EQ(removals.state(), QSet<QString>{});
    EXPECT_EQ(std::get<QString>(value("SELECT novel_key FROM novels")), QStringLiteral("b"));
}

TEST_F(RemovalsTest, PauseCarriesOutAtOnceAndTheWindowThenDoesNothing)
{
    addNovel("a", "A");
    addNovel("b", "B");
    removals.schedule({"a"});
    removals.schedule({"b"});
    m_clock->advance(std::chrono::seconds(2));
    // Pausing does not wait for the windows: both batches are carried out here, 2 seconds in, and
    // no longer count as pending.
    removals.onPaused();
    settle();
    EXPECT_EQ(novels(), 0);
    EXPECT_TRUE(removals.state().isEmpty());
    // The original windows would end in this span. With their batches gone, their timers must find
    // nothing to do.
    m_clock->advance(std::chrono::seconds(10));
    settle();
}

// Destroying the queue drops a waiting batch instead of carrying it out. The inner block ends the
// queue's life before the clock passes the window, so a late timer would show up as a missing row.
TEST_F(RemovalsTest, ClosingDuringTheWindowLosesNothing)
{
    addNovel("a", "A");
    {
        PendingNovelRemovals shortLived(service(), [] { return std::optional<bool>(false); });
        shortLived.schedule({"a"});
    }
    m_clock->advance(std::chrono::seconds(10));
    settle();
    settleUntil([&] { return novels() == 1; });
    EXPECT_EQ(novels(), 1);
}

TEST_F(RemovalsTest, FailedCommitShowsTheNovelAgain)
{
    addNovel("a", "A");
    // The trigger makes SQLite refuse the delete, which fails the commit inside the database
    // rather than through a fake service.
    runTask(db().execute("CREATE TRIGGER boom BEFORE DELETE ON novels BEGIN SELECT RAISE(ABORT, 'boom'); END"));
    LogCapture logs;
    const int batch = removals.schedule({"a"});
    runTask(removals.commit(batch));
    EXPECT_TRUE(logs.contains(QStringLiteral("[PendingNovelRemovals] commit #%1 failed: ").arg(batch)));
    // The key leaves the pending set on failure as well; if it stayed, the novel would be hidden
    // from the list while its row still exists.
    EXPECT_TRUE(removals.state().isEmpty());
    EXPECT_EQ(novels(), 1);
}

// Events are sent for novels actually deleted, in the order scheduled and without duplicates: a,
// b, a gives one event for a and then one for b.
TEST_F(RemovalsTest, EachNovelCarriedOutIsReportedOnceAndAFailedCommitReportsNothing)
{
    QList<QPair<QString, AnalyticsParams>> events;
    // The factory is set before init so that the facade starts with the recording backend.
    AnalyticsService::instance().setBackendFactory([&events] { return std::make_unique<RecordedEvents>(&events); });
    AnalyticsService::instance().init();
    addNovel("a", "A");
    addNovel("b", "B");
    runTask(removals.commit(removals.schedule({"a", "b", "a"})));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].first, QStringLiteral("remove_from_library"));
    EXPECT_EQ(events[0].second, (AnalyticsParams{{QStringLiteral("novel_key"), QStringLiteral("a")}}));
    EXPECT_EQ(events[1].second, (AnalyticsParams{{QStringLiteral("novel_key"), QStringLiteral("b")}}));

    events.clear();
    addNovel("c", "C");
    // The trigger is added after the first commit, so it affects the removal of c and not those of
    // a and b.
    runTask(db().execute("CREATE TRIGGER boom BEFORE DELETE ON novels BEGIN SELECT RAISE(ABORT, 'boom'); END"));
    runTask(removals.commit(removals.schedule({"c"})));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(RemovalsTest, SnackBarMessages)
{
    FakeSnackBar bar;
    addNovel("a", "A");
    // With a title given, the message names the novel; without one, the calls below show a count
    // of the keys.
    removeNovelsWithUndo(removals, &bar, {"a"}, QStringLiteral("Dune"));
    EXPECT_EQ(bar.message, QStringLiteral("Removed “Dune”"));
    EXPECT_EQ(bar.action, QStringLiteral("Undo"));
    EXPECT_EQ(bar.duration, std::chrono::milliseconds(6000));
    EXPECT_EQ(bar.hides, 1);
    // Pressing the action undoes the batch that this message was shown for, which empties the
    // pending set.
    bar.onAction();
    EXPECT_TRUE(removals.state().isEmpty());
    // The count comes from the keys passed in, not from the table: b and c were never added, yet
    // the text says 3.
    removeNovelsWithUndo(removals, &bar, {"a", "b", "c"});
    EXPECT_EQ(bar.message, QStringLiteral("Removed 3 novels"));
    removeNovelsWithUndo(removals, &bar, {"a"});
    EXPECT_EQ(bar.message, QStringLiteral("Removed 1 novel"));
    // A missing bar combined with an empty list must simply return; there is no message to look
    // at.
    removeNovelsWithUndo(removals, nullptr, {});
}

// Goes through the inputs that can change the list one at a time, and returns each of the first
// two to its starting state before the next.
TEST_F(NotifierTest, ListFollowsFiltersPendingRemovalsAndTableWrites)
{
    addNovel("a", "A", 3);
    addNovel("b", "B", 2);
    runTask(db().execute("UPDATE novels SET reading_status = 'finished' WHERE novel_key = 'b'"));
    LogCapture logs;
    LibraryNotifier notifier(service(), options, pending);
    EXPECT_EQ(waitForRows(notifier), (QStringList{"a", "b"}));
    EXPECT_TRUE(logs.contains(QStringLiteral("[_novelsTableSignal] subscribing to novels watch()")));

    // The filter names statuses to leave out: with "none" in it, a, whose status was not set,
    // disappears and the finished b remains.
    options.setStatusFilter({"none"});
    settle();
    settleUntil([&] { return waitForRows(notifier) == QStringList{"b"}; });
    EXPECT_EQ(waitForRows(notifier), QStringList{"b"});
    options.clearStatusFilter();

    const int batch = pending.schedule({"a"});
    settle();
    settleUntil([&] { return waitForRows(notifier) == QStringList{"b"}; });
    EXPECT_EQ(waitForRows(notifier), QStringList{"b"});
    // The pending novel is hidden from the list while both rows are still in the table, so undo
    // has nothing to restore in the database.
    EXPECT_EQ(count("SELECT COUNT(*) FROM novels"), 2);
    pending.undo(batch);
    settle();
    settleUntil([&] { return waitForRows(notifier) == (QStringList{"a", "b"}); });
    EXPECT_EQ(waitForRows(notifier), (QStringList{"a", "b"}));

    // Progress alone does not rebuild; a novels write rebuilds once.
    const int builds = notifier.builds();
    setProgress("a", 4);
    // The condition below is already true at this point, so this fixed wait is what gives an
    // unwanted rebuild the time to show itself.
    settle();
    settleUntil([&] { return notifier.builds() == builds; });
    EXPECT_EQ(notifier.builds(), builds);
    addNovel("c", "C", 9);
    settle();
    settleUntil([&] { return notifier.builds() == builds + 1; });
    EXPECT_EQ(notifier.builds(), builds + 1);
    // Sorted by the number given to addNovel, largest first: c with 9, a with 3, b with 2. The
    // progress write on a did not move it.
    EXPECT_EQ(waitForRows(notifier), (QStringList{"c", "a", "b"}));
    // The first write since the notifier began yields 0; the row count comes with the database's answer.
    const QString changed = QStringLiteral("[_novelsTableSignal] novels table changed (rows=3) counter=0");
    settleUntil([&] { return logs.contains(changed); });
    EXPECT_TRUE(logs.contains(changed));
}

TEST_F(NotifierTest, DownloadedOnlyWaitsForTheDownloadedSet)
{
    addNovel("a", "A");
    addNovel("b", "B");
    addChapter("b", 0, true);
    LibraryNotifier notifier(service(), options, pending);
    // Lets the unfiltered list load first, so the filter is switched on over a list that already
    // has rows.
    waitForRows(notifier);
    options.setDownloadedOnly(true);
    // b has a downloaded chapter and a has none, so the list narrows to b.
    EXPECT_EQ(waitForRows(notifier), QStringList{"b"});
}

// Saved view options apply when nothing has been chosen yet, and a choice made before restore
// finishes is kept. The second half also checks that the choice survives a later save of the
// reader settings, which share the same row.
TEST_F(NotifierTest, RestoredSortIgnoredWhenTheUserChoseFirst)
{
    runTask(db().execute("UPDATE reader_prefs SET library_sort = 'titleAZ', library_group_series = 1 WHERE id = 1"));
    LogCapture logs;
    runTask(options.restore());
    EXPECT_EQ(options.sort(), QStringLiteral("titleAZ"));
    EXPECT_TRUE(options.groupSeries());
    EXPECT_TRUE(logs.contains("[LibrarySort] restoring saved sort titleAZ"));

    // The choice is saved with the reading settings, so their next save (of any field) keeps it.
    AppScope::instance().set<ReaderPrefsNotifier>(std::make_unique<ReaderPrefsNotifier>(&db()));
    // A second object over the same database starts without a choice, so the order of choosing and
    // restoring can be turned round.
    LibraryViewOptions chosen(db());
    chosen.selectSort(QStringLiteral("source"));
    chosen.setGroupSeries(false);
    // The row may still hold titleAZ when this reads it; the choices just made must win either
    // way.
    runTask(chosen.restore());
    EXPECT_EQ(chosen.sort(), QStringLiteral("source"));
    // Joins both columns into one text such as "source/0", so a single comparison waits for sort
    // and grouping together.
    const auto stored = [&] {
        return std::get<QString>(value("SELECT library_sort FROM reader_prefs")) + QLatin1Char('/')
               + QString::number(std::get<qint64>(value("SELECT library_group_series FROM reader_prefs")));
    };
    ASSERT_TRUE(waitUntil([&] { return stored() == QStringLiteral("source/0"); })) << stored().toStdString();
    ReaderPrefsNotifier::instance().update({{QStringLiteral("fontSize"), 23.0}});
    // Waits for the font size to land first. Checking the sort earlier would pass without showing
    // that this save left it alone.
    ASSERT_TRUE(waitUntil([&] { return std::get<double>(value("SELECT font_size FROM reader_prefs")) == 23.0; }));
    EXPECT_EQ(stored(), QStringLiteral("source/0"));
}

// The uncategorized entry goes directly after its anchor category, or first when there is no
// usable anchor. Hidden categories drop out of the rail unless asked for, but a hidden anchor
// still marks the place.
TEST(ViewRulesTest, RailAndChips)
{
    using namespace LibraryViewRules;
    const QString u = kUncategorizedCategory;
    EXPECT_EQ(railOrder({}, false, std::nullopt), QStringList{u});
    const QList<LibraryCategoryLocal> three{category("1", false), category("2", false), category("3", false)};
    EXPECT_EQ(railOrder(three, false, QStringLiteral("2")), (QStringList{"1", "2", u, "3"}));
    const QList<LibraryCategoryLocal> hiddenAnchor{category("1", false), category("2", true), category("3", false)};
    // Category 2 is hidden and so not listed, yet the entry stays in its slot between 1 and 3.
    EXPECT_EQ(railOrder(hiddenAnchor, false, QStringLiteral("2")), (QStringList{"1", u, "3"}));
    EXPECT_EQ(railOrder(hiddenAnchor, true, QStringLiteral("2")), (QStringList{"1", "2", u, "3"}));
    const QList<LibraryCategoryLocal> firstHidden{category("1", true), category("2", false)};
    EXPECT_EQ(railOrder(firstHidden, false, QStringLiteral("1")), (QStringList{u, "2"}));
    // An anchor that matches no category puts the entry at the front.
    EXPECT_EQ(railOrder(three, false, QStringLiteral("gone")), (QStringList{u, "1", "2", "3"}));

    // With nothing uncategorized the chip shows just while it is the selected one, so the
    // selection stays visible; with a count above zero it shows whatever is selected.
    EXPECT_TRUE(showsUncategorizedChip(0, u));
    EXPECT_FALSE(showsUncategorizedChip(0, std::nullopt));
    EXPECT_TRUE(showsUncategorizedChip(3, QStringLiteral("x")));
    EXPECT_EQ(viewMode(""), QStringLiteral("grid"));
    EXPECT_EQ(viewMode("status"), QStringLiteral("status"));
    // A single source offers nothing to choose between, so no facets come back. Two do, even if
    // one has an empty name.
    EXPECT_TRUE(sourceFacets({{"a", 1, 0}}).isEmpty());
    EXPECT_EQ(sourceFacets({{"a", 1, 0}, {"", 1, 0}}).size(), 2);
}

TEST(TranslatedTitlesTest, WhichTranslationsShow)
{
    EXPECT_EQ(aiSourceHash(""), QString());
    // Leading, trailing and repeated whitespace do not affect the fingerprint, so a title that was
    // merely respaced keeps its translation.
    EXPECT_EQ(aiSourceHash("  a \n b "), aiSourceHash("a b"));
    EXPECT_EQ(aiSourceHash("a b").size(), 16);
    const QString hash = aiSourceHash("Source");
    // In the last two columns the optional flag is the novel's own setting and the plain one the
    // fallback: "plain" has no setting and falls back to true, "hashed" is on despite a false
    // fallback, and "off" is off despite a true one.
    const QList<TranslatedTitleRow> rows{
        {"plain", " Titre ", "", "Changed later", std::nullopt, std::nullopt, true}, // no hash: always shown
        {"hashed", "Titre", hash, "Source", std::nullopt, true, false},
        {"stale", "Titre", hash, "Other", std::nullopt, true, false},
        {"custom", "Titre", "", "Source", QStringLiteral("Mine"), true, false},
        {"blankCustom", "Titre", "", "Source", QStringLiteral("  "), true, false},
        {"off", "Titre", "", "Source", std::nullopt, false, true},
        {"blank", "   ", "", "Source", std::nullopt, true, false},
        {"twice", "First", "", "Source", std::nullopt, true, false},
        {"twice", "Second", "", "Source", std::nullopt, true, false},
    };
    const QHash<QString, QString> map = translatedTitleMap(rows);
    // Left out are a fingerprint that no longer matches, a real custom title, translation switched
    // off and a blank translation. Spaces around a translation are trimmed, a custom title of
    // spaces counts as none, and the later of two rows for one novel wins.
    const QHash<QString, QString> expected{
        {"plain", "Titre"}, {"hashed", "Titre"}, {"blankCustom", "Titre"}, {"twice", "Second"}};
    EXPECT_EQ(map, expected);
    NovelLocal novel;
    novel.novelKey = "x";
    novel.title = "Own";
    // A novel without an entry in the map falls back to its own title.
    EXPECT_EQ(shownNovelTitle(map, novel), QStringLiteral("Own"));
    novel.novelKey = "plain";
    EXPECT_EQ(shownNovelTitle(map, novel), QStringLiteral("Titre"));
}

// The stored title is German while the target starts as French, so the first answer is empty but
// is still signalled. Changing the target alone must then bring the German title in, with no write
// to the stored texts.
TEST_F(NotifierTest, TranslatedTitlesFollowTheTargetLanguage)
{
    addNovel("n", "Source");
    runTask(db().execute("INSERT INTO novel_ai_prefs (novel_key, auto_translate, updated_at) VALUES ('n', 1, 0)"));
    runTask(db().execute("INSERT INTO ai_chapter_artifacts (novel_key, chapter_idx, kind, lang, content_text, source_hash, "
                         "created_at) VALUES ('n', -1, 'novel_title', 'de', 'Quelle', '', 0)"));
    runTask(db().execute("UPDATE reader_prefs SET translate_target_lang = 'fr' WHERE id = 1"));
    TranslatedNovelTitles titles(db());
    QSignalSpy changed(&titles, &TranslatedNovelTitles::changed);
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_TRUE(titles.titles().isEmpty());
    runTask(db().execute("UPDATE reader_prefs SET translate_target_lang = 'de' WHERE id = 1"));
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_EQ(titles.titles().value("n"), QStringLiteral("Quelle"));
}

// The same fingerprint rules apply to chapter titles, with the map keyed by chapter index. A
// custom title that is not blank suppresses the translation, and so does a chapter that has no
// title of its own.
TEST(TranslatedTitlesTest, WhichChapterTitleTranslationsShow)
{
    const QString hash = aiSourceHash("The Gate");
    struct Case
    {
        const char *what;
        TranslatedChapterTitleRow row;
        bool shown;
    };
    const Case cases[] = {
        {"stored without a fingerprint: for any title", {0, "La porte", "", "Renamed since", std::nullopt}, true},
        {"fingerprint of the chapter's title", {1, "La porte", hash, "The Gate", std::nullopt}, true},
        {"the same title spaced otherwise", {2, "La porte", hash, "  The   Gate ", std::nullopt}, true},
        {"the chapter's title changed since", {3, "La porte", hash, "The Door", std::nullopt}, false},
        {"a custom title", {4, "La porte", "", "The Gate", QStringLiteral("My gate")}, false},
        {"a blank custom title", {5, "La porte", "", "The Gate", QStringLiteral("  ")}, true},
        {"an empty translation", {6, "", "", "The Gate", std::nullopt}, false},
        {"a chapter without a title", {7, "La porte", "", "", std::nullopt}, false},
    };
    for (const Case &c : cases) {
        // Adds the case's description to a failure message, since the checks share one line.
        SCOPED_TRACE(c.what);
        // Each row is mapped alone, so one case cannot hide or replace another's result.
        const QHash<int, QString> map = translatedChapterTitleMap({c.row});
        EXPECT_EQ(map.contains(c.row.chapterIdx), c.shown);
    }
    // A later row for the same chapter wins.
    EXPECT_EQ(translatedChapterTitleMap({{0, "Premier", "", "A", std::nullopt}, {0, "Second", "", "A", std::nullopt}}),
              (QHash<int, QString>{{0, "Second"}}));
}

// The map is read again when the language changes, when a title is stored and when a chapter is renamed.
TEST_F(NotifierTest, TranslatedChapterTitlesFollowTheLanguageTheStoreAndTheChapters)
{
    addNovel("n", "Source");
    addChapter("n", 0, true, QStringLiteral("The Gate"));
    addChapter("n", 1, true, QStringLiteral("The Tower"));
    // Placeholders let the rows below differ in novel, chapter, kind, language, text and
    // fingerprint while sharing one statement.
    const QString artifact = QStringLiteral("INSERT INTO ai_chapter_artifacts (novel_key, chapter_idx, kind, lang, "
                                            "content_text, source_hash, created_at) VALUES (?, ?, ?, ?, ?, ?, 0)");
    runTask(db().execute(artifact, {sqlText("n"), sqlInt(0), sqlText("chapter_title"), sqlText("fr"), sqlText("La porte"),
                                    sqlText(aiSourceHash("The Gate"))}));
    // The empty fingerprint makes this German text fit any title of the chapter, whereas the
    // French one above is tied to "The Gate".
    runTask(db().execute(artifact, {sqlText("n"), sqlInt(0), sqlText("chapter_title"), sqlText("de"), sqlText("Das Tor"),
                                    sqlText("")}));
    // Neither another novel's nor another kind's text is a chapter title of this one.
    runTask(db().execute(artifact, {sqlText("m"), sqlInt(1), sqlText("chapter_title"), sqlText("fr"), sqlText("Autre"),
                                    sqlText("")}));
    runTask(db().execute(artifact, {sqlText("n"), sqlInt(1), sqlText("chapter"), sqlText("fr"), sqlText("Texte"),
                                    sqlText("")}));
    runTask(db().execute("UPDATE reader_prefs SET translate_target_lang = 'fr' WHERE id = 1"));

    TranslatedChapterTitles titles(db(), QStringLiteral("n"));
    QSignalSpy changed(&titles, &TranslatedChapterTitles::changed);
    ASSERT_TRUE(changed.wait(kPatienceMs));
    // Of the four stored texts, one matches on novel, kind and language at once.
    EXPECT_EQ(titles.titles(), (QHash<int, QString>{{0, "La porte"}}));

    runTask(db().execute("UPDATE reader_prefs SET translate_target_lang = 'de' WHERE id = 1"));
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_EQ(titles.titles(), (QHash<int, QString>{{0, "Das Tor"}}));

    runTask(db().execute(artifact, {sqlText("n"), sqlInt(1), sqlText("chapter_title"), sqlText("de"), sqlText("Der Turm"),
                                    sqlText(aiSourceHash("The Tower"))}));
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_EQ(titles.titles(), (QHash<int, QString>{{0, "Das Tor"}, {1, "Der Turm"}}));

    // Chapter 0 loses its entry although its German text is still stored, because the reader's own
    // title takes precedence.
    runTask(db().execute("UPDATE chapters SET custom_title = 'Mine' WHERE novel_key = 'n' AND idx = 0"));
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_EQ(titles.titles(), (QHash<int, QString>{{1, "Der Turm"}}));
    // The fingerprint saved for chapter 1 was made from "The Tower", so renaming the chapter stops
    // it matching and the last entry goes.
    runTask(db().execute("UPDATE chapters SET title = 'The Spire' WHERE novel_key = 'n' AND idx = 1"));
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_TRUE(titles.titles().isEmpty()) << "a translation of the tower's old title is not the spire's";

    // An imported book has none, at once.
    TranslatedChapterTitles book(db(), QStringLiteral("book:n"));
    EXPECT_TRUE(book.hasValue());
    EXPECT_TRUE(book.titles().isEmpty());
}

// The watch signals when the read appears, disappears or moves noticeably, and stays quiet for
// very small steps so that its listeners are not refreshed during ordinary scrolling.
TEST_F(NotifierTest, CurrentReadFollowsPendingRemovalsAndIgnoresTinyProgress)
{
    NovelsCompanion n = novel("n", "Novel", 50);
    n.chapterCount = 10;
    insert(n);
    setProgress("n", 2, 0.5);
    CurrentReadWatch watch(db(), pending);
    QSignalSpy changed(&watch, &CurrentReadWatch::changed);
    ASSERT_TRUE(changed.wait(kPatienceMs));
    ASSERT_TRUE(watch.value());
    EXPECT_EQ(watch.value()->key, QStringLiteral("n"));

    // Over 10 chapters the position moves from (2 + 0.5) / 10 = 0.25 to (2 + 0.501) / 10 = 0.2501.
    setProgress("n", 2, 0.501); // less than half a percent of the whole novel
    // The count is already 1, so time has to pass here for an unwanted second signal to arrive.
    settle();
    settleUntil([&] { return changed.count() == 1; });
    EXPECT_EQ(changed.count(), 1);

    const int batch = pending.schedule({"n"});
    // Losing the read is signalled as a change too, and the value is then empty.
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_FALSE(watch.value());
    pending.undo(batch);
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_TRUE(watch.value());
}

// Novel a sits in c1, b in no category, and c in both c1 and the hidden h. Being in a hidden
// category takes c out of the other counts and facets, so the expected numbers come from a and b
// alone.
TEST_F(NotifierTest, ShelfStateCountsCategoriesAndFacetsOfTheSelectedCategory)
{
    addCategory("c1", false, 0);
    addCategory("h", true, 1);
    addNovel("a", "A", 0, 0, "https://one.com/a");
    addNovel("b", "B", 0, 0, "https://two.com/b");
    addNovel("c", "C", 0, 0, "https://one.com/c");
    addMember("a", "c1");
    addMember("c", "c1");
    addMember("c", "h");
    addChapter("a", 0, true);
    LibraryShelfState state(service(), options);
    QSignalSpy changed(&state, &LibraryShelfState::changed);
    ASSERT_TRUE(changed.wait(kPatienceMs));
    EXPECT_EQ(state.categories().size(), 2);
    EXPECT_EQ(state.visibleCategories().size(), 1);
    EXPECT_EQ(state.uncategorizedCount(), 1);
    EXPECT_EQ(state.categoryCounts().value("c1"), 1); // c also sits in a hidden category
    EXPECT_EQ(state.categoryCounts().value("h"), 1);
    // The numbers are novels and, among them, those with a downloaded chapter: one.com has a,
    // which is downloaded, and two.com has b, which is not. Although c is also from one.com, it is
    // not counted.
    EXPECT_EQ(state.shelfFacets(), (QList<LibrarySourceFacet>{{"one.com", 1, 1}, {"two.com", 1, 0}}));
    EXPECT_EQ(state.sourceFacets().size(), 2);

    options.selectCategory(QStringLiteral("c1"));
    ASSERT_TRUE(changed.wait(kPatienceMs));
    // Within c1 just a is left, so one source remains. The shelf facets still list it, while
    // sourceFacets is empty because there is no choice to offer.
    EXPECT_EQ(state.shelfFacets(), (QList<LibrarySourceFacet>{{"one.com", 1, 1}}));
    EXPECT_TRUE(state.sourceFacets().isEmpty());
    // The hidden h is used as the anchor: it is not listed itself, but the uncategorized entry
    // still follows c1.
    EXPECT_EQ(state.railOrder(QStringLiteral("h")), (QStringList{"c1", kUncategorizedCategory}));
}

TEST_F(NotifierTest, ShelfPreferencesRestoreUnlessSetMeanwhile)
{
    PreferenceStore &prefs = AppScope::instance().prefs();
    prefs.setBool("library_keep_current_on_shelf", true);
    prefs.setBool("library_show_status_ribbons", false);
    prefs.setString("library_uncategorized_after", "");
    LibraryShelfPreferences shelf;
    // The saved value is false, so true here shows that construction alone reads nothing; saved
    // values arrive with restore.
    EXPECT_TRUE(shelf.showRibbons());
    // Sets the value it already has. Even so it counts as a choice, and the restore below must not
    // replace it.
    shelf.setShowRibbons(true);
    shelf.restore();
    EXPECT_TRUE(shelf.keepCurrentOnShelf());
    EXPECT_TRUE(shelf.showRibbons()); // the user's choice wins over the late saved value
    EXPECT_FALSE(shelf.uncategorizedAnchor()); // an empty saved anchor counts as none
    shelf.placeUncategorizedAfter(QStringLiteral("c1"));
    EXPECT_EQ(prefs.getString("library_uncategorized_after"), QStringLiteral("c1"));
    // Clearing the anchor removes the key altogether instead of storing an empty text.
    shelf.placeUncategorizedAfter(std::nullopt);
    EXPECT_FALSE(prefs.containsKey("library_uncategorized_after"));
}

// Listeners hear about the mode that results, not about the saved text it came from.
TEST(LibraryViewModeTest, ChangesOnlyWhenTheDerivedModeChanges)
{
    LibraryViewMode mode;
    QSignalSpy changed(&mode, &LibraryViewMode::viewModeChanged);
    EXPECT_EQ(mode.viewMode(), "grid");
    const struct {
        const char *saved;
        const char *mode;
        // A running total of signals since the start, not a count for the single step.
        int notified;
    } steps[] = {{"", "grid", 0}, {"list", "list", 1}, {"list", "list", 1}, {"status", "status", 2},
                 {"tiles", "grid", 3}, {"grid", "grid", 3}};
    // The steps share one object, so their order matters. "tiles" is unknown and falls back to
    // grid, a change from status that brings the total to 3; the saved "grid" that follows gives
    // the same mode and adds nothing.
    for (const auto &s : steps) {
        mode.follow(QString::fromLatin1(s.saved));
        EXPECT_EQ(mode.viewMode(), s.mode) << s.saved;
        EXPECT_EQ(changed.size(), s.notified) << s.saved;
    }
}
