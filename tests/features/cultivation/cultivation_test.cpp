// The ladder and its configuration, combining devices, crediting finished chapters and the tracker.

#include "features/cultivation/data/cultivation_store.h"
#include "features/cultivation/live/live_cultivation_tracker.h"
#include "features/cultivation/domain/cultivation_config.h"
#include "features/cultivation/domain/progress_combining.h"
#include "features/cultivation/domain/progress_view.h"
#include "features/cultivation/data/progress_repository.h"
#include "features/cultivation/live/progress_remote_notifier.h"
#include "../stats/stats_fixture.h"
#include "features/auth/domain/account_state.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

// Both parsers accept or refuse a text as a whole: one bad element yields nullopt, never a partly
// filled list, so a caller can keep the default for that one key.
TEST(CultivationConfig, TextsFallBackKeyByKey)
{
    // The nine ends come from a default-constructed config, so the next check also pins the
    // built-in ladder to these literal numbers.
    const std::array<qint64, 9> defaults = CultivationConfig{}.rankEnds;
    EXPECT_EQ(parseRankEnds(" 1500, 8000,30000 ,90000,250000,600000,1300000,2500000,4500000"), std::optional(defaults));
    // In turn: too few ends, a first end of zero, two equal neighbours, text that isn't numeric,
    // and nothing at all. Ends must be positive and strictly rising, since two equal ends would
    // leave a rank with no XP span.
    for (const char *bad : {"1,2,3", "0,8000,30000,90000,250000,600000,1300000,2500000,4500000",
                            "1500,1500,30000,90000,250000,600000,1300000,2500000,4500000", "a,b,c,d,e,f,g,h,i", ""})
        EXPECT_EQ(parseRankEnds(bad), std::nullopt) << bad;
    EXPECT_EQ(parseStreakTiers("7:150,14:120"), (std::optional<QList<StreakTier>>({{7, 150}, {14, 120}})));
    // In turn: the same streak twice, a multiplier under 100 %, no tiers, a streak of zero days, a
    // pair with a third part, and a streak that isn't a number.
    for (const char *bad : {"3:110,3:120", "3:90", "", "0:110", "3:110:1", "x:110"})
        EXPECT_EQ(parseStreakTiers(bad), std::nullopt) << bad;

    const CultivationConfig config;
    // A tier holds from its own day until the next one starts: 29 days still give 130 %, 30 give
    // 150 %, and nothing lies above that, so 365 gives 150 % too.
    for (const auto &[streak, pct] : std::vector<std::pair<int, int>>{{2, 100}, {3, 110}, {29, 130}, {30, 150}, {365, 150}})
        EXPECT_EQ(config.multiplierPctFor(streak), pct) << streak;
    // The next tier is strictly above the given streak, so standing exactly on the last one (30)
    // leaves none.
    EXPECT_EQ(config.nextStreakTier(2), std::optional(StreakTier{3, 110}));
    EXPECT_EQ(config.nextStreakTier(29), std::optional(StreakTier{30, 150}));
    EXPECT_EQ(config.nextStreakTier(30), std::nullopt);
}

