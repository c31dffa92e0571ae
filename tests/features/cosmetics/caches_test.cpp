/*
 * Drives the two image caches with a millisecond clock that the tests move by hand and a painter
 * callback that counts its runs. The fixture's accessors put that clock into a cache whenever they
 * hand it out. Requests then go in by key, and the tests read back admission, byte charge and
 * eviction. Because time stands still between explicit steps, the two-second and thirty-second
 * limits can be checked to the exact millisecond.
 */
#include "core/state/app_scope.h"
#include "features/cosmetics/caches/recency_image_cache.h"

#include <gtest/gtest.h>

namespace {
struct CacheFixture : ::testing::Test {
    ScopedAppScope scope;
    qint64 now = 100'000;
    // Goes up once per real drawing, so an unchanged count after a request proves that it was
    // answered from the cache.
    int draws = 0;
    CachedDraw draw = [this](QPainter &p) {
        ++draws;
        p.fillRect(0, 0, 2, 2, Qt::blue);
    };
    // The time source captures the fixture, so the cache may ask for the time only while the
    // fixture is alive.
    FrameSpriteCache &sprites()
    {
        FrameSpriteCache &cache = FrameSpriteCache::instance();
        cache.setNowSource([this] { return now; });
        return cache;
    }
    NameEffectImageCache &images()
    {
        NameEffectImageCache &cache = NameEffectImageCache::instance();
        cache.setNowSource([this] { return now; });
        return cache;
    }
};
} // namespace

TEST(FrameSpriteSteps, StepsFollowTheTickRate)
{
    // The loop lasts 3.2 s: 15 fps gives 15 * 3.2 = 48 steps, and 1 fps gives 3.2, cut to 3. From
    // 20 fps on the count stays at 64, and a rate of zero or less gives no steps.
    for (auto [fps, steps] : std::initializer_list<std::pair<int, int>>{
             {-5, 0}, {0, 0}, {1, 3}, {15, 48}, {20, 64}, {30, 64}, {60, 64}})
        EXPECT_EQ(FrameSpriteCache::stepsFor(fps), steps) << fps;
    // The same text the frame painter asks the cache under: the dark flag written out as a word.
    EXPECT_EQ(FrameSpriteCache::keyFor(QStringLiteral("frame_ivy"), true, 96, 64), QStringLiteral("frame_ivy|true|96|64"));
    // The last field is the step count, so a set made for 15 fps (48 steps) never answers for one
    // made at 20 fps (64).
    EXPECT_EQ(FrameSpriteCache::keyFor(QStringLiteral("frame_ivy"), false, 96, 48), QStringLiteral("frame_ivy|false|96|48"));
}

TEST_F(CacheFixture, ASpriteSetIsAdmittedUpToAThirdOfTheBudget)
{
    FrameSpriteCache &cache = sprites();
    // A third of 15 MiB is 5,242,880 bytes. A set costs steps * size * size * 4, so 64 steps at
    // 143 px come to 5,234,944 and just fit.
    cache.setBudgetBytes(15 * 1024 * 1024);
    EXPECT_TRUE(cache.sprite(QStringLiteral("a|0|143|64"), 0, 64, 143, draw));
    EXPECT_EQ(cache.usedBytes(), 5'234'944) << "charged in full at once";
    EXPECT_FALSE(cache.sprite(QStringLiteral("b|0|144|64"), 0, 64, 144, draw)) << "5,308,416 > 5,242,880";
    EXPECT_FALSE(cache.contains(QStringLiteral("b|0|144|64")));

    // Each step is drawn once, on first request; a step outside the loop answers none but keeps the set.
    EXPECT_EQ(draws, 1);
    EXPECT_TRUE(cache.sprite(QStringLiteral("a|0|143|64"), 0, 64, 143, draw));
    EXPECT_EQ(draws, 1);
    // Valid steps run from 0 to 63 here.
    EXPECT_FALSE(cache.sprite(QStringLiteral("a|0|143|64"), 64, 64, 143, draw));
    // The set is admitted before the step is checked, so even a request that answers none charges
    // the full 25,600 bytes.
    EXPECT_FALSE(cache.sprite(QStringLiteral("c|0|10|64"), -1, 64, 10, draw));
    EXPECT_TRUE(cache.contains(QStringLiteral("c|0|10|64")));
    EXPECT_EQ(cache.usedBytes(), 5'234'944 + 64 * 10 * 10 * 4);
}

