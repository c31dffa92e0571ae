/*
 * Checks what the downloads screen and its sheets show and do at three levels: rules for ranges,
 * coins and network, called directly; the screen model, loaded from rows in the test database or
 * handed maps; and the QML content, loaded and read through object names and properties. Chapter
 * numbers in the rules, sheets and shown texts count from 1, while the chapters and download_jobs
 * tables count from 0, so a stored range 0 to 9 is shown as 1–10. Wallets and sources are put in
 * place before the code that asks them, and spies are created before the action whose signals they
 * count.
 */
#include "downloads_fixture.h"
#include "support/qml_fixture.h"
#include "support/design_system_qml.h"
#include "core/state/app_scope.h"
#include "features/downloads/data/download_seams.h"
#include "features/downloads/data/epub_export_notifier.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "support/quick_items.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"
#include "shared/components/app_notices.h"
#include "l10n/localizations.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>
#include <gtest/gtest.h>

// Two slots can hold a tab here, and downloads in either of them opens as a tab; the default
// configuration has it in neither.
TEST(DownloadsPresentation, OpensAsTabOnlyFromSlotOneOrTwo)
{
    EXPECT_TRUE(downloadsOpensAsTab(NavTabsConfig{AppTab::downloads, AppTab::stats}));
    EXPECT_TRUE(downloadsOpensAsTab(NavTabsConfig{AppTab::discover, AppTab::downloads}));
    EXPECT_FALSE(downloadsOpensAsTab(NavTabsConfig{}));
}

