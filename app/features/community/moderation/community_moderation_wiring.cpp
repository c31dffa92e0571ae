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
    AppRouter::instance().push(QStringLiteral("/settings/blocked-readers"));
}
