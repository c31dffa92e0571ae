/*
 * Drives the chapter list model, the rules behind it and the chapter actions against a test
 * database, without a window. Chapters are counted from 0 in the code and the database and from 1
 * in the texts and row numbers a reader sees, so index 150 is chapter 151. The list tests seed
 * novels and chapters with SQL, let the model load on the event loop, then read its rows through
 * roles. The sort order, the language, the update checker and the report hook sit in shared
 * singletons, so a test that changes the order, the language or the hook puts it back. The action
 * tests run each coroutine to its end with runTask and then look at the stored rows or the
 * recorded calls.
 */
#include "chapters_fixture.h"

#include "core/database/tables/generated/novels_table.h"
#include "features/add_novel/presentation/resolve_notifier.h"
#include "features/novel/chapters/data/chapter_action_hooks.h"
#include "features/novel/chapters/data/chapter_reads_controller.h"
#include "features/novel/chapters/data/chapter_sync_service.h"
#include "features/novel/chapters/data/chapter_word_counts.h"
#include "features/novel/chapters/data/novel_update_checker.h"
#include "features/novel/chapters/domain/chapter_action_rules.h"
#include "features/novel/chapters/domain/chapter_list_rules.h"
#include "features/novel/chapters/presentation/chapter_actions.h"
#include "features/novel/chapters/presentation/novel_chapter_list_model.h"
#include "features/reader/data/chapter_service.h"
#include "features/reader/screen/chapter_drawer_model.h"
#include "support/wait_until.h"
#include "l10n/localizations.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Translated titles for the list: "T:" and the source title, except for chapter 1 which has none.
class FakeTitles : public QObject
{
    Q_OBJECT
public:
    // An empty result stands for "no translation yet". The model then falls back to the source
    // title, which is how chapter 1 comes to show "Title 2" in the title test.
    Q_INVOKABLE QString chapterTitleFor(int idx, QString title) const
    {
        return idx == 1 ? QString() : QStringLiteral("T:") + title;
    }
    // Keeps each request as its own map, keyed by the chapter index as a string, so a test can
    // check both how often it was asked and for which chapters.
    Q_INVOKABLE void ensureChapterTitles(QVariantMap titles) { asked << titles; }
    QList<QVariantMap> asked;
};

// The same with an AI switch: titles are asked for only while it is on.
class GatedTitles : public FakeTitles
{
    Q_OBJECT
    Q_PROPERTY(bool aiReady MEMBER ready NOTIFY stateChanged)
public:
    // Setting this member from C++ emits nothing, although it backs the aiReady property. A test
    // has to emit stateChanged itself after changing it, or the model doesn't hear of the change.
    bool ready = false;
signals:
    void stateChanged();
};

class ChapterListModelTest : public ChaptersFixture
{
protected:
    // Gives back a model whose list is laid out. Row 0 is the page header, so waiting for more
    // than one row means waiting for a real list; a novel without chapters has no further rows and
    // would run into the time limit. The settings come before the key because setting the key
    // starts the load.
    std::unique_ptr<NovelChapterListModel> open(const QString &key)
    {
        auto model = std::make_unique<NovelChapterListModel>(&db(), nullptr, &m_counts);
        model->setSyncChapters(false);
        model->setWordsPerMinute(200);
        model->setNovelKey(key);
        EXPECT_TRUE(waitUntil([&] { return model->listReady() && model->rowCount() > 1; }));
        QTest::qWait(30); // the chapter rows and marks land after the layout
        return model;
    }
    // Flattens the rows below the page header into strings: a group becomes "[first-last]" and
    // another row its chapter number. Position 0 here is therefore row 1 of the model, and a
    // descending list shows the larger number first, as in "[250-201]".
    QStringList layout(const NovelChapterListModel &model)
    {
        QStringList out;
        for (int r = 1; r < model.rowCount(); ++r) {
            const QModelIndex i = model.index(r);
            if (i.data(NovelChapterListModel::KindRole) == "group")
                out << QStringLiteral("[%1-%2]").arg(i.data(NovelChapterListModel::RangeFirstRole).toInt())
                                                .arg(i.data(NovelChapterListModel::RangeLastRole).toInt());
            else
                out << i.data(NovelChapterListModel::NumberRole).toString();
        }
        return out;
    }
    // Looks a chapter up by its index and not by its row, since group rows shift the two apart.
    // The tests that use it have at most 12 chapters, so their single group is open from the
    // start.
    QVariant at(const NovelChapterListModel &model, int idx, int role)
    {
        return model.index(model.rowOfChapter(idx)).data(role);
    }