TEST(DownloadsPresentation, RangeChecksAndQuickPicks)
{
    struct Case {
        int from, to, max;
        const char *error;
    };
    // With 10 chapters, the first failing check names the error: 11 to 11 is out of range at both
    // ends but reports the start, and 5 to 4 lies within the limits and fails on order alone.
    const Case cases[] = {
        {1, 10, 10, ""},
        {0, 5, 10, "downloadsFromChapterRangeError"},
        {11, 11, 10, "downloadsFromChapterRangeError"},
        {2, 11, 10, "downloadsToChapterRangeError"},
        {5, 4, 10, "downloadsToMustBeAfterFrom"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DownloadSheetRules::rangeError(c.from, c.to, c.max), QString::fromLatin1(c.error)) << c.from << "-" << c.to;

    auto keys = [](const QVariantList &picks) {
        QStringList out;
        for (const QVariant &pick : picks) {
            const QVariantMap map = pick.toMap();
            out << QStringLiteral("%1 %2-%3").arg(map["key"].toString()).arg(map["from"].toInt()).arg(map["to"].toInt());
        }
        return out;
    };
    // With 60 chapters and chapter 55 being read, the pick from reading runs 55 to 60, and the
    // last ten start at 60 - 10 + 1 = 51.
    EXPECT_EQ(keys(DownloadSheetRules::quickPicks(60, 55)),
              (QStringList{"downloadsQuickFromReading 55-60", "downloadsQuickFirst 1-10", "downloadsQuickFirst 1-50",
                           "downloadsQuickLast 51-60", "downloadsQuickAll 1-60"}));
    // Five chapters are fewer than the first pick of ten, and chapter 0 means that nothing is
    // being read, so the whole range is the one pick left.
    EXPECT_EQ(keys(DownloadSheetRules::quickPicks(5, 0)), (QStringList{"downloadsQuickAll 1-5"}));
    EXPECT_TRUE(DownloadSheetRules::quickPicks(0, 0).isEmpty());
}

namespace {

// A wallet that charges: 2 coins a chapter, 50 coins there.
class PayingWallet : public DownloadCoinWallet
{
public:
    bool downloadsCostCoins() const override { return true; }
    int chapterCost() const override { return 2; }
    int balance() const override { return 50; }
};

// A wallet that records where the short-of-coins paths lead.
class RecordingWallet : public DownloadCoinWallet
{
public:
    void openEarnCoins() override { opened << QStringLiteral("earn"); }
    void openCoinsShort(int balance, int price) override { opened << QStringLiteral("short %1 of %2").arg(balance).arg(price); }
    QStringList opened;
};

// The seam's own answer without a wallet of its own.
class PlainWallet : public DownloadCoinWallet
{
public:
    void openEarnCoins() override { opened << QStringLiteral("earn"); }
    QStringList opened;
};

} // namespace

TEST(DownloadsPresentation, AChapterDownloadAsksOnlyWhatItMust)
{
    using Step = ChapterDownloadStep;
    // The defaults stand for a free download on an unmetered network; the facts below start from a
    // copy or from these defaults and change what their case needs.
    ChapterDownloadFacts free;
    ChapterDownloadFacts paying;
    paying.costsCoins = true;
    paying.noticeSeen = false;
    paying.cost = 2;
    paying.balance = 1;
    ChapterDownloadFacts mobile = free;
    // wifiOnly is left at its default, which is on: the variant below that switches it off passes
    // where this one is stopped.
    mobile.unmetered = false;
    // Copied from the paying facts, so the notice and the coins are due too, and the case proves
    // that the network is checked ahead of both.
    ChapterDownloadFacts offline = paying;
    offline.online = false;
    struct Case {
        const char *name;
        ChapterDownloadFacts facts;
        // What has already been answered: the coin notice seen, mobile data accepted. Asking again
        // with one of them set gives the next step, as the paying and mobile rows show.
        bool notice, data;
        Step step;
    };
    ChapterDownloadFacts mobileAnyNetwork = mobile;
    mobileAnyNetwork.wifiOnly = false;
    ChapterDownloadFacts rich = paying;
    rich.balance = 2;
    const Case cases[] = {
        {"free on Wi-Fi", free, false, false, Step::start},
        {"no network comes first", offline, false, false, Step::offline},
        {"the coin notice once", paying, false, false, Step::coinNotice},
        {"then too few coins", paying, true, false, Step::coinsShort},
        {"enough coins", rich, true, false, Step::start},
        {"mobile data with Wi-Fi only", mobile, false, false, Step::mobileData},
        {"mobile data accepted", mobile, false, true, Step::start},
        {"mobile data allowed", mobileAnyNetwork, false, false, Step::start},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextChapterDownloadStep(c.facts, c.notice, c.data), c.step) << c.name;
}

TEST(DownloadsPresentation, CoinsLimitARangeOnlyWhileDownloadsCostThem)
{
    ScopedAppScope scope;
    // Before a wallet is registered downloads cost nothing, and 2500 chapters, far over the paid
    // cap of 100, are accepted.
    EXPECT_FALSE(DownloadSheetRules::coins().value("costs").toBool());
    EXPECT_EQ(DownloadSheetRules::coinLimit(2500), QString()) << "free downloads take any range";
    AppScope::instance().set<DownloadCoinWallet>(std::make_unique<PayingWallet>());
    EXPECT_EQ(DownloadSheetRules::coins().value("cap").toInt(), 100);
    // 25 chapters cost 50, the exact balance, and pass; 26 cost 52. 101 would cost too much as
    // well, but the batch cap of 100 is what gets reported, so it is checked first.
    EXPECT_EQ(DownloadSheetRules::coinLimit(25), QString());
    EXPECT_EQ(DownloadSheetRules::coinLimit(26), QStringLiteral("coinsInsufficientTitle"));
    EXPECT_EQ(DownloadSheetRules::coinLimit(101), QStringLiteral("downloadsMaxChaptersPerBatch"));
}

TEST(DownloadsPresentation, TooFewCoinsOpenTheWalletsSheetWithTheFigures)
{
    ScopedAppScope scope;
    auto recording = std::make_unique<RecordingWallet>();
    // The scope takes ownership in the next line; the plain pointer reads the record while the
    // scope keeps the wallet.
    RecordingWallet *wallet = recording.get();
    AppScope::instance().set<DownloadCoinWallet>(std::move(recording));
    ChapterDownloads downloads;
    downloads.coinsShort(7, 10);
    EXPECT_EQ(wallet->opened, QStringList{"short 7 of 10"});

    PlainWallet plain;
    // PlainWallet does not override openCoinsShort, so the base class answers, and that falls back
    // to openEarnCoins without the figures.
    plain.openCoinsShort(7, 10);
    EXPECT_EQ(plain.opened, QStringList{"earn"});
}

TEST(DownloadsPresentation, TheTranslatingSectionShowsTheSourcesRowsAndStopsThroughIt)
{
    ScopedAppScope scope;
    DownloadsTranslatingSource &source = DownloadsTranslatingSource::instance();
    QStringList stopped;
    QVariantList rows;
    // The lambdas hold references to locals of this test while the source is a shared instance,
    // which is why both are emptied at the end; left in place, they would reach for lists that are
    // gone.
    source.rows = [&rows] { return rows; };
    source.stop = [&stopped](const QString &key) { stopped << key; };
    DownloadsScreenModel model;
    model.setRows({});
    EXPECT_TRUE(model.isEmpty());
    {
        // A language chosen while the page stays in the stack re-reads its rows' words.
        QSignalSpy changed(&model, &DownloadsScreenModel::changed);
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        CurrentLocalizations::instance().setChosenLanguage(was);
        EXPECT_EQ(changed.size(), 2);
    }
    // Adding a row reaches the page through the source's changed signal, which the model passes on
    // once.
    rows << QVariantMap{{"novelKey", "n"}, {"status", "running"}, {"done", 2}, {"failed", 0}, {"total", 5}};
    QSignalSpy changed(&model, &DownloadsScreenModel::changed);
    emit source.changed();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model.translating().size(), 1);
    EXPECT_FALSE(model.isEmpty()) << "a bulk translation alone fills the screen";
    model.stopTranslation("n");
    EXPECT_EQ(stopped, QStringList{"n"});
    source.rows = {};
    source.stop = {};
}