TEST(CultivationConfig, TheLadder)
{
    const CultivationConfig config;
    // The ends fit level weights 9, 10, ... 17 (sum 117), taken cumulatively over the rank's span
    // and rounded down. Rank 1 level 2 ends at 1500 * 19 / 117 = 243; rank 2 level 1 ends at 1500
    // + 6500 * 9 / 117 = 2000. Rounding the running sum rather than each level makes the ninth end
    // land exactly on the rank's end.
    EXPECT_EQ(levelEnds(config, 1), (std::array<qint64, 9>{115, 243, 384, 538, 705, 884, 1076, 1282, 1500}));
    EXPECT_EQ(levelEnds(config, 2), (std::array<qint64, 9>{2000, 2555, 3166, 3833, 4555, 5333, 6166, 7055, 8000}));
    struct Case {
        qint64 xp;
        int rank, level;
        qint64 into, span;
        bool maxed;
    };
    // A level's end belongs to the next level: 115 is level 2 with 0 of 243 - 115 = 128 done. 1499
    // is 1499 - 1282 = 217 into a span of 218, and 1500 opens rank 2. Negative XP is treated as 0.
    for (const Case c : {Case{0, 1, 1, 0, 115, false}, Case{-5, 1, 1, 0, 115, false}, Case{115, 1, 2, 0, 128, false},
                         Case{1499, 1, 9, 217, 218, false}, Case{1500, 2, 1, 0, 500, false}}) {
        const Standing s = Standing::of(c.xp, config);
        EXPECT_EQ(std::tuple(s.rank, s.level, s.xpIntoLevel, s.levelSpan, s.maxed), std::tuple(c.rank, c.level, c.into, c.span, c.maxed)) << c.xp;
    }
    // At and past the last end the standing stops at rank 9 level 9, ordinal 8 * 9 + 9 = 81, and
    // its progress stays at 1.0 however far the XP runs over.
    for (qint64 xp : {4'500'000, 9'000'000}) {
        const Standing s = Standing::of(xp, config);
        EXPECT_TRUE(s.maxed);
        EXPECT_EQ(s.ordinal(), 81);
        EXPECT_EQ(s.levelProgress(), 1.0);
    }
    EXPECT_EQ(rankStart(config, 1), 0);
    EXPECT_EQ(rankStart(config, 3), 8000);
}

// Day keys are yyyymmdd integers, so stepping back a day needs the calendar: 20240301 - 1 is not a
// date. The cases cross a leap day and a year's end.
TEST(CultivationConfig, StreakLength)
{
    const QSet<qint64> leap{20240228, 20240229, 20240301};
    EXPECT_EQ(streakLengthFor(20240301, leap), 3);
    EXPECT_EQ(streakLengthFor(20240302, leap), 4); // the day itself counts
    // With no earlier days the streak is 1, not 0, because the asked day is counted whether or not
    // the set holds it.
    EXPECT_EQ(streakLengthFor(20240302, {}), 1);
    EXPECT_EQ(streakLengthFor(20250101, {20241231}), 2);
}

TEST(ProgressCombining, DaysAcrossDevices)
{
    // Each case holds rows of a single day, so the first worth is the whole answer; a day left out
    // of the result is read as a zero DayWorth. The 2000 is the daily cap.
    const auto worth = [](QList<DeviceDay> days, std::optional<qint64> through, QSet<QString> excluded = {}) {
        const auto w = progressDayWorths(days, 2000, through, excluded);
        return w.empty() ? DayWorth{} : w.front();
    };
    const QList<DeviceDay> two{{"", 20260301, 300, 3000, false}, {"tab", 20260301, 500, 5000, false}};
    // Without a combined-through day only the best device counts, max(300, 500) = 500. Once the
    // day is on or before that key, the devices are added: 300 + 500 = 800.
    EXPECT_EQ(worth(two, std::nullopt).xp, 500);
    EXPECT_EQ(worth(two, 20260301).xp, 800);
    // The sum is now only 300, but a day is worth the larger of the sum and its best single row,
    // so excluding a device can't push the day below 500.
    EXPECT_EQ(worth(two, 20260301, {"tab"}).xp, 500); // excluded from the sum, its own value still counts
    EXPECT_EQ(worth({{"", 1, 40, 400, false}, {"tab", 1, 40, 400, false}}, 1).xp, 40); // a copied day counts once
    // The "legacy" row is kept out of the sum as well, yet competes as a single row: max(100, 900)
    // = 900, not 1000.
    EXPECT_EQ(worth({{"legacy", 1, 900, 9000, false}, {"", 1, 100, 1000, false}}, 1).xp, 900);
    // The cap is applied after combining: 1600 + 1000 = 2600 is cut to 2000, though neither row
    // reaches the cap by itself.
    EXPECT_EQ(worth({{"", 1, 1600, 16000, false}, {"tab", 1, 1000, 10000, false}}, 1).xp, 2000);
    // A backfilled row adds to the day's XP but not to its live XP.
    const DayWorth backfilled = worth({{"", 1, 70, 700, true}}, std::nullopt);
    EXPECT_EQ(backfilled.xp, 70);
    EXPECT_EQ(backfilled.liveXp, 0);
    // A day with no XP is dropped from the result even if it has words.
    EXPECT_TRUE(progressDayWorths({{"", 1, 0, 10, false}}, 2000, std::nullopt, {}).empty());
    EXPECT_EQ(progressTotals({}, 2000, std::nullopt, {}), (std::pair<qint64, qint64>{0, 0}));
    // Sorting, and dropping blanks and repeats, gives the same set of devices the same text in
    // whatever order they were picked.
    EXPECT_EQ(encodeExcludedDevices({"b", "", "a", "b"}), "a,b");
}