    // The models hold a pointer to this. They are locals of the test body and so are gone before
    // the fixture and its members are destroyed.
    ChapterWordCounts m_counts;
};

TEST_F(ChapterListModelTest, GroupsOfAHundredOpenTheReadingIndexGroupInEitherOrder)
{
    // With 250 chapters there are three groups, and index 150 falls into the second (150 / 100 =
    // 1). Three group rows and the 100 chapters of the open group give the 103 rows expected
    // below, with chapters 101 to 200 at positions 2 to 101.
    addNovel("n", 250);
    setReadingIndex("n", 150);
    auto model = open("n");
    QStringList rows = layout(*model);
    EXPECT_EQ(rows.first(), "[1-100]");
    EXPECT_EQ(rows.at(1), "[101-200]");
    EXPECT_EQ(rows.at(2), "101");
    EXPECT_EQ(rows.at(101), "200");
    EXPECT_EQ(rows.last(), "[201-250]");
    EXPECT_EQ(rows.size(), 103);

    // Opens the last group and closes the middle one before the order is turned round. Group
    // numbers belong to the chapter ranges and not to the place on screen: group 2 is still
    // 201-250 when it stands on top, and it stays open, so its 50 chapters fill positions 1 to 50.
    model->toggleGroup(2);
    model->toggleGroup(1);
    ChapterSortDescNotifier::instance().toggle();
    rows = layout(*model);
    EXPECT_EQ(rows.first(), "[250-201]");
    EXPECT_EQ(rows.at(1), "250");
    EXPECT_EQ(rows.at(50), "201");
    EXPECT_EQ(rows.at(51), "[200-101]");
    EXPECT_EQ(rows.last(), "[100-1]");
    // The order is shared by the whole process. Without this second toggle the tests that run
    // later would start with the newest chapter first.
    ChapterSortDescNotifier::instance().toggle();
}

TEST_F(ChapterListModelTest, InitialGroupFollowsTheReadingIndexWithinTheGroups)
{
    struct Case {
        std::optional<int> readingIndex;
        int count;
        int group;
    };
    // A reading index beyond the end is held to the last group (999 of 250 chapters gives 2), and
    // a novel not yet started opens group 0. Index 100 of 101 chapters is the 101st chapter, alone
    // in group 1.
    for (const Case &c : {Case{999, 250, 2}, Case{std::nullopt, 250, 0}, Case{0, 1, 0}, Case{100, 101, 1}}) {
        EXPECT_EQ(initialChapterGroup(c.readingIndex, c.count), c.group) << c.count;
    }
    // The number of groups is rounded up: 201 chapters need a third group for the last one, and no
    // chapters need no group. Numbers are padded to three digits, and longer ones are left whole.
    EXPECT_EQ(chapterGroupCount(0), 0);
    EXPECT_EQ(chapterGroupCount(201), 3);
    EXPECT_EQ(paddedChapterNumber(7), "007");
    EXPECT_EQ(paddedChapterNumber(1000), "1000");
    // The ad row follows its chapter inside its group only.
    const QList<ChapterListRow> rows = layoutChapterRows(3, {0}, false, 1);
    // The rows are the group, chapter 0, chapter 1, the ad and chapter 2, which puts the ad at
    // position 3 of 5.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.at(3).kind, ChapterListRow::Kind::ad);
    EXPECT_EQ(chapterRowKey(rows.at(3)), "chapter-native-ad");
}