// The screen lists the novels whose downloads stop short of the end from the chapter being read: most recently
// read first, from that chapter on; a novel covered to the end, one never downloaded from, one not started and
// the bundled local novel are not listed.
TEST_F(DownloadsFixture, NotDownloadedYetListsTheGapsFromTheChapterBeingRead)
{
    const auto novel = [&](const QString &key, int chapters, int readAt, const QString &custom = {}) {
        exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at, custom_title) "
             "VALUES (?, ?, 'A', ?, 0, ?, ?)",
             {sqlText(key), sqlText(QStringLiteral("Title ") + key), qint64(chapters), qint64(readAt),
              custom.isEmpty() ? sqlNull() : sqlText(custom)});
    };
    const auto reading = [&](const QString &key, int idx) {
        exec("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES (?, ?, 0, 0)",
             {sqlText(key), qint64(idx)});
    };
    // Rows alone are written, without files, so the screen's figures come from the chapters table
    // and not from the disk.
    const auto downloaded = [&](const QString &key, int from, int to) {
        for (int i = from; i <= to; ++i)
            exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES (?, ?, 'c', ?, 1, 0)",
                 {sqlText(key), qint64(i), sqlText(QStringLiteral("%1/%2.txt").arg(key).arg(i))});
    };
    // key, chapters, last read, chapter being read (-1: none), first and last downloaded chapter (-1: none)
    const struct
    {
        const char *key;
        int chapters, readAt, reading, from, to;
    } novels[] = {{"gap", 100, 10, 39, 39, 58},        {"recent", 10, 20, 0, 0, 0},
                  {"full", 100, 30, 39, 39, 99},       {"never", 50, 40, 3, -1, -1},
                  {"unstarted", 50, 50, -1, 0, 4},     {"local:welcome", 5, 60, 1, 1, 2}};
    // The four novels that must stay out were read later than the two that belong in the list, so
    // a filter that lets one through would put it at the front as well as change the count.
    for (const auto &n : novels) {
        const QString key = QString::fromLatin1(n.key);
        novel(key, n.chapters, n.readAt, key == QLatin1String("gap") ? QStringLiteral("  Own title ") : QString());
        if (n.reading >= 0)
            reading(key, n.reading);
        if (n.from >= 0)
            downloaded(key, n.from, n.to);
    }

    DownloadsScreenModel model(m_engine.get(), &db());
    runTask(model.load());
    const QVariantList behind = model.behind();
    ASSERT_EQ(behind.size(), 2);
    const QVariantMap first = behind[0].toMap(), second = behind[1].toMap();
    EXPECT_EQ(first.value("novelKey").toString(), "recent");
    EXPECT_EQ(first.value("fromChapter").toInt(), 1);
    // Ten chapters with only the first stored leave 9. fromChapter is the stored reading index 0
    // plus one.
    EXPECT_EQ(first.value("missing").toInt(), 9);
    EXPECT_EQ(second.value("novelKey").toString(), "gap");
    EXPECT_EQ(second.value("title").toString(), "Own title");
    EXPECT_EQ(second.value("chapterCount").toInt(), 100);
    EXPECT_EQ(second.value("fromChapter").toInt(), 40);
    // Reading stands at index 39, chapter 40, so 61 chapters lie from there to 100; indexes 39 to
    // 58 are 20 stored ones, which leaves 41. The 39 chapters before the reader are not counted,
    // although they are missing too.
    EXPECT_EQ(second.value("missing").toInt(), 41);
    EXPECT_FALSE(model.isEmpty()) << "the gaps fill the screen without any job";
    // The header counts the web novels' saved chapters (20 + 1 + 61 + 5) and their novels; the owned book's
    // chapters are not downloads.
    EXPECT_EQ(model.savedChapters(), 87);
    // The novels are gap, recent, full and unstarted, so a novel that is not listed as a gap can
    // still count as saved.
    EXPECT_EQ(model.savedNovels(), 4);
    EXPECT_FALSE(model.nothingSaved());
}

