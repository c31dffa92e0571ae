/*
 * Fills two of the account follow-ups with actions that look up their stores when run, not when
 * installed.
 */
#include "app/startup/account_clean_up.h"

#include "core/state/app_scope.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/community/data/social_cache_store.h"
#include "features/notifications/domain/social_watchers.h"
#include "features/notifications/presentation/notification_feed.h"

void installAccountCleanUps(AccountFollowUps &followUps)
{
    followUps.socialClear = [] { return AppScope::instance().get<SocialCacheStore>().clear(); };
    followUps.communityClear = []() -> QCoro::Task<> {
        // A feed's own store is cleared in place; without a feed, a temporary store does the
        // clearing.
        if (NotificationFeed *feed = AppScope::instance().find<NotificationFeed>())
            feed->socialWatcher().communityStore().clear();
        else
            CommunityWatchStore().clear();
        co_return;
    };
}
