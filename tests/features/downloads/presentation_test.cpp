#include "downloads_fixture.h"
#include "support/qml_fixture.h"
#include "support/design_system_qml.h"
#include "core/state/app_scope.h"
#include "features/downloads/data/download_seams.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "support/temp_data_dir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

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
    EXPECT_EQ(keys(DownloadSheetRules::quickPicks(60, 55)),
              (QStringList{"downloadsQuickFromReading 55-60", "downloadsQuickFirst 1-10", "downloadsQuickFirst 1-50",
                           "downloadsQuickLast 51-60", "downloadsQuickAll 1-60"}));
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
    ChapterDownloadFacts free;
    ChapterDownloadFacts paying;
    paying.costsCoins = true;
    paying.noticeSeen = false;
    paying.cost = 2;
    paying.balance = 1;
    ChapterDownloadFacts mobile = free;
    mobile.unmetered = false;
    ChapterDownloadFacts offline = paying;
    offline.online = false;
    struct Case {
        const char *name;
        ChapterDownloadFacts facts;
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
    EXPECT_FALSE(DownloadSheetRules::coins().value("costs").toBool());
    EXPECT_EQ(DownloadSheetRules::coinLimit(2500), QString()) << "free downloads take any range";
    AppScope::instance().set<DownloadCoinWallet>(std::make_unique<PayingWallet>());
    EXPECT_EQ(DownloadSheetRules::coins().value("cap").toInt(), 100);
    EXPECT_EQ(DownloadSheetRules::coinLimit(25), QString());
    EXPECT_EQ(DownloadSheetRules::coinLimit(26), QStringLiteral("coinsInsufficientTitle"));
    EXPECT_EQ(DownloadSheetRules::coinLimit(101), QStringLiteral("downloadsMaxChaptersPerBatch"));
}

TEST(DownloadsPresentation, TooFewCoinsOpenTheWalletsSheetWithTheFigures)
{
    ScopedAppScope scope;
    auto recording = std::make_unique<RecordingWallet>();
    RecordingWallet *wallet = recording.get();
    AppScope::instance().set<DownloadCoinWallet>(std::move(recording));
    ChapterDownloads downloads;
    downloads.coinsShort(7, 10);
    EXPECT_EQ(wallet->opened, QStringList{"short 7 of 10"});

    PlainWallet plain;
    plain.openCoinsShort(7, 10);
    EXPECT_EQ(plain.opened, QStringList{"earn"});
}

TEST(DownloadsPresentation, TheTranslatingSectionShowsTheSourcesRowsAndStopsThroughIt)
{
    ScopedAppScope scope;
    DownloadsTranslatingSource &source = DownloadsTranslatingSource::instance();
    QStringList stopped;
    QVariantList rows;
    source.rows = [&rows] { return rows; };
    source.stop = [&stopped](const QString &key) { stopped << key; };
    DownloadsScreenModel model;
    model.setRows({});
    EXPECT_TRUE(model.isEmpty());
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
    EXPECT_EQ(first.value("missing").toInt(), 9);
    EXPECT_EQ(second.value("novelKey").toString(), "gap");
    EXPECT_EQ(second.value("title").toString(), "Own title");
    EXPECT_EQ(second.value("chapterCount").toInt(), 100);
    EXPECT_EQ(second.value("fromChapter").toInt(), 40);
    EXPECT_EQ(second.value("missing").toInt(), 41);
    EXPECT_FALSE(model.isEmpty()) << "the gaps fill the screen without any job";
}

// The three sheets' contents load by file beside the opener, so opening a sheet finds its content.
namespace {
class DownloadSheetsQml : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerDesignSystemQml();
        registerDownloadsQml();
    }
};
} // namespace

TEST_F(DownloadSheetsQml, EverySheetContentLoads)
{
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
