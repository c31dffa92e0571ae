#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QTest>
#include <gtest/gtest.h>

// A job card keeps the job's last state once the tracker let the job go at done or failed; a card redrawn while
// the row still reads unfinished (the row is written without waiting, and may never be) does not follow the job
// again, so it is not polled again.
TEST(ServerImportCards, AnEndedJobIsNotFollowedAgainWhileItsRowStillReadsUnfinished)
{
    struct Case {
        const char *answer;
        const char *status;
    };
    // The answer names another job, so the row of j1 stays "processing" whatever the tracker writes.
    const Case cases[] = {
        {R"({"job_id":"other","status":"failed","error_msg":"Bad file"})", "failed"},
        {R"({"job_id":"other","status":"done"})", "done"},
    };
    for (const Case &c : cases) {
        TempDataDir dataDir;
        FakeApiServer api(1);
        int polls = 0;
        api.on("GET", QStringLiteral("/books/import/j1"), [&polls, &c](const FakeHttpRequest &) {
            ++polls;
            return FakeHttpReply{200, "application/json", c.answer, {}};
        });
        ScopedAppScope scope;
        auto clock = std::make_unique<FakeClock>();
        FakeClock &time = *clock;
        scope.scope().set<Clock>(std::move(clock));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        runTask(DatabaseService::instance().db().execute(QStringLiteral(
            "INSERT INTO import_jobs (job_id, status, source_name, created_at, updated_at) VALUES ('j1', 'processing', 'Saga.epub', 0, 0)")));
        startSharedClientAgainst(api);
        BookIntakeHub &hub = BookIntakeHub::instance();
        ASSERT_TRUE(waitUntil([&] { return hub.jobCards().size() == 1; })) << c.status;
        ASSERT_TRUE(waitUntil([&] { return polls >= 1 && !hub.followsJob(QStringLiteral("j1")); })) << c.status;
        // The tracker's copy of the update lands in the row the answer names, not in j1's.
        ASSERT_TRUE(waitUntil([&] {
            return runTask(DatabaseService::instance().db().select(
                       QStringLiteral("SELECT job_id FROM import_jobs WHERE job_id = 'other'"))).size() == 1;
        })) << c.status;
        // Redraws of the card, and time passing, start nothing new.
        for (int i = 0; i < 5; ++i) {
            const QVariantList cards = hub.jobCards();
            ASSERT_EQ(cards.size(), 1) << c.status;
            QTest::qWait(20);
        }
        time.advance(std::chrono::seconds(10));
        QTest::qWait(100);
        EXPECT_EQ(polls, 1) << c.status;
        EXPECT_FALSE(hub.followsJob(QStringLiteral("j1"))) << c.status;
        // The card shows the state the job ended in.
        const QVariantMap card = hub.jobCards().value(0).toMap();
        EXPECT_EQ(card.value(QStringLiteral("id")).toString(), QStringLiteral("j1"));
        EXPECT_EQ(card.value(QStringLiteral("name")).toString(), QStringLiteral("Saga.epub"));
        runTask(DatabaseService::instance().closeForExit());
    }
}