// Cleared of its finished entries, the screen still has saved chapters: it does not say that nothing is saved.
TEST_F(DownloadsFixture, SavedChaptersWithoutEntriesAreNotNothingSaved)
{
    DownloadsScreenModel empty(m_engine.get(), &db());
    runTask(empty.load());
    EXPECT_TRUE(empty.nothingSaved());
    exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) VALUES ('n', 'T', 'A', 3, 0, 0)");
    for (int i = 0; i < 3; ++i)
        exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES ('n', ?, 'c', ?, 1, 0)",
             {qint64(i), sqlText(QStringLiteral("n/%1.txt").arg(i))});
    DownloadsScreenModel model(m_engine.get(), &db());
    runTask(model.load());
    // Without a reading_progress row the novel is not started, so it is no gap. isEmpty() speaks
    // of the lists and nothingSaved() of the stored chapters, and the two can differ.
    EXPECT_TRUE(model.isEmpty()) << "no job and no gap: every list is empty";
    EXPECT_EQ(model.savedChapters(), 3);
    EXPECT_FALSE(model.nothingSaved());
}

// What a chosen range holds: the saved chapters it would take, and those still to fetch.
TEST(DownloadsPresentation, RangeCountsSplitARangeIntoSavedAndMissing)
{
    // One-based chapter numbers. From 9 to 12 holds the saved 9 and the missing 10, 11 and 12; 4
    // to 3 is reversed and counts as 0 and 0, not as a negative number.
    const QVariantList downloaded{1, 3, 4, 9};
    struct Case {
        int from, to, saved, missing;
    };
    const Case cases[] = {{1, 9, 4, 5}, {2, 2, 0, 1}, {3, 4, 2, 0}, {5, 8, 0, 4}, {9, 12, 1, 3}, {4, 3, 0, 0}};
    for (const Case &c : cases) {
        const QVariantMap counts = DownloadSheetRules::rangeCounts(downloaded, c.from, c.to);
        EXPECT_EQ(counts.value("saved").toInt(), c.saved) << c.from << "-" << c.to;
        EXPECT_EQ(counts.value("missing").toInt(), c.missing) << c.from << "-" << c.to;
    }
    EXPECT_EQ(DownloadSheetRules::rangeCounts({}, 1, 5).value("missing").toInt(), 5);
}

// A download that cannot start says why instead of leaving only a log line.
namespace {
class FailingWallet : public DownloadCoinWallet
{
public:
    QCoro::Task<Charge> pay(QString, int, int) override
    {
        // The unreachable co_return below makes this function a coroutine, so the exception is
        // kept in the task and surfaces where the task is awaited. Without it, the throw would
        // leave pay() directly at the call.
        throw std::runtime_error("the database is read-only");
        co_return Charge{};
    }
};
} // namespace

TEST(DownloadsPresentation, AStartThatFailsShowsWhy)
{
    ScopedAppScope scope;
    AppScope::instance().set<DownloadCoinWallet>(std::make_unique<FailingWallet>());
    QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
    DownloadSheetRules::start(QStringLiteral("n"), 1, 3, false);
    // The notice can come during start() or later from the event loop. wait() reports only signals
    // that arrive after it is called, so the count is looked at first.
    ASSERT_TRUE(shown.size() == 1 || shown.wait(2000));
    EXPECT_EQ(shown.last().at(1).toString(), "Download failed: the database is read-only");
}

// Coins spent elsewhere after the sheet was read: the download still starts, uncharged, and says so.
namespace {
class ChangedBalanceWallet : public DownloadCoinWallet
{
public:
    bool downloadsCostCoins() const override { return true; }
    // The charge is refused: false for not paid, with the price of 30 and the 12 coins left, the
    // two figures the notice repeats.
    QCoro::Task<Charge> pay(QString, int, int) override { co_return Charge{false, 30, 12}; }
    void openCoinsShort(int, int) override { ++shortSheets; }
    int shortSheets = 0;
};
} // namespace

TEST_F(DownloadsFixture, ACoinChargeThatFailsLetsTheSheetsDownloadGoOn)
{
    listing("paid", 5);
    auto owned = std::make_unique<ChangedBalanceWallet>();
    ChangedBalanceWallet *wallet = owned.get();
    AppScope::instance().set<DownloadCoinWallet>(std::move(owned));
    QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
    DownloadSheetRules::start(QStringLiteral("paid"), 1, 5, false);
    ASSERT_TRUE(waitUntil([&] { return !jobs().isEmpty(); }));
    ASSERT_GE(shown.size(), 1);
    EXPECT_EQ(shown.first().at(1).toString(), "Coin balance changed — could not charge 30 (have 12). Download will continue.");
    EXPECT_EQ(jobs().first().novelKey, "paid");
    // The sheet's chapters 1 to 5 become the indexes 0 to 4.
    EXPECT_EQ(jobs().first().chEnd, 4);
    EXPECT_EQ(wallet->shortSheets, 0) << "the sheet's road opens no short-of-coins sheet";
    // Lets the started job come to rest before the fixture and its database go away.
    runTask(ClientBatchOrchestrator::instance().idle());
}

