/*
 * Exercises the avatar art cache from fetch to decoded frames, along with the frame container and
 * the file store it works with. Most cache tests install a fetcher: one answers at once and counts
 * its calls, the other suspends until the test resumes it, which pins down what runs at the same
 * time. The last test installs none and goes through a local HTTPS server and a temporary
 * directory. Time in the cache tests comes from a plain number in the fixture, so expiry is
 * reached by adding to it, not by sleeping. A load that yields no art still completes normally,
 * with a null pointer as its value.
 */
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/cosmetics/caches/avatar_art_cache.h"
#include "features/cosmetics/data/cosmetic_ids.h"
#include "support/animated_webp.h"
#include "support/await_task.h"
#include "support/https_fake.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"
#include "core/config/preference_store.h"
#include "core/network/service_endpoints.h"

#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

namespace {

// An animated WebP of square frames of `side` pixels, one per colour, with the given durations.
QByteArray animatedWebp(int side, const QList<QColor> &colours, const QList<int> &durations)
{
    QList<QImage> frames;
    for (const QColor &colour : colours) {
        QImage frame(side, side, QImage::Format_ARGB32);
        frame.fill(colour);
        frames.append(frame);
    }
    // The leading :: reaches the global function that takes images; the helper of the same name in
    // this namespace would hide it.
    return ::animatedWebp(frames, durations);
}

// Fetches that wait until the test lets them go.
struct HeldFetches {
    // Awaiting this always suspends, even when the answer is already set, and hands the
    // coroutine's handle to the owner. Nothing but releaseOne resumes it.
    struct Hold {
        HeldFetches *owner;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) { owner->waiting.push_back(handle); }
        void await_resume() const {}
    };
    std::deque<std::coroutine_handle<>> waiting;
    QStringList asked;
    QByteArray bytes;
    // Not a capturing lambda coroutine: its frame would read the captures from the cache's copy of the lambda,
    // gone with the cache, while the fetch still waits.
    static QCoro::Task<QByteArray> held(HeldFetches *owner, QString address)
    {
        // A QCoro task starts running when it is called, so the address is noted before any
        // release and the list counts fetches begun, not finished.
        owner->asked.append(address);
        Hold hold{owner};
        co_await hold;
        // Read only after the resume, so the answer is whatever the owner holds at release time.
        // The owner must therefore outlive every held fetch.
        const QByteArray answer = owner->bytes;
        co_return answer;
    }
    AvatarArtCache::Fetcher fetcher()
    {
        return [this](QString address) { return held(this, std::move(address)); };
    }
    // Needs at least one waiting fetch, since front() on an empty deque is undefined. Fetches are
    // let go in the order they arrived.
    void releaseOne()
    {
        // The handle leaves the queue before it is resumed, because resuming can run code that
        // starts another fetch and appends to the same queue.
        const auto handle = waiting.front();
        waiting.pop_front();
        handle.resume();
    }
};

struct ArtFixture : ::testing::Test {
    ScopedAppScope scope;
    qint64 now = 50'000;
    int fetches = 0;
    // The first frame is nearly transparent and the second has no duration, which gives the poster
    // choice and the timing rule something to act on.
    QByteArray art = animatedWebp(64, {QColor(255, 0, 0, 20), Qt::green, Qt::blue}, {100, 0, 50});
    AvatarArtCache &cache()
    {
        AvatarArtCache &c = AvatarArtCache::instance();
        c.setNowSource([this] { return now; });
        return c;
    }
    void serveArt(AvatarArtCache &c)
    {
        // A capturing lambda is fine as a coroutine here because it never suspends: its captures
        // are read before the call returns. The art is read on each call, so a test can swap it
        // between loads.
        c.setFetcher([this](QString) -> QCoro::Task<QByteArray> {
            ++fetches;
            const QByteArray answer = art;
            co_return answer;
        });
    }
};

// The ends are running totals from the start of the loop, not durations: {100, 200, 300} means
// three frames of 100 each.
std::shared_ptr<AvatarArtFrames> framesOf(int count, QList<int> ends)
{
    QList<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        frames.append(image);
    }
    return std::make_shared<AvatarArtFrames>(frames, ends);
}

} // namespace

