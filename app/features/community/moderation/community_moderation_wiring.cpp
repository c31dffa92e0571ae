#include "features/community/moderation/community_moderation_wiring.h"

#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "features/community/moderation/blocked_users.h"
#include "features/settings/seams/settings_neighbours.h"

namespace {
class BlocklistSettingsNeighbours final : public SettingsNeighbours
{
public:
    BlocklistSettingsNeighbours()
    {
        connect(&BlockedUsers::instance(), &BlockedUsers::changed, this, &SettingsNeighbours::changed);
    }
    int blockedReadersCount() const override { return BlockedUsers::instance().count(); }
    void openBlockedReaders() override { AppRouter::instance().push(QStringLiteral("/settings/blocked-readers")); }
};
} // namespace

QList<QPair<QString, QUrl>> communityScreens()
{
    return {{QStringLiteral("BlockedReadersScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Community/BlockedReadersScreen.qml"))}};
}

void installCommunityModeration()
{
    AppScope::instance().set<SettingsNeighbours>(std::make_unique<BlocklistSettingsNeighbours>());
}
