// What leaves with the account at sign-out and deletion besides the account layer's own state: the community's
// cached channels and posts and its watched posts.
#include "app/startup/account_clean_up.h"
#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "features/auth/presentation/auth_notifier.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>

TEST(AccountCleanUp, TheCommunitysCachesAndWatchedPostsLeaveWithTheAccount)
{
    TempDataDir data;
    ScopedAppScope scoped;
    PreferenceStore &prefs = AppScope::instance().prefs();
    const QString watched = QStringLiteral("community_watch_v1");
    const QString channels = QStringLiteral("social.cache.channels.v1.all");
    const QString visits = QStringLiteral("social.channels.last_visited.v1");
    for (const QString &key : {watched, channels, visits})
        prefs.setString(key, QStringLiteral("{}"));

    AccountFollowUps followUps;
    installAccountCleanUps(followUps);
    ASSERT_TRUE(followUps.socialClear);
    ASSERT_TRUE(followUps.communityClear);
    runTask(followUps.socialClear());
    runTask(followUps.communityClear());
    EXPECT_FALSE(prefs.containsKey(watched));
    EXPECT_FALSE(prefs.containsKey(channels));
    EXPECT_TRUE(prefs.containsKey(visits)); // the channel visits are not the account's
}