TEST_F(ChapterListModelTest, TogglingAGroupInsertsAndRemovesOnlyItsRows)
{
    addNovel("n", 150);
    auto model = open("n");
    // One page header, two group rows and the 100 chapters of the first group, which is the open
    // one because no reading index was set.
    ASSERT_EQ(model->rowCount(), 1 + 2 + 100);
    // The spies tell a precise change from a model reset. A reset would show the same rows in the
    // end but emit neither signal, and a view would lose its delegates and its scroll position.
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    model->toggleGroup(1);
    ASSERT_EQ(inserted.count(), 1);
    // The second group's own row is 102 (header 0, first group 1, its chapters 2 to 101), so its
    // 50 chapters are inserted as rows 103 to 152. Arguments 1 and 2 of the signal are the first
    // and the last new row.
    EXPECT_EQ(inserted.first().at(1).toInt(), 103);
    EXPECT_EQ(inserted.first().at(2).toInt(), 152);
    model->toggleGroup(0);
    ASSERT_EQ(removed.count(), 1);
    // Row 1, the group itself, stays. The removal begins at row 2 with its first chapter.
    EXPECT_EQ(removed.first().at(1).toInt(), 2);
    EXPECT_EQ(layout(*model), (QStringList{"[1-100]", "[101-150]"} + [] {
                  QStringList n;
                  for (int i = 101; i <= 150; ++i)
                      n << QString::number(i);
                  return n;
              }()));
}

TEST_F(ChapterListModelTest, TitlesPreferTheUsersThenTranslatedThenSourceThenNumber)
{
    addNovel("n", 6);
    // Only indexes 0 to 3 get a stored row. Chapters 4 and 5 exist through the novel's count
    // alone, which is the "no row" case below.
    addChapters("n", 4);
    exec("UPDATE chapters SET custom_title = 'Mine ' WHERE idx = 0");
    exec("UPDATE chapters SET custom_title = '   ' WHERE idx = 2");
    exec("UPDATE chapters SET title = '' WHERE idx = 3");
    auto model = open("n");
    // The user's title is trimmed before it is shown. One made of blanks counts as none, so
    // chapter 2 goes on to its source title, and an empty source title ends at the generic number.
    EXPECT_EQ(model->titleShown(0), "Mine");
    EXPECT_EQ(model->titleShown(2), "Title 3");
    EXPECT_EQ(model->titleShown(3), "Chapter 4");
    EXPECT_EQ(model->titleShown(5), "Chapter 6"); // no row
    FakeTitles titles;
    model->setTitleSource(&titles);
    EXPECT_EQ(model->titleShown(0), "Mine");
    EXPECT_EQ(model->titleShown(1), "Title 2"); // no translation yet
    EXPECT_EQ(model->titleShown(2), "T:Title 3");
    ASSERT_FALSE(titles.asked.isEmpty());
    // Asked for rows without a title of the user's own and with a source title.
    EXPECT_EQ(titles.asked.last().keys(), (QStringList{"1", "2"}));
}

TEST_F(ChapterListModelTest, TitlesAreAskedForOnlyOnceTranslationCanRun)
{
    addNovel("n", 3);
    addChapters("n", 3);
    auto model = open("n");
    GatedTitles titles;
    model->setTitleSource(&titles);
    // The source says through aiReady that it can't translate yet, so nothing is asked. A source
    // without that property, like the plain one in the test above, is asked as soon as it is set.
    EXPECT_TRUE(titles.asked.isEmpty());
    // The flag has to change before the signal, because the model reads it when the signal
    // arrives. The three titles then come in one request.
    titles.ready = true;
    emit titles.stateChanged();
    ASSERT_EQ(titles.asked.size(), 1);
    EXPECT_EQ(titles.asked.first().size(), 3);
    emit titles.stateChanged(); // no new request while it stays on
    EXPECT_EQ(titles.asked.size(), 1);
}