class CultivationDbTest : public StatsDbTest
{
protected:
    // The default day is a fixed key, so streaks and day totals don't depend on when the test
    // runs. The result is nullopt when nothing was credited, which differs from an outcome whose
    // gain is 0.
    std::optional<CreditOutcome> credit(qint64 seconds, qint64 words, int idx, qint64 today = 20260307, const QString &novel = "n")
    {
        CultivationStore store(*db);
        auto task = store.creditChapter(seconds, words, CultivationConfig{}, idx, novel, today);
        return runTask(task);
    }
};

// The reading time limits the words to 15 a second, and 100 words make 1 XP at 100 %. The day's XP
// comes from its word total: 3000 + 1500 = 4500 words give 45.
TEST_F(CultivationDbTest, ChaptersCreditWordsAtTheReadingSpeedAndTheDayIsRecomputed)
{
    // 3,000 words in 240 s: all of them; 2,500 in 100 s: 1,500 at 900 words a minute.
    std::optional<CreditOutcome> first = credit(240, 3000, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->gained, 30);
    std::optional<CreditOutcome> second = credit(100, 2500, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->gained, 15);
    EXPECT_EQ(value("SELECT xp FROM cultivation_days WHERE device_id = '' AND day_key = 20260307"), 45);
    // The first chapter again: nothing left to credit, nothing written.
    EXPECT_FALSE(credit(600, 3000, 1));
    // No time means no words allowed, so even a chapter not seen before yields nullopt.
    EXPECT_FALSE(credit(0, 3000, 9));
    EXPECT_EQ(value("SELECT credited_words FROM cultivation_credits WHERE novel_key = 'n' AND idx = 2"), 1500);
    // 5,000 words in 60 s: 900.
    credit(60, 5000, 3);
    // 60 s allow 900 of the 5,000 words. The credit stores what was granted rather than the
    // chapter's length, so the rest can still be earned later.
    EXPECT_EQ(value("SELECT credited_words FROM cultivation_credits WHERE idx = 3"), 900);
}

TEST_F(CultivationDbTest, TheCapTheDaysMultiplierAndRankUps)
{
    // 199,000 words are 1990 XP, 10 short of the cap. The 5,000 words fit into 600 s (9,000
    // allowed) and would give 50, but only 10 are left.
    exec("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, dirty) VALUES ('', 20260307, 199000, 100, 1990, 1)");
    std::optional<CreditOutcome> capped = credit(600, 5000, 1);
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->gained, 10);
    EXPECT_EQ(value("SELECT xp FROM cultivation_days WHERE day_key = 20260307"), 2000);
    EXPECT_EQ(credit(600, 5000, 2)->gained, 0); // at the cap the words still count

    // Two earlier days make today the third of a streak, but today's first credit was at 100 %: it stays.
    exec("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, dirty) VALUES "
         "('', 20260305, 1000, 100, 10, 0), ('', 20260306, 1000, 100, 10, 0)");
    // Today's row is replaced by a small one, well under the cap, whose multiplier was already set
    // at 100 %.
    exec("DELETE FROM cultivation_days WHERE day_key = 20260307");
    exec("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, dirty) VALUES ('', 20260307, 100, 100, 1, 1)");
    credit(600, 1000, 3);
    EXPECT_EQ(value("SELECT multiplier_pct FROM cultivation_days WHERE day_key = 20260307"), 100);
    // A new day on the streak takes the tier's multiplier: 3 days, 110 %.
    credit(600, 1000, 4, 20260308);
    EXPECT_EQ(value("SELECT multiplier_pct FROM cultivation_days WHERE day_key = 20260308"), 110);

    // From rank 1 level 9 to rank 2 level 1.
    exec("DELETE FROM cultivation_days");
    // Another device's 1495 XP lie in level 9 (1282 to 1500). The 1,000 words add 10, giving 1505
    // and ordinal 10. Clearing the days also ended the streak, so the multiplier is back at 100 %.
    // The chapter credits were not cleared, which is why each credit here uses a new index.
    exec("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, dirty) VALUES ('tab', 20260101, 149500, 100, 1495, 0)");
    std::optional<CreditOutcome> up = credit(600, 1000, 5, 20260309);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->before.ordinal(), 9);
    EXPECT_EQ(up->after.ordinal(), 10);
    EXPECT_TRUE(up->leveledUp());
    // 100 words add 1 XP, 1506 in all, which stays inside rank 2 level 1.
    std::optional<CreditOutcome> inside = credit(600, 100, 6, 20260309);
    ASSERT_TRUE(inside);
    EXPECT_FALSE(inside->leveledUp());
}

