/*
 * Drives the live scheduler with the fake clock and counts the posts that reach the service. Shelf
 * changes wait until five quiet seconds have passed; place changes have a deadline that can move
 * closer but not further away. The database decides what a push contains, and the scheduler
 * decides when it runs.
 */
#include "book_sync_fixture.h"

#include "features/books/sync/book_sync_scheduler.h"

#include <QJsonArray>

namespace {

class SchedulerTest : public BookSyncTest
{
protected:
    SchedulerTest()
    {
        // Pushes go through the real sync code, so a push is seen only if the database also holds
        // something pending.
        live = std::make_unique<LiveBookSyncScheduler>([this]() -> AppDatabase & { return *database; });
        live->configure([this] { return signedIn; }, [this] { return signedIn; }, [this] { return api.get(); });
        addBook("a"); // a pending shelf entry
    }
    // The scheduler must be gone before the base destructor closes the database and drops the
    // client its callbacks return.
    ~SchedulerTest() override { live.reset(); }

    int shelfPushes() const { return int(library.posted("book_upserts").size()); }
    int placePushes() const { return int(library.posted("book_progress_upserts").size()); }
    // Moves the fake clock a second at a time, letting the runs it starts reach the server.
    void advance(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            // Small steps with a turn of the event loop let timers fire in order and their
            // requests get out.
            clock->advance(1s);
            spinEventLoop(1);
        }
    }
    void stampPlace(int section)
    {
        exec("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at, client_updated_at) "
             "VALUES ('a', ?, 0.5, 0, ?) ON CONFLICT(book_key) DO UPDATE SET section_idx = excluded.section_idx, "
             "client_updated_at = excluded.client_updated_at", {qint64(section), secs()});
    }

    // Read by the callbacks at each call, so a test can sign out midway.
    bool signedIn = true;
    std::unique_ptr<LiveBookSyncScheduler> live;
};

} // namespace

TEST_F(SchedulerTest, ShelfChangesAreDebouncedAndTellTheListeners)
{
    int heard = 0;
    const int handle = live->addShelfListener([&heard] { ++heard; });
    // A throwing listener must not keep the others from hearing, nor stop the push.
    live->addShelfListener([] { throw std::runtime_error("listener down"); });
    live->shelfChanged();
    advance(2);
    live->shelfChanged();
    advance(2);
    live->shelfChanged();
    // Changes came at 0, 2 and 4 s. This reaches 8 s, four seconds after the last; the push is due
    // at 9 s.
    advance(4);
    EXPECT_EQ(shelfPushes(), 0);
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return shelfPushes() == 1; }));
    EXPECT_EQ(heard, 3);
    advance(10);
    EXPECT_EQ(shelfPushes(), 1);

    // Without an account the listeners still hear, but no push is planned.
    live->removeShelfListener(handle);
    signedIn = false;
    live->shelfChanged();
    EXPECT_FALSE(live->shelfPending());
    // Still 3, because this listener was removed before the last change.
    EXPECT_EQ(heard, 3);
}

TEST_F(SchedulerTest, AScrollPushIsBroughtForwardByASectionChangeButNeverPutOff)
{
    stampPlace(0);
    live->progressChanged(false); // due at 60 s
    advance(20);
    stampPlace(1);
    live->progressChanged(true); // due at 30 s
    advance(5);
    live->progressChanged(false); // would be 85 s: leaves 30 s alone
    advance(4);
    EXPECT_EQ(placePushes(), 0);
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return placePushes() == 1; }));
    EXPECT_EQ(shelfPushes(), 0);
    // Runs past the first deadline of 60 s, which must not cause a second push.
    advance(60);
    EXPECT_EQ(placePushes(), 1);
}

TEST_F(SchedulerTest, FlushRunsWhatIsPendingAtOnce)
{
    stampPlace(0);
    live->progressChanged(true);
    runTask(live->flush());
    EXPECT_EQ(placePushes(), 1);
    // The entry of "a" is pending in the database, but no shelf push was planned, and flush runs
    // planned work only.
    EXPECT_EQ(shelfPushes(), 0);

    // Gives the next place a later stamp than the acknowledged one; with an equal stamp it would
    // not be pending.
    advance(2);
    stampPlace(2);
    live->progressChanged(false);
    live->shelfChanged();
    runTask(live->flush());
    EXPECT_EQ(shelfPushes(), 1);
    EXPECT_EQ(placePushes(), 2);
    // Nothing pending: nothing is sent, and the cancelled timers stay quiet.
    runTask(live->flush());
    // Longer than the 60 s scroll delay. The three requests are two place pushes and one shelf
    // push.
    advance(70);
    EXPECT_EQ(library.requests().size(), 3);
}