TEST_F(ChapterListModelTest, RowsShowCurrentReadAndDownloadState)
{
    addNovel("n", 12);
    addChapters("n", 12);
    // A reading index of 5 makes chapters 0 to 4 read and 5 the current one, which isn't read
    // itself. The explicit marks win over that rule: 2 is taken out and 9 is added, leaving 0, 1,
    // 3, 4 and 9.
    setReadingIndex("n", 5);
    mark("n", 9, true);
    mark("n", 2, false);
    exec("UPDATE chapters SET is_downloaded = 1, content_path = 'n/5.txt' WHERE idx = 5");
    auto model = open("n");
    EXPECT_TRUE(at(*model, 5, NovelChapterListModel::CurrentRole).toBool());
    EXPECT_FALSE(at(*model, 5, NovelChapterListModel::ReadRole).toBool());
    EXPECT_TRUE(at(*model, 5, NovelChapterListModel::DownloadedRole).toBool());
    QStringList read;
    for (int i = 0; i < 12; ++i)
        if (at(*model, i, NovelChapterListModel::ReadRole).toBool())
            read << QString::number(i);
    EXPECT_EQ(read, (QStringList{"0", "1", "3", "4", "9"}));
    // The context carries the reading index and the explicit marks along with the chapter's own
    // state, so an action can work out what is read without asking the list again.
    const QVariantMap context = model->actionContext(9);
    EXPECT_EQ(context.value("readingIndex").toInt(), 5);
    EXPECT_TRUE(context.value("read").toBool());
    EXPECT_EQ(context.value("overrides").toMap().value("2"), false);
    EXPECT_EQ(model->readerLocation(3), "/novel/n/reader/3");
}

TEST_F(ChapterListModelTest, DownloadedRowsGetAReadingTimeOnceCounted)
{
    addNovel("n", 2);
    addChapters("n", 2);
    const QString body = QString("word ").repeated(450);
    // The stored path is relative to this root, and the file has to be there before the model
    // opens and its words are counted.
    QDir().mkpath(ChapterStorage::root() + "/n");
    QFile file(ChapterStorage::root() + "/n/0.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body.toUtf8());
    file.close();
    exec("UPDATE chapters SET is_downloaded = 1, content_path = 'n/0.txt' WHERE idx = 0");
    exec("UPDATE chapters SET is_downloaded = 1, content_path = '../../outside.txt' WHERE idx = 1");
    auto model = open("n");
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // 0 means that no reading time is known, which holds until the count comes back. The number
    // then arrives later through dataChanged on the chapter's own row.
    EXPECT_EQ(at(*model, 0, NovelChapterListModel::ReadMinutesRole).toInt(), 0);
    ASSERT_TRUE(waitUntil([&] { return at(*model, 0, NovelChapterListModel::ReadMinutesRole).toInt() > 0; }));
    EXPECT_EQ(at(*model, 0, NovelChapterListModel::ReadMinutesRole).toInt(), 2); // 450 words at 200 a minute
    EXPECT_EQ(at(*model, 1, NovelChapterListModel::ReadMinutesRole).toInt(), 0); // never read outside the store
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), model->rowOfChapter(0));
}