// A credit reckons the total from its own read of every row and recombines only today; it must agree with a full
// recount over rows stored out of day order, from several devices ("legacy", an excluded one, another's rows today).
TEST_F(CultivationDbTest, ACreditsTotalsAgreeWithAFullRecountAcrossDevices)
{
    // Days up to 20260306 are summed across devices; today, 20260307, lies after that and takes
    // its best row only.
    exec("INSERT INTO cultivation_state (id, combined_through, excluded_devices) VALUES (1, 20260306, 'gone')");
    // The row without XP on 20260305 must not count as a streak day: it would make today the third
    // in a row, and at 110 % the second credit would gain 594 - 400 = 194 instead of 140.
    exec("INSERT INTO cultivation_days (device_id, day_key, qualified_words, multiplier_pct, xp, dirty) VALUES "
         "('tab', 20260307, 40000, 100, 400, 0), ('', 20260306, 30000, 100, 300, 0), ('legacy', 20260301, 150000, 100, 1500, 0), "
         "('tab', 20260306, 50000, 100, 500, 0), ('gone', 20260306, 90000, 100, 900, 0), ('', 20260301, 20000, 100, 200, 0), "
         "('phone', 20260306, 50000, 100, 500, 0), ('tab', 20260305, 0, 100, 0, 0)");
    // Recombines every stored row from nothing, with the same context and cap as a credit, to give
    // an independent total to compare with.
    const auto recount = [this] {
        return runTask(db->run([](SqlConnection &conn) {
            const CombineContext context = CultivationStore::combineContextOn(conn);
            return progressTotals(CultivationStore::daysOn(conn), CultivationConfig{}.dailyXpCap, context.through, context.excluded).first;
        }));
    };
    // 20260301: legacy's 1,500 beats the sum of the counted 200; 20260306: 300 + 500 (phone's copy of tab's once) = 800,
    // the excluded 900 counting as the best row; today: tab's 400.
    const qint64 before = recount();
    EXPECT_EQ(before, 1500 + 900 + 400);
    // 27,000 words each (900 a minute for 30 minutes): today's own 270 XP stays under tab's 400, then 540 beats it.
    for (const auto &[words, idx, gain] : {std::tuple{45000, 1, 0}, std::tuple{30000, 2, 140}}) {
        const std::optional<CreditOutcome> outcome = credit(1800, words, idx);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->gained, gain) << idx;
        EXPECT_EQ(outcome->after.xp, recount()) << idx;
        EXPECT_EQ(outcome->after.xp - outcome->before.xp, gain) << idx;
    }
}