TEST(AvatarArtFrames, TheFrameShownFollowsTheEndTimes)
{
    const auto frames = framesOf(3, {100, 200, 300});
    // A frame shows up to but not including its end, so 99 gives frame 0 and 100 gives frame 1.
    // Times wrap at the last end: 300 becomes 0, and -50 becomes 250, which lies in frame 2.
    for (auto [t, index] : std::initializer_list<std::pair<qint64, int>>{
             {0, 0}, {99, 0}, {100, 1}, {299, 2}, {300, 0}, {-50, 2}})
        EXPECT_EQ(frames->indexAt(t), index) << t;
    EXPECT_EQ(frames->indexAt(std::nullopt), 0);
    // Three frames of 4 by 4 pixels at 4 bytes each, 192 bytes.
    EXPECT_EQ(frames->bytes(), 3 * 4 * 4 * 4);
    const auto single = framesOf(1, {80});
    EXPECT_EQ(single->indexAt(40), 0);
    // Compares pointers: art with a single frame is handed back as it is, not copied.
    EXPECT_EQ(AvatarArtFrames::posterOnly(single), single);
    const auto poster = AvatarArtFrames::posterOnly(frames);
    EXPECT_EQ(poster->frames().size(), 1);
    EXPECT_TRUE(poster->ends().isEmpty());
    // Time 150 would pick frame 1 of the full set; a poster has no end times and stays on its one
    // frame.
    EXPECT_EQ(poster->indexAt(150), 0);
}

TEST(AvatarArtFrames, ThePosterIsTheFullestOfFourSpreadFrames)
{
    // Frames whose index is listed are fully opaque, the others have an alpha of 40, so the listed
    // ones are the fullest.
    const auto make = [](int count, QList<int> opaque) {
        QList<QImage> frames;
        for (int i = 0; i < count; ++i) {
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(opaque.contains(i) ? QColor(Qt::black) : QColor(0, 0, 0, 40));
            frames.append(image);
        }
        return frames;
    };
    EXPECT_EQ(fullestFrame(make(8, {4})), 4);
    // Frame 5 is opaque but not sampled, so the sampled frames tie at alpha 40 and the first one
    // wins.
    EXPECT_EQ(fullestFrame(make(8, {5})), 0) << "not a candidate; a tie keeps the earliest";
    EXPECT_EQ(fullestFrame(make(3, {2})), 2);
    EXPECT_EQ(fullestFrame(make(1, {})), 0);
}

TEST_F(ArtFixture, AnimatedWebpIsDecodedFrameByFrameAtTheViewSize)
{
    AvatarArtCache &c = cache();
    serveArt(c);
    const auto outcome = awaitTask(c.load(QStringLiteral("https://cdn.test/a.webp"), 32));
    ASSERT_TRUE(outcome.ok());
    const auto frames = *outcome.value;
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->frames().size(), 3);
    EXPECT_EQ(frames->frames().at(0).size(), QSize(32, 32));
    // Running totals again: 100, then 100 + 33 = 133, then 133 + 50 = 183.
    EXPECT_EQ(frames->ends(), (QList<int>{100, 133, 183})) << "a zero duration counts 33 ms";
    // Green and blue are both opaque, so the tie goes to the earlier one, index 1.
    EXPECT_EQ(frames->poster(), 1) << "the faint first frame is not the poster";
    EXPECT_EQ(c.usedBytes(), 3 * 32 * 32 * 4);
    // Pointer equality here and in the next check shows that the same decoded frames are shared,
    // not decoded again.
    EXPECT_EQ(c.peek(QStringLiteral("https://cdn.test/a.webp"), 32), frames);
    EXPECT_EQ(*awaitTask(c.load(QStringLiteral("https://cdn.test/a.webp"), 32)).value, frames);
    EXPECT_EQ(fetches, 1);
}

TEST_F(ArtFixture, ArtThatCannotFitIsDeclinedBeforeDecodingAndRemembered)
{
    AvatarArtCache &c = cache();
    serveArt(c);
    c.setBudgetBytes(2 * 32 * 32 * 4); // two frames at 32 px; the art has three
    LogCapture log;
    // The outer star unwraps the task's result and leaves the frames pointer, which is null when
    // there is no art.
    EXPECT_FALSE(*awaitTask(c.load(QStringLiteral("https://cdn.test/b.webp"), 32)).value);
    EXPECT_TRUE(log.contains(QStringLiteral("[Cosmetics] avatar art failed (https://cdn.test/b.webp): ")));
    EXPECT_TRUE(c.failed(QStringLiteral("https://cdn.test/b.webp")));
    // Every size of the address is blocked for 120 s, then tried again.
    c.setBudgetBytes(24 * 1024 * 1024);
    EXPECT_FALSE(*awaitTask(c.load(QStringLiteral("https://cdn.test/b.webp"), 48)).value);
    EXPECT_EQ(fetches, 1);
    // The block ends at exactly 120,000 after the failure, not one tick later.
    now += 120'000;
    EXPECT_TRUE(*awaitTask(c.load(QStringLiteral("https://cdn.test/b.webp"), 48)).value);
    EXPECT_EQ(fetches, 2);

    // Bytes that are no image fail the same way.
    art = QByteArray("not an image");
    EXPECT_FALSE(*awaitTask(c.load(QStringLiteral("https://cdn.test/c.webp"), 48)).value);
    EXPECT_TRUE(c.failed(QStringLiteral("https://cdn.test/c.webp")));
}