// The rows of the screen: a running request split into slices is one card that counts them; a novel's
// finished jobs are one row whose range names its separate ranges and whose badge counts its requests; its
// cancelled requests are counted in words.
TEST_F(DownloadsFixture, TheScreenGroupsANovelsJobsIntoOneRow)
{
    // The total is the length of the range, both ends included, so 2000 to 2499 makes 500. Without
    // a batch the column is NULL and the job is a request of its own.
    const auto insert = [&](const QString &id, const QString &novel, int start, int end, int progress, const QString &status,
                            const QString &batch = {}) {
        exec("INSERT INTO download_jobs (job_id, novel_key, ch_start, ch_end, progress, total, status, batch_id, orchestration) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'client')",
             {sqlText(id), sqlText(novel), qint64(start), qint64(end), qint64(progress), qint64(end - start + 1),
              sqlText(status), batch.isEmpty() ? sqlNull() : sqlText(batch)});
    };
    // key, jobs: id, chapters, progress, status, batch
    insert("s1", "big", 0, 999, 1000, "done", "b");
    insert("s2", "big", 1000, 1999, 300, "running", "b");
    insert("s3", "big", 2000, 2499, 0, "queued", "b");
    insert("one", "small", 0, 9, 4, "running");
    insert("d1", "split", 0, 9, 10, "done");
    insert("d2", "split", 20, 29, 10, "done");
    insert("d3", "split", 30, 34, 2, "done");
    insert("j1", "joined", 0, 9, 10, "done");
    insert("c1", "stopped", 0, 9, 0, "cancelled");
    insert("c2", "stopped", 50, 59, 0, "cancelled");
    insert("c3", "once", 4, 8, 0, "cancelled");
    insert("f1", "broken", 0, 9, 6, "failed");
    insert("f2", "broken", 10, 19, 7, "failed");

    DownloadsScreenModel model(m_engine.get(), &db());
    runTask(model.load());
    // Joins what a row would show: the progress text, then in brackets the slice and badge texts
    // that are not empty.
    const auto texts = [](const QVariantList &rows) {
        QStringList out;
        for (const QVariant &value : rows) {
            const QVariantMap row = value.toMap();
            QString line = row.value("novelKey").toString() + ": " + DownloadsScreenModel::progressText(row);
            for (const QString &extra : {DownloadsScreenModel::slicesText(row), DownloadsScreenModel::badgeText(row)})
                if (!extra.isEmpty())
                    line += " [" + extra + "]";
            out << line;
        }
        return out;
    };
    // The card adds up its slices: 1000 + 300 + 0 of 2500, with the finished slice still in it
    // while its batch runs. In these expected lists, the novel inserted last comes first.
    EXPECT_EQ(texts(model.downloading()),
              (QStringList{"small: CH 1–10  ·  4 / 10", "big: CH 1–2500  ·  1300 / 2500 [3 slices]"}));
    // Indexes 20 to 29 and 30 to 34 touch and count as one range, so three jobs give 2 ranges.
    // Progress adds up to 10 + 10 + 2 = 22 of 25, and the shown span 1–35 covers the gap at
    // chapters 11 to 20.
    EXPECT_EQ(texts(model.completed()),
              (QStringList{"joined: CH 1–10  ·  10 CHAPTERS", "split: CH 1–35 (2 ranges)  ·  22/25  ·  3 missing [3×]"}));
    // 6 and 7 chapters done of 20 leave 7 missing over two requests. A single cancelled request
    // shows its range, indexes 4 to 8 as chapters 5 to 9, while two show their number.
    EXPECT_EQ(texts(model.failed()),
              (QStringList{"broken: Failed  ·  7 of 20 chapters missing [2×]", "once: Cancelled  ·  CH 5–9",
                           "stopped: Cancelled  ·  2 batches"}));
    const QVariantMap split = model.completed()[1].toMap();
    EXPECT_EQ(split.value("incompleteJobIds").toStringList(), QStringList{"d3"}) << "Get missing fetches only what is short";

    // Acting on a row acts on every job in it.
    const QVariantMap big = model.downloading()[1].toMap();
    model.cancelRow(big);
    // Cancelling works in the background, so the last slice is waited for; s2 has to be cancelled
    // by then.
    EXPECT_TRUE(waitUntil([&] { return job("s3").status == QLatin1String("cancelled"); }));
    EXPECT_EQ(job("s2").status, "cancelled");
    EXPECT_EQ(job("s1").status, "done") << "a finished slice stays finished";
    model.removeRow(model.failed()[0].toMap());
    EXPECT_TRUE(waitUntil([&] {
        for (const DownloadJobLocal &row : jobs())
            if (row.novelKey == QLatin1String("broken"))
                return false;
        return true;
    }));
}

