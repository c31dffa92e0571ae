#include "app/startup/neighbour_answers.h"

#include "app/startup/app_main.h"
#include "core/state/app_scope.h"
#include "features/comments/presentation/comment_blocklist.h"
#include "features/community/moderation/blocked_users.h"
#include "features/community/moderation/community_moderation_wiring.h"
#include "features/community/profile/profile_notifier.h"
#include "features/cultivation/views/progress_model.h"
#include "features/settings/seams/settings_neighbours.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"
#include "features/wallet/presentation/wallet_view.h"

#include <optional>

namespace {

// The rows of the settings hub and the account screen that other areas answer: the wallet's coins, the progression
// row and the standing the account avatar wears, the blocked readers. One class, so that no area's answers replace
// another's.
class AppSettingsNeighbours final : public SettingsNeighbours
{
public:
    AppSettingsNeighbours()
    {
        connect(&WalletNotifier::instance(), &WalletNotifier::changed, this, &SettingsNeighbours::changed);
        connect(&ProgressModel::instance(), &ProgressModel::changed, this, &SettingsNeighbours::changed);
        connect(&BlockedUsers::instance(), &BlockedUsers::changed, this, &SettingsNeighbours::changed);
    }
    // The community profile's nickname, once its source is installed (followProfile).
    QString profileNickname() const override
    {
        const ProfileNotifier *profile = ProfileNotifier::installed();
        return profile ? profile->profile().nickname : QString();
    }
    void followProfile()
    {
        if (ProfileNotifier *profile = ProfileNotifier::installed())
            connect(profile, &CommunityProfileSource::changed, this, &SettingsNeighbours::changed);
    }
    int coinBalance() const override { return int(WalletNotifier::instance().state().balance); }
    bool progressionEnabled() const override { return ProgressModel::instance().offered(); }
    QString progressSubtitle() const override { return ProgressModel::instance().tileSubtitle(); }
    void openProgress() override { ProgressModel::instance().openProgress(); }
    std::optional<NeighbourStanding> avatarStanding() const override
    {
        const ProgressModel &progress = ProgressModel::instance();
        if (!progress.enabled())
            return std::nullopt;
        return NeighbourStanding{progress.rank(), progress.level()};
    }
    int blockedReadersCount() const override { return communityBlockedReadersCount(); }
    void openBlockedReaders() override { openBlockedReadersScreen(); }
    QCoro::Task<> showCoinReward(int coins, QString title, QString message) override
    {
        auto shown = WalletView::instance().present(
            QStringLiteral("reward"), {{"amount", coins}, {"title", title}, {"message", message}});
        co_await shown;
    }
};

// The comment lists hide the authors this device blocked in the community's moderation.
class BlockedAuthorsOfComments final : public CommentBlocklist
{
public:
    explicit BlockedAuthorsOfComments(QObject *parent) : CommentBlocklist(parent)
    {
        connect(&BlockedUsers::instance(), &BlockedUsers::changed, this, &CommentBlocklist::changed);
    }
    bool isBlocked(const QString &userId) const override { return BlockedUsers::instance().isBlocked(userId); }
};

} // namespace

void installCommentBlocklist(QObject *owner)
{
    CommentBlocklist::install(new BlockedAuthorsOfComments(owner));
}

void AppMain::installSettingsNeighbours()
{
    auto neighbours = std::make_unique<AppSettingsNeighbours>();
    // The hub's account row and the share cards name the reader by the profile's nickname.
    neighbours->followProfile();
    AppScope::instance().set<SettingsNeighbours>(std::move(neighbours));
}