TEST_F(ArtFixture, LoadsShareADecodeAndAFourthDecodeWaits)
{
    AvatarArtCache &c = cache();
    HeldFetches held;
    held.bytes = art;
    c.setFetcher(held.fetcher());
    auto first = c.load(QStringLiteral("https://cdn.test/1"), 32);
    auto same = c.load(QStringLiteral("https://cdn.test/1"), 32);
    auto second = c.load(QStringLiteral("https://cdn.test/2"), 32);
    auto third = c.load(QStringLiteral("https://cdn.test/3"), 32);
    auto fourth = c.load(QStringLiteral("https://cdn.test/4"), 32);
    // Turns the event loop for a moment, so a fourth fetch that started too early would show up in
    // the count below.
    QTest::qWait(5);
    EXPECT_EQ(held.asked.size(), 3) << "one fetch for the shared key, none yet for the fourth";
    EXPECT_EQ(c.runningDecodes(), 3);
    EXPECT_EQ(c.waitingDecodes(), 1);
    held.releaseOne();
    // The slot comes free when the first load is through with it, which need not happen inside
    // releaseOne, so the test waits for the fourth fetch to appear.
    ASSERT_TRUE(waitUntil([&] { return held.asked.size() == 4; }));
    EXPECT_EQ(held.asked.last(), QStringLiteral("https://cdn.test/4"));
    while (!held.waiting.empty())
        held.releaseOne();
    const auto a = awaitTask(std::move(first));
    const auto b = awaitTask(std::move(same));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(*a.value, *b.value);
    EXPECT_TRUE(*awaitTask(std::move(fourth)).value);
    // These are awaited too, so that no load is still holding a slot when the running count is
    // checked.
    awaitTask(std::move(second));
    awaitTask(std::move(third));
    EXPECT_EQ(c.runningDecodes(), 0);
}

// A cache that goes ends the loads still waiting for a decode slot, and those that joined them, with no art;
// a fetch still out when it went finds it gone and touches nothing of it.
TEST_F(ArtFixture, LoadsStillWaitingEndWhenTheCacheGoes)
{
    HeldFetches held;
    held.bytes = art;
    // A cache of its own instead of the shared instance, so the test can destroy it while loads
    // are under way.
    auto owned = std::make_unique<AvatarArtCache>();
    owned->setFetcher(held.fetcher());
    std::vector<QCoro::Task<AvatarArtCache::FramesPtr>> running;
    for (const char *address : {"https://cdn.test/1", "https://cdn.test/2", "https://cdn.test/3"})
        running.push_back(owned->load(QString::fromLatin1(address), 32));
    auto waiting = owned->load(QStringLiteral("https://cdn.test/4"), 32);
    auto joined = owned->load(QStringLiteral("https://cdn.test/4"), 32);
    ASSERT_EQ(owned->waitingDecodes(), 1);
    owned.reset();
    // Checked with no turn of the event loop in between, so destroying the cache must itself
    // finish these loads.
    EXPECT_TRUE(waiting.isReady());
    EXPECT_TRUE(joined.isReady());
    const auto w = awaitTask(std::move(waiting));
    const auto j = awaitTask(std::move(joined));
    ASSERT_TRUE(w.ok() && j.ok());
    EXPECT_FALSE(*w.value);
    EXPECT_FALSE(*j.value);
    EXPECT_EQ(held.asked.size(), 3) << "the waiting decode never fetched";
    // The three held fetches resume after the cache is gone; without this their loads would never
    // finish and could not be awaited below.
    while (!held.waiting.empty())
        held.releaseOne();
    for (auto &task : running) {
        const auto r = awaitTask(std::move(task));
        ASSERT_TRUE(r.ok());
        EXPECT_FALSE(*r.value);
    }
}

TEST_F(ArtFixture, BudgetReleaseAndRestore)
{
    AvatarArtCache &c = cache();
    serveArt(c);
    for (const char *address : {"https://cdn.test/x", "https://cdn.test/y", "https://cdn.test/z"})
        ASSERT_TRUE(*awaitTask(c.load(QString::fromLatin1(address), 32)).value);
    EXPECT_EQ(c.entryCount(), 3);
    // Lowering the budget evicts at once, without waiting for another load.
    c.setBudgetBytes(1);
    EXPECT_EQ(c.entryCount(), 1) << "the most recent stays even alone over the budget";
    EXPECT_TRUE(c.peek(QStringLiteral("https://cdn.test/z"), 32));

    // Memory pressure forgets art not painted for two seconds.
    c.setBudgetBytes(24 * 1024 * 1024);
    now += 2000;
    c.releaseUnused();
    EXPECT_EQ(c.entryCount(), 0);

    const int generation = c.generation();
    c.restore();
    EXPECT_EQ(c.generation(), generation) << "nothing to restore";
    ASSERT_TRUE(*awaitTask(c.load(QStringLiteral("https://cdn.test/x"), 32)).value);
    c.releaseAll();
    EXPECT_EQ(c.entryCount(), 0);
    EXPECT_EQ(c.usedBytes(), 0);
    EXPECT_TRUE(*awaitTask(c.load(QStringLiteral("https://cdn.test/x"), 32)).value) << "loads work while released";
    c.restore();
    // Counted from the reading above, across releaseAll, a load and restore; the earlier restore
    // with nothing released added nothing.
    EXPECT_EQ(c.generation(), generation + 2);
}

