#include "core/logging/log.h"
#include "core/state/sole_provider.h"

#include <gtest/gtest.h>

TEST(SoleProviderTest, OneProviderAnswersAndASecondIsRefusedLoudly)
{
    SoleProvider<int(int)> doubled("doubled");
    EXPECT_FALSE(doubled);
    ASSERT_TRUE(doubled.install([](int v) { return v * 2; }));
    EXPECT_EQ(doubled(21), 42);

    // A second area installing its own answerer must not silently take the first one's place.
    LogCapture log;
#ifdef QT_NO_DEBUG
    EXPECT_FALSE(doubled.install([](int v) { return v * 3; }));
    EXPECT_TRUE(log.contains(QStringLiteral("[Hooks] a second provider of doubled was refused")));
    EXPECT_EQ(doubled(21), 42);
#else
    EXPECT_DEATH(doubled.install([](int v) { return v * 3; }), "second provider");
#endif

    // Once its owner removes it, another may answer.
    doubled.reset();
    EXPECT_FALSE(doubled);
    ASSERT_TRUE(doubled.install([](int v) { return v * 3; }));
    EXPECT_EQ(doubled(2), 6);
}