TEST_F(ChapterListModelTest, HeaderFollowsTheNovel)
{
    struct Case {
        // The set field is a piece of SQL handed to addNovel, and total says whether there is a
        // chapter count to show. Sorting needs more than one chapter, so it is off for the novel
        // with one, and only the local novel has no check button.
        const char *name;
        QString key;
        int count;
        QString set;
        bool total, sort, check;
        QString status;
        bool stale;
    };
    const QList<Case> cases{
        {"empty", "a", 0, "", false, false, true, "Updates automatically · never checked", false},
        {"one", "b", 1, "", true, false, true, "Updates automatically · never checked", false},
        {"local", "local:c", 5, "", true, true, false, "", false},
        {"completed", "d", 5, "status = 'completed'", true, true, true, "Completed — no new chapters", false},
        {"manual stale", "e", 5, "is_byo_html = 1, last_checked_at = 1767787200", true, true, true, "Check manually · 8d", true},
        {"manual fresh", "f", 5, "is_byo_html = 1, last_checked_at = 1768305600", true, true, true, "Check manually · 2d", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addNovel(c.key, c.count, c.set);
        // Built here and not through open(), which waits for chapter rows that the empty novel
        // doesn't have. The header needs no more than the novel itself.
        NovelChapterListModel model(&db(), nullptr, &m_counts);
        model.setSyncChapters(false);
        model.setNovelKey(c.key);
        ASSERT_TRUE(waitUntil([&] { return model.novelLoaded(); }));
        EXPECT_EQ(model.chapterCount() > 0, c.total);
        EXPECT_EQ(model.showSortButton(), c.sort);
        EXPECT_EQ(model.showCheckButton(), c.check);
        EXPECT_EQ(model.statusText(), c.status);
        // The two manual cases were checked six days apart (518400 seconds), which matches the
        // ages 8d and 2d. The first counts as stale and the second doesn't, so the limit lies
        // between them.
        EXPECT_EQ(model.statusStale(), c.stale);
        EXPECT_EQ(model.statusTappable(), c.set.contains("is_byo_html"));
        if (c.key == QLatin1String("e")) {
            // The novel page stays in the stack under Settings: its status line follows a language chosen there.
            QSignalSpy header(&model, &NovelChapterListModel::headerChanged);
            // The French text is read while French is chosen, and the old language is restored
            // before anything is compared, so a failed expectation can't leave French behind for
            // other tests.
            const QString was = CurrentLocalizations::instance().chosenLanguage();
            CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
            const QString french = model.statusText();
            CurrentLocalizations::instance().setChosenLanguage(was);
            EXPECT_GE(header.count(), 1);
            EXPECT_TRUE(french.startsWith(QStringLiteral("Vérifier manuellement · "))) << french.toStdString();
        }
    }
}

// A checker whose outcome the test chooses; it seeds chapter rows before answering new chapters.
class FakeChecker : public NovelUpdateChecker
{
public:
    CheckUpdateOutcome outcome = CheckUpdateNoChange{};
    int checks = 0;
    // The pause keeps a check in flight, so that a second call can arrive while the first is still
    // running. The outcome is read after the pause, so a test mustn't change it until the check
    // has finished.
    QCoro::Task<CheckUpdateOutcome> check(NovelLocal, std::function<void()> onChaptersSeeded, CheckUpdateOptions) override
    {
        ++checks;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
        co_await pause;
        if (std::holds_alternative<CheckUpdateNewChapters>(outcome))
            onChaptersSeeded();
        co_return outcome;
    }
};

TEST_F(ChapterListModelTest, ManualCheckReportsEachOutcome)
{
    auto checker = std::make_unique<FakeChecker>();
    // The scope takes ownership of the checker in the next step. This plain pointer is what lets
    // the test change the outcome and read the count afterwards.
    FakeChecker *fake = checker.get();
    AppScope::instance().set<NovelUpdateChecker>(std::move(checker));
    addNovel("n", 0);
    ChaptersLoadingNovels loading;
    loading.markLoading("n"); // the sync the check starts asks nothing
    // The service points to the loading set and the model to the service. Declared in this order,
    // they are destroyed in reverse, each user before what it uses.
    ChapterSyncService sync(nullptr, &db(), &loading);
    NovelChapterListModel model(&db(), &sync, &m_counts);
    model.setSyncChapters(false);
    model.setNovelKey("n");
    ASSERT_TRUE(waitUntil([&] { return model.novelLoaded(); }));
    const QList<std::pair<CheckUpdateOutcome, QString>> cases{
        {CheckUpdateNewChapters{3}, "New chapters found"},
        {CheckUpdateNoChange{}, "No new chapters"},
        {CheckUpdateNeedsInteraction{"Verify on the site"}, "Update failed: Verify on the site"},
        {CheckUpdateFailed{"timeout"}, "Update failed: timeout"},
    };
    for (const auto &[outcome, message] : cases) {
        fake->outcome = outcome;
        QSignalSpy finished(&model, &NovelChapterListModel::checkFinished);
        // Has to listen before the check starts, because the sync may be over before the check
        // reports its end.
        QSignalSpy synced(&sync, &ChapterSyncService::finished);
        model.checkForUpdates();
        model.checkForUpdates(); // ignored while running
        ASSERT_TRUE(finished.wait(kPatienceMs));
        // Leaves time for a wrong second report to arrive. Without it, the count of one would hold
        // even if the ignored call had started a check of its own.
        QTest::qWait(40);
        settleUntil([&] { return finished.count() == 1; });
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.first().at(0).toString(), message);
        EXPECT_EQ(finished.first().at(1).toInt(), message.startsWith("Update failed") ? 3000 : 2000);
        EXPECT_FALSE(model.checking());
        // A sync that has already finished wouldn't signal again, so the count is looked at first
        // and the wait is used only if it is still running.
        if (std::holds_alternative<CheckUpdateNewChapters>(outcome))
            EXPECT_TRUE(synced.count() == 1 || synced.wait(kPatienceMs));
    }
    EXPECT_EQ(fake->checks, 4);
}

