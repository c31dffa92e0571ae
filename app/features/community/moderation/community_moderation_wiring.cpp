#include "features/community/moderation/community_moderation_wiring.h"

#include "core/router/app_router.h"
#include "features/community/moderation/blocked_users.h"


QList<QPair<QString, QUrl>> communityScreens()
{
    return {{QStringLiteral("BlockedReadersScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Community/BlockedReadersScreen.qml"))}};
}

int communityBlockedReadersCount()
{
    return BlockedUsers::instance().count();
}

void openBlockedReadersScreen()
{
    // A page of its own with no address: the location stays the settings screen's, so the wide window's
    // settings navigation, which follows the address, does not stand beside it.
    AppRouter::instance().pushPage(QStringLiteral("BlockedReadersScreen"));
}