TEST_F(CacheFixture, TrimmingSparesWhatWasUsedInTheLastTwoSeconds)
{
    FrameSpriteCache &cache = sprites();
    // Each set costs 3 * 100 * 100 * 4 = 120,000 bytes, exactly a third of 360,000, so equality is
    // still admitted and three sets fill the budget.
    cache.setBudgetBytes(3 * 100 * 100 * 4 * 3); // three sets of 3 steps at 100 px
    for (const char *key : {"a", "b", "c"})
        ASSERT_TRUE(cache.sprite(QString::fromLatin1(key), 0, 3, 100, draw));
    // Everything is in use: a newcomer is declined rather than taking a view's images.
    now += 2000;
    // An age of exactly 2000 ms still counts as in use.
    EXPECT_FALSE(cache.sprite(QStringLiteral("d"), 0, 3, 100, draw));
    EXPECT_EQ(cache.itemCount(), 3);
    // Beyond two seconds the least recently used set goes.
    now += 1;
    // Refreshing "a" leaves "b" and "c" at 2001 ms, and "b" goes first because it was requested
    // before "c".
    cache.sprite(QStringLiteral("a"), 0, 3, 100, draw);
    EXPECT_TRUE(cache.sprite(QStringLiteral("d"), 0, 3, 100, draw));
    EXPECT_FALSE(cache.contains(QStringLiteral("b")));
    EXPECT_TRUE(cache.contains(QStringLiteral("a")));

    // A lower budget trims at once, but not below what is in use.
    cache.setBudgetBytes(1);
    // "c" is 2001 ms old and goes; the other two stay although they exceed the one-byte budget.
    EXPECT_EQ(cache.itemCount(), 2) << "a and d were used just now";
    now += 2001;
    cache.releaseUnused();
    EXPECT_EQ(cache.itemCount(), 0);
}

TEST_F(CacheFixture, TheIdleSweepKeepsASpriteAtExactlyThirtySecondsButNotAnImage)
{
    FrameSpriteCache &sprite = sprites();
    NameEffectImageCache &image = images();
    ASSERT_TRUE(sprite.sprite(QStringLiteral("s"), 0, 3, 8, draw));
    ASSERT_TRUE(image.image(QStringLiteral("i"), 8, 4, draw));
    EXPECT_TRUE(sprite.sweepArmed());
    // Both entries are now exactly 30,000 ms old: the sprite limit is exclusive and the image
    // limit inclusive.
    now += 30'000;
    sprite.sweep();
    image.sweep();
    EXPECT_TRUE(sprite.contains(QStringLiteral("s")));
    EXPECT_FALSE(image.contains(QStringLiteral("i")));
    EXPECT_FALSE(image.sweepArmed()) << "an empty cache stops its sweep";
    now += 1;
    sprite.sweep();
    EXPECT_EQ(sprite.itemCount(), 0);
}

TEST_F(CacheFixture, NameEffectImagesAreSixthsOfTheBudgetAndKeyedWhateverTheSize)
{
    NameEffectImageCache &cache = images();
    EXPECT_EQ(cache.budgetBytes(), 6'291'456);
    // An empty width or height is refused before anything is stored.
    EXPECT_FALSE(cache.image(QStringLiteral("zero"), 0, 10, draw));
    EXPECT_FALSE(cache.image(QStringLiteral("zero"), 10, 0, draw));
    EXPECT_EQ(cache.itemCount(), 0);
    // A sixth of the budget is 1,048,576 bytes, which 1024 * 256 * 4 meets exactly; one more
    // column makes 1,049,600.
    EXPECT_FALSE(cache.image(QStringLiteral("big"), 1025, 256, draw)) << "above a sixth";
    const QImage *first = cache.image(QStringLiteral("name"), 1024, 256, draw);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(1024, 256));
    // The key alone selects the image, so the 1 by 1 request gets the stored size. A caller that
    // needs another size must use another key.
    const QImage *again = cache.image(QStringLiteral("name"), 1, 1, draw);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), QSize(1024, 256));
    EXPECT_EQ(draws, 1);
    cache.releaseUnused();
    EXPECT_EQ(cache.itemCount(), 1) << "used within the last two seconds";
    // Unlike releaseUnused, this also drops what is in use.
    cache.releaseAll();
    EXPECT_EQ(cache.itemCount(), 0);
    EXPECT_EQ(cache.usedBytes(), 0);
    EXPECT_EQ(cache.budgetBytes(), 6'291'456) << "the budget stays";
}