TEST_F(ArtFixture, DownloadsComeOnlyFromTheCdnOverHttpsIntoHashedFiles)
{
    AvatarArtCache &c = cache();
    LogCapture log;
    // The first address has the wrong scheme and the second the wrong host; both get the same
    // refusal in the log.
    for (const QString &address : {QStringLiteral("http://cosmetics.velmora-cdn.app/cosmetics/avatars/fox/1.webp"),
                                   QStringLiteral("https://elsewhere.example/cosmetics/avatars/fox/1.webp")}) {
        EXPECT_FALSE(*awaitTask(c.load(address, 32)).value);
        EXPECT_TRUE(log.contains(QStringLiteral("(") + address + QStringLiteral("): art is fetched only over https")));
    }

    QTemporaryDir dir;
    ArtFileCache files(dir.path() + QStringLiteral("/cosmeticsArt"), 365 * 24 * 3600, 2);
    const QString evil = QStringLiteral("https://cdn.test/../../etc/passwd");
    EXPECT_TRUE(files.pathFor(evil).startsWith(files.directory() + QLatin1Char('/')));
    // The prefix check alone would accept a path that climbs out again through "..", so this also
    // requires that the address text does not appear in the file name.
    EXPECT_FALSE(files.pathFor(evil).contains(QStringLiteral("passwd")));
    for (int i = 0; i < 3; ++i) {
        files.store(QStringLiteral("https://cdn.test/%1").arg(i), QByteArray("x"));
        QTest::qWait(20); // distinct modification times
    }
    // The last constructor argument caps the number of files: the third store pushes out the
    // first.
    EXPECT_EQ(files.fileCount(), 2);
    EXPECT_FALSE(files.cachedFile(QStringLiteral("https://cdn.test/0"))) << "the oldest went first";
    EXPECT_TRUE(files.cachedFile(QStringLiteral("https://cdn.test/2")));
}

TEST_F(ArtFixture, ArtIsDownloadedOnceUnderTheByteCap)
{
    TempDataDir dataDir;
    QTemporaryDir work;
    HttpsFake cdn(work.path());
    const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    QSslConfiguration::setDefaultConfiguration(cdn.trusting());
    // Must come before any art address is built, since avatarArtUrl takes its base from this
    // preference.
    AppScope::instance().prefs().setString(ServiceEndpoints::kCosmeticsCdnKey, cdn.url(QString()));
    AvatarArtCache &c = cache();
    c.files().setDirectory(work.path() + QStringLiteral("/cosmeticsArt"));
    cdn.bodies.insert(QStringLiteral("/cosmetics/avatars/fox/1.webp"), art);
    // One byte over the cap, the smallest answer that must be refused.
    cdn.bodies.insert(QStringLiteral("/cosmetics/avatars/huge/1.webp"), QByteArray(AvatarArtCache::kMaxFileBytes + 1, 'x'));

    const QString fox = avatarArtUrl(QStringLiteral("fox"));
    ASSERT_TRUE(fox.startsWith(QStringLiteral("https://127.0.0.1:")));
    const auto first = awaitTask(c.load(fox, 32));
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(*first.value);
    EXPECT_EQ((*first.value)->frames().size(), 3);
    EXPECT_EQ(c.files().fileCount(), 1);
    // Another size decodes again from the stored file, without a second download.
    EXPECT_TRUE(*awaitTask(c.load(fox, 64)).value);
    // Still one request after loads at 32 and 64 px, so the second size came from the file.
    EXPECT_EQ(cdn.requested.size(), 1);

    LogCapture log;
    EXPECT_FALSE(*awaitTask(c.load(avatarArtUrl(QStringLiteral("huge")), 32)).value);
    EXPECT_TRUE(c.failed(avatarArtUrl(QStringLiteral("huge"))));
    // The one file left is the fox art stored earlier.
    EXPECT_EQ(c.files().fileCount(), 1) << "nothing of a refused answer is kept";
    QSslConfiguration::setDefaultConfiguration(previous);
}