// ---- Chapter actions ----

TEST(ChapterActionRules, EntriesDependOnPositionAndKind)
{
    // Writes the entries as one line in their order. Only the toggle gets a suffix, taken from its
    // label: a read chapter offers "Unread", an unread one "Read".
    auto ids = [](const QString &key, int idx, int count, bool read) {
        QStringList out;
        for (const ChapterActionEntry &e : chapterActionEntries(key, idx, count, read))
            out << e.id + (e.id == "toggle" ? (e.labelKey.endsWith("Unread") ? "-unread" : "-read") : QString());
        return out.join(' ');
    };
    // The first chapter has nothing before it and so no "previous", the last no "rest", and with a
    // count of 0 neither appears. Keys starting with "book:" or "local:" lose reload and report.
    EXPECT_EQ(ids("n", 0, 10, false), "toggle-read rest rename reload report");
    EXPECT_EQ(ids("n", 5, 10, true), "toggle-unread previous rest rename reload report");
    EXPECT_EQ(ids("n", 9, 10, false), "toggle-read previous rename reload report");
    EXPECT_EQ(ids("n", 0, 0, false), "toggle-read rename reload report");
    EXPECT_EQ(ids("book:b", 3, 10, false), "toggle-read previous rest rename");
    EXPECT_EQ(ids("local:x", 3, 10, false), "toggle-read previous rest rename");
}