// A running job's remaining time is written in the interface language, never in fixed English units.
TEST(DownloadsPresentation, TheRemainingTimeIsWrittenInTheInterfaceLanguage)
{
    ScopedAppScope scope;
    struct Case {
        const char *language;
        int seconds;
        const char *text;
    };
    // Less than a minute still shows 1m; 150 seconds are 2.5 minutes and show as 3m; 3599 seconds
    // stay in minutes as 60m, and 5400 seconds are 1.5 hours and show as 2h.
    const Case cases[] = {
        {"en", 20, "1m"}, {"en", 150, "3m"}, {"en", 3599, "60m"}, {"en", 5400, "2h"},
        {"th", 600, "10 นาที"}, {"th", 7200, "2 ชม."},
    };
    for (const Case &c : cases) {
        CurrentLocalizations::instance().setChosenLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(DownloadsScreenModel::remainingText(c.seconds), QString::fromUtf8(c.text)) << c.language << " " << c.seconds;
    }
    CurrentLocalizations::instance().setChosenLanguage(QString());
}

// The three sheets' contents load by file beside the opener, so opening a sheet finds its content.
namespace {
// Loads the real sheet components; the tests read them through objectName and properties, so
// renaming an object or a property in the QML breaks them without a compile error.
class DownloadSheetsQml : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerDesignSystemQml();
        registerDownloadsQml();
    }
    // A novel's download sheet of five chapters, as "sheet".
    QObject *loadDownloadSheet()
    {
        return loadObject(R"(
            import QtQuick
            import Velmora.Downloads
            Item {
                width: 420; height: 700
                DownloadSheetContent { objectName: "sheet"; chapterCount: 5 }
            })");
    }
};
} // namespace

TEST_F(DownloadSheetsQml, EverySheetContentLoads)
{
    // A component that fails to load or compile ends in the error state instead of Ready. The
    // states are read right after loading, with no wait, so the contents have to be there at once.
    QObject *probe = loadObject(R"(
        import QtQuick
        import Velmora.Downloads
        QtObject {
            readonly property bool ready: DownloadSheets.downloadContent.status === Component.Ready
                && DownloadSheets.autoContent.status === Component.Ready
                && DownloadSheets.epubContent.status === Component.Ready
        })");
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->property("ready").toBool());
}

// The start button counts only the chosen chapters not saved yet, unless the saved ones are fetched again.
TEST_F(DownloadSheetsQml, TheStartButtonCountsTheChaptersStillToFetch)
{
    QObject *root = loadDownloadSheet();
    ASSERT_TRUE(root);
    QObject *sheet = root->findChild<QObject *>("sheet");
    QObject *start = root->findChild<QObject *>("downloadStart");
    QObject *replace = root->findChild<QObject *>("replaceDownloaded");
    ASSERT_TRUE(sheet && start && replace);
    // No range is chosen by the test, so the sheet starts with the whole novel, 1 to 5.
    EXPECT_EQ(start->property("text").toString(), "Download 5 chapters");
    EXPECT_FALSE(replace->property("visible").toBool());

    sheet->setProperty("downloadedChapters", QVariantList{1, 2});
    // Setting the property runs the bindings at once, so the new text can be read straight away: 5
    // chosen less 2 saved is 3.
    EXPECT_EQ(start->property("text").toString(), "Download 3 chapters");
    EXPECT_TRUE(replace->property("visible").toBool());
    EXPECT_EQ(replace->property("text").toString(), "Also download the 2 saved chapters again");
    replace->setProperty("checked", true);
    EXPECT_EQ(start->property("text").toString(), "Download 5 chapters");
    // Switched off again before the next step: with it on, the five saved chapters would count as
    // chapters to fetch.
    replace->setProperty("checked", false);

    sheet->setProperty("downloadedChapters", QVariantList{1, 2, 3, 4, 5});
    EXPECT_EQ(start->property("text").toString(), "All chapters already downloaded");
    EXPECT_FALSE(start->property("enabled").toBool());
}