TEST_F(CultivationDbTest, TheTrackerBanksTimeOnceAndNeverCreditsAChapterForBothModes)
{
    LiveCultivationTracker tracker([this]() -> AppDatabase & { return *db; }, [] { return CultivationConfig{}; });
    QSignalSpy outcomes(&tracker, &LiveCultivationTracker::outcome);
    QSignalSpy credited(&tracker, &LiveCultivationTracker::credited);
    tracker.setReaderActive(true);
    tracker.setListening(true); // both at once count once
    // Both modes run over the same 240.9 s. Counted once they allow 240 * 15 = 3600 words, enough
    // for all 3,000.
    clock->advance(std::chrono::milliseconds(240'900));
    auto reading = tracker.commit(1, "n", 3000, false);
    ASSERT_TRUE(runTask(reading));
    EXPECT_EQ(outcomes.size(), 1);
    EXPECT_EQ(credited.size(), 1);
    // Heard after it was read: skipped, and the time banked since stays for the next chapter.
    clock->advance(std::chrono::seconds(100));
    // The last argument marks a chapter as heard. This one is already credited as read, so the
    // commit is refused without using up the 100 s just banked.
    auto hearing = tracker.commit(1, "n", 3000, true);
    EXPECT_FALSE(runTask(hearing));
    tracker.setListening(false);
    tracker.setReaderActive(false);
    clock->advance(std::chrono::seconds(500)); // not reading: not counted
    // The time from before the first commit was spent there, and the 500 s after both modes
    // stopped add nothing. Taking the seconds empties the bank, so the second call gives 0.
    EXPECT_EQ(tracker.takeSeconds(), 100);
    EXPECT_EQ(tracker.takeSeconds(), 0);
    // The same chapter read again reaches the store, which credits only words beyond the first credit.
    tracker.setReaderActive(true);
    clock->advance(std::chrono::seconds(300));
    // 300 s allow 4,500 words, but 3,000 of the 3,500 were credited before, so only 500 are new
    // and the stored count rises to 3500.
    auto again = tracker.commit(1, "n", 3500, false);
    const std::optional<CreditOutcome> more = runTask(again);
    ASSERT_TRUE(more);
    EXPECT_EQ(value("SELECT credited_words FROM cultivation_credits WHERE idx = 1"), 3500);
}

TEST(ProgressWire, TheServicesAnswerIsReadStrictlyAndEmptyRowsAreNotSent)
{
    ProgressSyncArgs args;
    // Only the row with XP should be sent; the zero-XP day and the credit with no words are
    // filtered out by syncBody.
    args.days = QJsonArray{QJsonObject{{"device_id", "me"}, {"day_key", 1}, {"xp", 0}}, QJsonObject{{"device_id", "me"}, {"day_key", 2}, {"xp", 5}}};
    args.credits = QJsonArray{QJsonObject{{"novel_key", "n"}, {"idx", 1}, {"credited_words", 0}}};
    QJsonObject body = ProgressRepository::syncBody(args);
    EXPECT_EQ(body.value("days").toArray().size(), 1);
    EXPECT_TRUE(body.value("credits").toArray().isEmpty());
    EXPECT_FALSE(body.contains("excluded_devices"));
    EXPECT_FALSE(body.contains("since"));
    // An empty list is not the same as an unset one: unset leaves the key out of the body, while
    // empty is sent as an empty array.
    args.excludedDevices = QStringList{};
    args.since = "c1";
    body = ProgressRepository::syncBody(args);
    EXPECT_TRUE(body.value("excluded_devices").isArray());
    EXPECT_EQ(body.value("since").toString(), "c1");

    const auto parse = [](const char *text) { return ProgressRepository::parseRemote(QJsonDocument::fromJson(text).object()); };
    // List elements of the wrong type (the 3 and the 7) are skipped, and a missing verified rank
    // reads as 1.
    ProgressRemote remote = parse(R"({"excluded_devices": ["a", 3], "rewards": [{"rank": 2, "coins": 50, "eligible": true}, 7]})");
    EXPECT_EQ(remote.verifiedRank, 1);
    EXPECT_EQ(remote.excludedDevices, QStringList{"a"});
    EXPECT_FALSE(remote.otherDays); // nothing to merge, not an empty list
    ASSERT_EQ(remote.rewards.size(), 1);
    EXPECT_TRUE(remote.rewards.first().eligible);
    EXPECT_EQ(parse(R"({"other_days": []})").otherDays->size(), 0);
    // A field that is present with the wrong type throws instead of falling back to its default,
    // unlike a missing field or a stray list element.
    EXPECT_THROW(parse(R"({"verified_rank": "3"})"), StatsWireError);
    EXPECT_THROW(parse(R"({"other_days": [{"xp": "lots"}]})"), StatsWireError);
    const ProgressClaimResult claim = ProgressRepository::parseClaim(QJsonObject{});
    EXPECT_EQ(claim.progress.verifiedRank, 1);
    EXPECT_EQ(claim.coinsGranted, 0);
}

TEST(ProgressViewRules, StreakMultiplierAndRankUps)
{
    const CultivationConfig config;
    QList<DeviceDay> days{{"", 20260304, 10, 1000, false}, {"", 20260305, 10, 1000, false}, {"", 20260306, 10, 1000, false}};
    // Today has no row yet, so the streak shown is the three days up to yesterday, while the
    // multiplier is the one a chapter finished today would get.
    ProgressView view = buildProgressView(config, days, std::nullopt, 20260307, std::nullopt);
    EXPECT_EQ(view.streakDays, 3);
    EXPECT_EQ(view.multiplierPct, 120 - 10); // today would be the fourth day: the 3-day tier
    EXPECT_EQ(view.style, ProgressStyle::journey);
    EXPECT_TRUE(view.enabled);
    EXPECT_TRUE(view.showGainInReader);
    days.append({"", 20260307, 20, 2000, false});
    // The last argument is the multiplier already stored for today. It wins over the 110 % the
    // four-day streak would give, matching how a credit keeps the day's first multiplier.
    view = buildProgressView(config, days, std::nullopt, 20260307, 100);
    EXPECT_EQ(view.streakDays, 4);
    EXPECT_EQ(view.todayXp, 20);
    EXPECT_EQ(view.multiplierPct, 100); // today's stored multiplier
    EXPECT_EQ(view.activeDays, 4);

    CultivationConfig off;
    off.enabled = false;
    EXPECT_FALSE(buildProgressView(off, days, CultivationStateRow{}, 20260307, std::nullopt).enabled);

    CultivationStateRow row;
    row.revealed = true;
    // Ordinal 18 is rank 2 level 9 and 8000 XP is ordinal 19, so a rank-up is pending until 19
    // itself has been celebrated.
    row.celebratedOrdinal = 18;
    const QList<DeviceDay> rank3{{"", 20260307, 8000, 800000, false}}; // exactly rank 3 level 1 (capped days aside)
    CultivationConfig uncapped;
    // Under the default cap of 2000 this single day would be cut to rank 2 level 1 and never reach
    // rank 3.
    uncapped.dailyXpCap = 1'000'000;
    EXPECT_TRUE(buildProgressView(uncapped, rank3, row, 20260307, std::nullopt).rankUpPending());
    row.celebratedOrdinal = 19;
    EXPECT_FALSE(buildProgressView(uncapped, rank3, row, 20260307, std::nullopt).rankUpPending());
    EXPECT_EQ(parseProgressStyle("cultivation"), ProgressStyle::cultivation);
    // Style names are matched with their case; an unknown one falls back to journey.
    EXPECT_EQ(parseProgressStyle("Cultivation"), ProgressStyle::journey);
}

// No row exists until the first setter makes one, so a missing state reads as nullopt. Later
// setters must leave the other columns alone: the style chosen here has to survive, and clearing
// the title must not undo the reveal.
TEST_F(CultivationDbTest, ProgressSettingsWriteOneColumnAndMakeTheRowFirst)
{
    CultivationStore store(*db);
    EXPECT_FALSE(runTask(store.state()));
    runTask(store.setEnabled(false));
    ASSERT_TRUE(runTask(store.state()));
    EXPECT_FALSE(runTask(store.state())->enabled);
    runTask(store.setStyle(ProgressStyle::cultivation)); // choosing a style switches it back on
    std::optional<CultivationStateRow> row = runTask(store.state());
    EXPECT_TRUE(row->enabled);
    EXPECT_EQ(row->style, ProgressStyle::cultivation);
    runTask(store.markRevealed(10));
    runTask(store.setTitle(3));
    runTask(store.setTitle(std::nullopt));
    row = runTask(store.state());
    EXPECT_TRUE(row->revealed);
    EXPECT_EQ(row->celebratedOrdinal, 10);
    EXPECT_EQ(row->equippedTitle, std::nullopt);
}

TEST(ProgressRemote, ARefreshThatFailsKeepsTheLastAnswer)
{
    // The client factory throws, so the test would fail if a refresh went past the replaced
    // runSync to the network.
    ProgressRemoteNotifier notifier([]() -> HttpClient & { throw std::runtime_error("no client in this test"); });
    bool fail = false;
    // The coroutine reads its capture through the lambda object, so that object has to outlive the
    // running task; storing it in the notifier's runSync does that.
    notifier.runSync = [&fail](bool, std::optional<QStringList>) -> QCoro::Task<std::optional<ProgressRemote>> {
        if (fail)
            throw std::runtime_error("offline");
        ProgressRemote r;
        r.verifiedRank = 4;
        co_return r;
    };
    runTask(notifier.refresh());
    ASSERT_TRUE(notifier.value());
    EXPECT_EQ(notifier.value()->verifiedRank, 4);
    fail = true;
    runTask(notifier.refresh());
    EXPECT_EQ(notifier.value()->verifiedRank, 4);
    EXPECT_FALSE(notifier.failed());
    // Unlike a refresh, which keeps the old answer and swallows the error, combine passes the
    // failure on to its caller.
    EXPECT_THROW(runTask(notifier.combine({})), std::runtime_error);
}

// The notifier is made on first use, often after the session was restored: it asks for its first answer then,
// and a later change of account asks again with the answer of the previous account dropped.
TEST(ProgressRemote, TheFirstAnswerIsAskedForWhateverCameFirstTheAccountOrTheNotifier)
{
    ScopedAppScope scope;
    AppAuthState member;
    member.loaded = true;
    member.userId = QStringLiteral("u1");
    AccountStateSource::instance().setState(member);
    std::unique_ptr<ProgressRemoteNotifier> notifier = ProgressRemoteNotifier::create(scope.scope());
    QStringList asked;
    // Replacing runSync after create works because the first request waits for the event loop,
    // which doesn't turn before waitUntil below.
    notifier->runSync = [&asked](bool, std::optional<QStringList>) -> QCoro::Task<std::optional<ProgressRemote>> {
        const QString user = AccountStateSource::instance().current().userId;
        asked << user;
        ProgressRemote r;
        r.verifiedRank = user == QLatin1String("u1") ? 3 : 5;
        co_return r;
    };
    ASSERT_TRUE(waitUntil([&] { return notifier->value().has_value(); }));
    EXPECT_EQ(notifier->value()->verifiedRank, 3);

    member.userId = QStringLiteral("u2");
    AccountStateSource::instance().setState(member);
    // Waits for rank 5 and not just for a value, since the first account's answer could still
    // satisfy a plain has_value check.
    ASSERT_TRUE(waitUntil([&] { return notifier->value() && notifier->value()->verifiedRank == 5; }));
    // Exactly one request per account: creating the notifier after the account was set must
    // neither miss the first one nor ask twice.
    EXPECT_EQ(asked, QStringList({"u1", "u2"}));

    // Made before any account is known: nothing is asked until one is.
    ScopedAppScope fresh;
    std::unique_ptr<ProgressRemoteNotifier> early = ProgressRemoteNotifier::create(fresh.scope());
    bool ran = false;
    early->runSync = [&ran](bool, std::optional<QStringList>) -> QCoro::Task<std::optional<ProgressRemote>> {
        ran = true;
        co_return ProgressRemote{};
    };
    // Gives a queued request the chance to run; without this turn of the event loop the checks
    // below would pass even if one had been scheduled.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(early->value());
}
