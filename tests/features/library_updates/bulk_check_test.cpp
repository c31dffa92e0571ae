/*
 * Runs the bulk update check against a scripted checker and looks at which novels are asked, in
 * what order, and which results are kept. The fixture puts the scripted checker in the app scope,
 * where the shared BulkUpdateChecker gets it from. Each test fills the script, runs a list of keys
 * to the end, then compares the recorded calls with the checker's state. A callback made inside
 * each check lets a test act while a run is under way. The last test covers the time estimate on
 * its own.
 */
#include "updates_fixture.h"

#include "features/library_updates/bulk_update_checker.h"
#include "features/library_updates/library_update_status_model.h"

#include <QTest>

namespace {

// Answers each novel from a script: an outcome for the hidden try and one for the visible retry.
class ScriptedChecker : public NovelUpdateChecker
{
public:
    // Outcomes by novel key. A key absent from the map in use answers "no change".
    QHash<QString, CheckUpdateOutcome> hidden, visible;
    QStringList calls;
    std::function<void()> during;
    QCoro::Task<CheckUpdateOutcome> check(NovelLocal novel, std::function<void()>, CheckUpdateOptions options) override
    {
        calls << novel.novelKey + (options.allowVisibleWebView ? "+visible" : "");
        if (options.onPhase)
            options.onPhase(CheckUpdatePhase::readingPage);
        // Runs inside the check, after the call is recorded and before the outcome is given, so
        // the bulk run is still busy with this novel.
        if (during)
            during();
        co_return (options.allowVisibleWebView ? visible : hidden).value(novel.novelKey, CheckUpdateNoChange{});
    }
};

class BulkCheckTest : public UpdatesFixture
{
protected:
    BulkCheckTest()
    {
        auto checker = std::make_unique<ScriptedChecker>();
        // The scope takes ownership on the next line, so the plain pointer is kept for the tests
        // to script and read. It is valid only as long as the scope holds the checker.
        m_checker = checker.get();
        m_scope.scope().set<NovelUpdateChecker>(std::move(checker));
        for (const char *key : {"a", "b", "c", "d"})
            exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at, is_byo_html) VALUES (?, ?, 'A', 0, 0, 1)",
                 {QString::fromLatin1(key), QStringLiteral("Title %1").arg(QLatin1String(key))});
    }
    BulkUpdateChecker &bulk() { return BulkUpdateChecker::instance(); }
    QList<BulkCheckStatus> statuses() const
    {
        QList<BulkCheckStatus> out;
        for (const BulkCheckResult &r : BulkUpdateChecker::instance().state().results)
            out << r.status;
        return out;
    }
    ScriptedChecker *m_checker = nullptr;
};

TEST_F(BulkCheckTest, HiddenFirstThenOneVisibleRetryAndEveryOutcomeCounted)
{
    // Only "b" and "c" ask for interaction, so only they get a visible retry, and its outcome is
    // the one that counts. A cancelled check counts as needing attention, whether in the retry
    // ("b") or in the hidden try ("d"), while "network down" makes "c" failed.
    m_checker->hidden = {{"a", CheckUpdateNewChapters{2}},
                         {"b", CheckUpdateNeedsInteraction{"Cloudflare challenge (interactive)"}},
                         {"c", CheckUpdateNeedsInteraction{"page load timed out"}},
                         {"d", CheckUpdateFailed{"user_cancelled", true}}};
    m_checker->visible = {{"b", CheckUpdateFailed{"user_cancelled", true}}, {"c", CheckUpdateFailed{"network down"}}};
    runTask(bulk().run({"a", "missing", "b", "c", "d"}, nullptr));
    const BulkCheckState &state = bulk().state();
    EXPECT_EQ(state.total, 5);
    EXPECT_EQ(state.done(), 4); // the missing novel leaves no result
    EXPECT_EQ(state.currentPosition(), 4);
    EXPECT_FALSE(state.running);
    EXPECT_FALSE(state.currentKey);
    EXPECT_EQ(statuses(), (QList<BulkCheckStatus>{BulkCheckStatus::updated, BulkCheckStatus::needsAttention,
                                                  BulkCheckStatus::failed, BulkCheckStatus::needsAttention}));
    EXPECT_EQ(m_checker->calls, (QStringList{"a", "b", "b+visible", "c", "c+visible", "d"}));

    // A run with the browser allowed never retries; an empty list leaves the last results.
    m_checker->calls.clear();
    runTask(bulk().run({"b"}, nullptr, true));
    EXPECT_EQ(m_checker->calls, QStringList{"b+visible"});
    runTask(bulk().run({}, nullptr));
    EXPECT_EQ(bulk().state().done(), 1);
}

TEST_F(BulkCheckTest, OneRunAtATimeAndACancelStopsBeforeTheNextNovel)
{
    int position = 0;
    m_checker->during = [&] {
        // The position counts the novel being checked, so it is 1 here, before any result exists.
        position = bulk().state().currentPosition();
        // A second start while running changes nothing; a cancel lets this novel finish.
        runTask(bulk().run({"d"}, nullptr));
        bulk().cancel();
    };
    runTask(bulk().run({"a", "b", "c"}, nullptr));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(m_checker->calls, QStringList{"a"});
    // The total is still that of the first run: the refused start with one key didn't replace it.
    EXPECT_EQ(bulk().state().total, 3);
    EXPECT_EQ(bulk().state().done(), 1);
    EXPECT_FALSE(bulk().state().running);

    // The screen going ends the run before its next novel.
    m_checker->calls.clear();
    auto screen = std::make_unique<QObject>();
    // Destroys the object the run is tied to in the middle of the first check, so "b" must not be
    // asked.
    m_checker->during = [&] { screen.reset(); };
    runTask(bulk().run({"a", "b"}, screen.get()));
    EXPECT_EQ(m_checker->calls, QStringList{"a"});
}

TEST(UpdateStatusEstimate, EightSecondsANovelInWholeMinutes)
{
    // Minutes are rounded up and capped at 999: 7 novels take 56 seconds, so 1; 8 take 64, so 2;
    // 7500 take 60000 seconds, which is 1000 minutes, and show as 999.
    for (const auto &[novels, minutes] : QList<std::pair<int, int>>{{0, 0}, {1, 1}, {7, 1}, {8, 2}, {7500, 999}})
        EXPECT_EQ(LibraryUpdateStatusModel::estimateMinutes(novels), minutes) << novels;
}

} // namespace