// While downloads cost coins the first press asks to spend them, with the price of the range.
TEST_F(DownloadSheetsQml, PaidDownloadsAskBeforeSpending)
{
    ScopedAppScope scope;
    // In place before the sheet loads. At 2 coins a chapter, the five chapters come to the 10
    // coins in the question, well inside the balance of 50, so no shortage gets in the way.
    AppScope::instance().set<DownloadCoinWallet>(std::make_unique<PayingWallet>());
    QObject *root = loadDownloadSheet();
    ASSERT_TRUE(root);
    QObject *sheet = root->findChild<QObject *>("sheet");
    QObject *question = root->findChild<QObject *>("downloadSpendQuestion");
    QObject *body = root->findChild<QObject *>("downloadSpendBody");
    ASSERT_TRUE(sheet && question && body);
    EXPECT_FALSE(question->property("visible").toBool());
    QMetaObject::invokeMethod(sheet, "start");
    EXPECT_TRUE(sheet->property("askingSpend").toBool());
    EXPECT_EQ(body->property("text").toString(), "Spend 10 coins to download 5 chapters?");
    EXPECT_FALSE(sheet->property("starting").toBool()) << "the question starts nothing";
}

// Chapters not downloaded yet are offered from the export sheet, worded by whether any are downloaded.
TEST_F(DownloadSheetsQml, TheExportSheetOffersToDownloadWhatIsMissing)
{
    EpubExportNotifier::instance().acceptNotice();
    QObject *root = loadObject(R"(
        import QtQuick
        import Velmora.Downloads
        Item {
            width: 420; height: 700
            EpubExportSheetContent { objectName: "sheet"; novelKey: "n"; chapterCount: 5; downloadedCount: 2 }
        })");
    ASSERT_TRUE(root);
    QObject *sheet = root->findChild<QObject *>("sheet");
    QObject *more = root->findChild<QObject *>("epubDownloadMore");
    ASSERT_TRUE(sheet && more);
    // 2 of 5 are stored, so the offer is to get more; with 0 the wording changes, and with all 5
    // the button goes away.
    EXPECT_TRUE(more->property("visible").toBool());
    EXPECT_EQ(more->property("text").toString(), "Download more");
    sheet->setProperty("downloadedCount", 0);
    EXPECT_EQ(more->property("text").toString(), "Download chapters first");
    sheet->setProperty("downloadedCount", 5);
    EXPECT_FALSE(more->property("visible").toBool());
    // The custom range's two number fields are filled fields, not bare lines.
    for (const char *name : {"epubExportFrom", "epubExportTo"}) {
        auto *field = root->findChild<QQuickItem *>(name);
        ASSERT_TRUE(field) << name;
        EXPECT_EQ(unfilledFieldReason(field).toStdString(), "") << name;
    }
}

// A running job's time line: estimating until a remaining time is known, the rate beside it once known.
TEST_F(DownloadSheetsQml, ARunningJobsTimeLineShowsWhatIsKnown)
{
    QObject *root = loadObject(R"(
        import QtQuick
        import Velmora.Downloads
        Item {
            width: 420; height: 700
            DownloadsScreen { objectName: "screen"; anchors.fill: parent }
        })");
    ASSERT_TRUE(root);
    QObject *screen = root->findChild<QObject *>("screen");
    ASSERT_TRUE(screen);
    const auto eta = [](const QVariantMap &row) { return DownloadsScreenModel::etaText(row); };
    EXPECT_EQ(eta({{"status", "running"}}), "Estimating…");
    // 300 seconds are 5 minutes, and a rate of 12.4 is shown as 12. A queued job shows its waiting
    // text even when a remaining time is in the row.
    EXPECT_EQ(eta({{"status", "running"}, {"etaSeconds", 300}}), "About 5m left");
    EXPECT_EQ(eta({{"status", "running"}, {"etaSeconds", 300}, {"rate", 12.4}}), "About 5m left  ·  12 ch/min");
    EXPECT_EQ(eta({{"status", "queued"}, {"etaSeconds", 300}}), "Queued — starting soon");
}

