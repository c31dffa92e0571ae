#include "app/startup/app_main.h"

#include "app/launch_prompts.h"
#include "app/lifecycle_conductor.h"
#include "core/ads/ads_frequency_guard.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/achievements/live/achievement_engine.h"
#include "features/achievements/presentation/achievement_celebrations.h"
#include "features/cultivation/live/live_cultivation_tracker.h"
#include "features/cultivation/views/progress_model.h"
#include "features/cultivation/views/progress_views_wiring.h"
#include "features/stats/wiring/stats_wiring.h"
#include "features/wallet/presentation/check_in/daily_check_in.h"
#include "features/wallet/presentation/providers/wallet_notifier.h"
#include "features/wallet/presentation/wallet_wiring.h"

#include <QGuiApplication>
#include <QUrl>

void AppMain::installProgression()
{
    // Reading and listening time, finished chapters and the devices' rows reach the statistics.
    installStats();
    // Finished chapters are credited as experience while the reader is in front or speech plays.
    installCultivation();
    // Coins: the wallet and its service, ad-free time, the check-in, downloads' prices and the rank rewards.
    installWallet();
    LifecycleConductor::instance().onResume(walletResumed);
    // The daily check-in is the first launch slot; the celebrations come after it.
    LaunchPrompts::instance().addLaunchSlot(walletLaunchSlot);
    // Achievements follow the credits, speech, the devices' merges and the collections; a first quiet evaluation
    // records what earlier reading earned.
    installAchievements();
    installAchievementCelebrations();
    wireAchievementCelebrations();
    // Rank pages, the progress page and the gain line.
    installProgressViews();
    // The progress page shows the achievements' entry card, which opens their collection.
    ProgressModel::instance().setAchievementsCard(
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Achievements/AchievementsEntryCard.qml")));
    // A claimed rank reward celebrates with the wallet's coin popup.
    ProgressModel::instance().setCoinRewardPopup(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Wallet/CoinRewardPopup.qml")));
    // Coins paid for the day's reading time show on the gain line's second row while the window is in front.
    connect(&WalletNotifier::instance(), &WalletNotifier::readingCoinsPaid, this, [](qint64 coins) {
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            ProgressModel::instance().showCoins(coins);
    });
}

void AppMain::wireAchievementCelebrations()
{
    // After the launch prompts and the daily check-in's slot, whichever was added first.
    LaunchPrompts::instance().addLaunchSlot([]() -> QCoro::Task<> {
        auto opening = AchievementCelebrations::instance().openLaunchSlot();
        co_await std::move(opening);
    }, LaunchPrompts::kAfterCheckInPlace);
    // On resume both passes come 1.5 s later: a check-in still showing its dialog is waited for.
    AchievementCelebrations::instance().waitForCheckIn = [] { return DailyCheckIn::instance().waitIdle(); };
    LifecycleConductor::instance().onResume([this] {
        AchievementEngine::instance().request(false);
        if (FullscreenAdGate::instance().isActiveOrRecentlyDismissed())
            return;
        auto later = [](QPointer<AppMain> self) -> QCoro::Task<> {
            auto wait = AppScope::instance().clock().delay(std::chrono::milliseconds(1500), self.data());
            co_await wait;
            if (!self || !self->m_rootView || self->m_shuttingDown)
                co_return;
            auto pass = AchievementCelebrations::instance().maybeRun();
            co_await std::move(pass);
        }(QPointer<AppMain>(this));
        Q_UNUSED(later);
    });
}