TEST(ChapterActionRules, RenameOutcomes)
{
    using K = RenameOutcome::Kind;
    struct Case {
        // No value means the dialog was dismissed and changes nothing. A blank text is an answer,
        // and clears a custom title if there is one.
        std::optional<QString> result;
        bool hasCustom;
        K kind;
        QString title;
    };
    const QList<Case> cases{
        {std::nullopt, true, K::nothing, {}},
        {"Shown", false, K::nothing, {}},      // unchanged, nothing stored
        {" Shown ", true, K::store, "Shown"},  // a custom title is stored again, trimmed
        {"   ", true, K::clear, {}},
        {"   ", false, K::nothing, {}},
        {" New ", false, K::store, "New"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(renameOutcome(c.result, c.hasCustom, "Shown"), (RenameOutcome{c.kind, c.title}))
            << c.result.value_or("<none>").toStdString();
}

class ChapterActionsTest : public ChaptersFixture
{
protected:
    // Reads the stored marks as "index:read" pairs. A chapter without a row is missing from the
    // text, which differs from one stored as unread, such as "5:0".
    QString marks()
    {
        return one("SELECT group_concat(idx || ':' || is_read, ',') FROM (SELECT * FROM chapter_reads ORDER BY idx)");
    }
    // The explicit marks are left empty on purpose of the cases below, whatever the table holds,
    // so an action has just the reading index to go by.
    QVariantMap context(int idx, int count, QVariant readingIndex = {})
    {
        return {{"novelKey", "n"}, {"chapterIdx", idx}, {"chapterCount", count}, {"readingIndex", readingIndex},
                {"overrides", QVariantMap{}}};
    }
    ChapterReadsController m_reads{&db()};
    ChapterActions m_actions{&m_reads};
};

// A report waits for the chapter's stored context; the sheet opens only if the view it was asked from is still
// there when the context comes back (and always when no view was named).
TEST_F(ChapterActionsTest, AReportOpensItsSheetOnlyWhileItsAskerExists)
{
    QStringList opened;
    // The hook outlives this test, while the lambda refers to the local list. It has to be cleared
    // at the end, or a later report would write into a list that is gone.
    ChapterActionHooks::instance().openReport = [&](const ChapterReport &r) { opened << r.summary; };
    const QVariantMap web{{"novelKey", "site:n"}, {"chapterIdx", 2}, {"chapterCount", 5}};

    auto living = std::make_unique<QObject>();
    runTask(m_actions.runAsync("report", web, living.get()));
    runTask(m_actions.runAsync("report", web));
    EXPECT_EQ(opened, QStringList({"site:n · chapter 3", "site:n · chapter 3"}));

    opened.clear();
    auto gone = std::make_unique<QObject>();
    // The order matters: the report is asked for while its view exists, and the view is destroyed
    // before runTask lets the waiting coroutine go on to its end.
    auto task = m_actions.runAsync("report", web, gone.get());
    gone.reset();
    runTask(std::move(task));
    EXPECT_TRUE(opened.isEmpty());
    ChapterActionHooks::instance().openReport = nullptr;
}

TEST_F(ChapterActionsTest, MarkActionsCoverTheirRanges)
{
    // "previous" stops short of the chapter it is asked from (0 to 4 for index 5) and marks as
    // read. "rest" includes that chapter (5 to 9) and marks as unread.
    runTask(m_actions.runAsync("previous", context(5, 10)));
    EXPECT_EQ(marks(), "0:1,1:1,2:1,3:1,4:1");
    runTask(m_actions.runAsync("rest", context(5, 10)));
    EXPECT_EQ(marks(), "0:1,1:1,2:1,3:1,4:1,5:0,6:0,7:0,8:0,9:0");
    // Index 7 lies before the reading index 20, so the context makes it read and the toggle stores
    // 0. Had the toggle gone by the 0 already stored, the result would be 1.
    runTask(m_actions.runAsync("toggle", context(7, 10, 20)));
    EXPECT_EQ(marks().section(',', 7, 7), "7:0"); // read by the reading index, toggled to unread
}

TEST_F(ChapterActionsTest, RenameStoresClearsOrCreatesTheRow)
{
    addNovel("n", 3);
    addChapters("n", 1);
    auto rename = [&](int idx, const QString &shown, QVariant result) {
        // Follows the dialog's order: inputs, then the load that finds a stored custom title, then
        // the answer. The returned flag is the state found by the load, so storing "Better" still
        // gives false and the next call gives true.
        ChapterRenameRequest request(&ChapterService::instance(), &db());
        request.setInputs("n", idx, shown);
        runTask(request.loadAsync());
        runTask(request.finishAsync(result));
        return request.hasCustomTitle();
    };
    EXPECT_FALSE(rename(0, "Title 1", "Title 1"));
    EXPECT_EQ(one("SELECT custom_title IS NULL FROM chapters WHERE idx = 0"), "1");
    EXPECT_FALSE(rename(0, "Title 1", "  Better  "));
    EXPECT_EQ(one("SELECT custom_title FROM chapters WHERE idx = 0"), "Better");
    EXPECT_TRUE(rename(0, "Better", ""));
    EXPECT_EQ(one("SELECT custom_title IS NULL FROM chapters WHERE idx = 0"), "1");
    // A chapter without a row gets one with the generic source title.
    EXPECT_FALSE(rename(2, "Chapter 3", "Finale"));
    EXPECT_EQ(one("SELECT title || '|' || custom_title FROM chapters WHERE idx = 2"), "Chapter 3|Finale");
}

} // namespace

#include "chapter_list_test.moc"