// The sections stand in the screen's order: running downloads, translations, what is not downloaded yet ahead
// of the reader, then the finished and the failed or cancelled ones.
TEST_F(DownloadSheetsQml, TheSectionsStandInTheirOrder)
{
    auto owned = std::make_unique<DownloadsScreenModel>();
    DownloadsScreenModel &model = *owned;
    // One row for each of the running, finished and failed sections; the rows are given directly,
    // so no database is needed.
    model.setRows({QVariantMap{{"jobId", "a"}, {"novelKey", "a"}, {"title", "A"}, {"chStart", 0}, {"chEnd", 9}, {"progress", 1},
                               {"total", 10}, {"status", "running"}, {"inLibrary", true}},
                   QVariantMap{{"jobId", "b"}, {"novelKey", "b"}, {"title", "B"}, {"chStart", 0}, {"chEnd", 9}, {"progress", 10},
                               {"total", 10}, {"status", "done"}, {"inLibrary", true}},
                   QVariantMap{{"jobId", "c"}, {"novelKey", "c"}, {"title", "C"}, {"chStart", 0}, {"chEnd", 9}, {"progress", 2},
                               {"total", 10}, {"status", "failed"}, {"inLibrary", true}}});
    model.setBehind({QVariantMap{{"novelKey", "d"}, {"title", "D"}, {"chapterCount", 20}, {"fromChapter", 4}, {"missing", 16}}});
    engine->rootContext()->setContextProperty("testModel", &model);
    QObject *root = loadObject(R"(
        import QtQuick
        import Velmora.Downloads
        Item {
            width: 420; height: 900
            DownloadsScreen { objectName: "screen"; anchors.fill: parent; model: testModel }
        })");
    ASSERT_TRUE(root);
    objects.push_back(std::move(owned)); // goes after the screen that shows it
    auto *ahead = root->findChild<QQuickItem *>("downloadsAheadSection");
    ASSERT_TRUE(ahead && ahead->parentItem());
    // childItems() gives the siblings in child order, and items with other names are passed over.
    // The translating section is in the list although this test supplies no translation, so an
    // empty section still keeps its place.
    QStringList order;
    for (QQuickItem *item : ahead->parentItem()->childItems())
        if (item->objectName().startsWith("downloadsSection:") || item == ahead)
            order << item->objectName();
    EXPECT_EQ(order, (QStringList{"downloadsSection:active", "downloadsSection:translating", "downloadsAheadSection",
                                  "downloadsSection:done", "downloadsSection:failed"}));
}

// A chapter's download button is one of hundreds in a chapter list: it makes its dialogs and its snack bar only
// when it asks something. A click on a downloaded chapter's button asks before deleting, in the window's overlay.
TEST_F(DownloadSheetsQml, AChapterButtonMakesItsQuestionOnlyWhenItAsks)
{
    auto *window = qobject_cast<QQuickWindow *>(loadObject(R"(
        import QtQuick
        import QtQuick.Controls
        import Velmora.Downloads
        ApplicationWindow {
            width: 420; height: 500; visible: true
            Column {
                Repeater {
                    model: 20
                    ChapterDownloadButton {
                        required property int index
                        objectName: "chapter" + index
                        novelKey: "n"; chapterIndex: index; downloaded: true
                    }
                }
            }
        })"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Every item drawn in the window, the overlay's popups among them.
    const auto items = [&] {
        QList<QQuickItem *> all{window->contentItem()};
        // Walks the tree breadth first in one list that grows while it is read, so size() is asked
        // for anew in each round.
        for (qsizetype i = 0; i < all.size(); ++i)
            all += all.at(i)->childItems();
        return all;
    };
    const auto dialogs = [&] {
        QList<QQuickItem *> found;
        for (QQuickItem *item : items())
            if (item->objectName() == QLatin1String("dialogBackground"))
                found << item;
        return found;
    };
    // The popups made for the buttons (the window's shared tooltip is no button's).
    int made = 0;
    // A popup is a QObject but not an item, so childItems() would miss it; findChildren() follows
    // object ownership. The popup classes are private in Qt, so they are matched by name.
    for (int i = 0; i < 20; ++i)
        for (QObject *o : findItemByName(window->contentItem(), QStringLiteral("chapter%1").arg(i))->findChildren<QObject *>())
            made += o->inherits("QQuickPopup") && !o->inherits("QQuickToolTip");
    EXPECT_EQ(made, 0) << "twenty buttons, no question asked";

    // The button's index 2 is chapter 3 in the text.
    QQuickItem *row = findItemByName(window->contentItem(), QStringLiteral("chapter2"));
    ASSERT_TRUE(row);
    QQuickItem *button = findItemByName(row, QStringLiteral("chapterDownloadButton"));
    ASSERT_TRUE(button);
    QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(16, 16)).toPoint());
    // Exactly one dialog for twenty buttons, and it has to be visible, not just created.
    ASSERT_TRUE(waitUntil([&] { return dialogs().size() == 1 && shownOnScreen(dialogs().first()); }));
    QStringList shown;
    for (QQuickItem *item : items())
        if (shownOnScreen(item) && !item->property("text").toString().isEmpty())
            shown << item->property("text").toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Delete download?"))) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Chapter 3 will be removed from offline storage. You can download it again anytime.")))
        << shown.join(" | ").toStdString();
}
