/*
 * Builds the one table through which the feature areas hand their routed screens to the screen
 * registry. Only the addresses of the list functions are kept here, so building the table runs
 * none of the features' code; a feature's screens are read when ScreenRegistry::create calls its
 * function.
 */
#include "app/feature_screens.h"

#include "features/audiobooks/presentation/audiobook_service.h"
#include "features/book_intake/presentation/book_intake_hub.h"
#include "features/book_servers/presentation/book_server_models.h"
#include "features/books/presentation/screens/books_qml.h"
#include "features/comments/presentation/comments_feed_model.h"
#include "features/community/moderation/community_moderation_wiring.h"
#include "features/community/screens/social_screen_models.h"
#include "features/discover/catalogs/views/gutenberg_views.h"
#include "features/discover/presentation/source_browser_model.h"
#include "features/discover/screens/discover_list_model.h"
#include "features/discover/screens/novel_search_model.h"
#include "features/downloads/presentation/downloads_presentation.h"
#include "features/feedback/presentation/feedback_wiring.h"
#include "features/library/presentation/screens/library_search_route.h"
#include "features/marks/presentation/marks_qml.h"
#include "features/notifications/presentation/notification_inbox.h"
#include "features/onboarding/presentation/onboarding_flow.h"
#include "features/reader/screen/reader_screen_qml.h"
#include "features/settings/admin/admin_tools.h"
#include "features/settings/hub/settings_hub.h"

const QList<FeatureScreens (*)()> &featureScreenLists()
{
    // Made on the first call and kept for the life of the process, which is why a reference can be
    // returned. The entries are walked from left to right and row by row, so libraryScreens is
    // asked first and bookServerScreens last.
    static const QList<FeatureScreens (*)()> lists{
        &libraryScreens,      &readerScreens,       &bookIntakeScreens, &notificationScreens,
        &communityScreens,    &commentsScreens,     &socialScreens,     &feedbackScreens,
        &onboardingScreens,   &adminScreens,        &settingsScreens,   &booksScreens,
        &downloadsScreens,    &sourceBrowserScreens, &discoverScreens,  &marksScreens,
        &discoverListScreens, &audiobookScreens,    &freeCatalogScreens, &bookServerScreens,
    };
    return lists;
}
