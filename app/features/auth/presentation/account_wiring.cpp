#include "features/auth/presentation/account_wiring.h"

#include "core/database/database_service.h"
#include "core/deep_links/deep_link_service.h"
#include "core/network/dio_client.h"
#include "core/network/supabase_service.h"
#include "core/state/app_scope.h"
#include "features/auth/data/cross_device_sync.h"
#include "features/auth/data/server_library_sync.h"
#include "features/auth/data/account_progress_sync.h"
#include "features/auth/data/server_setting_sync.h"
#include "features/auth/data/session_manager.h"
#include "features/auth/presentation/account_lifecycle.h"
#include "features/auth/presentation/customization_push_scheduler.h"
#include "features/auth/presentation/auth_notifier.h"

void installAccounts()
{
    AppScope &scope = AppScope::instance();
    scope.set<ApiSessionBridge>(std::make_unique<AccountSessionBridge>());
    // The exchanges with the sync service, all on the shared client and the open database.
    const auto api = []() -> HttpClient & { return DioClient::instance().dio(); };
    const auto database = []() -> AppDatabase & { return DatabaseService::instance().db(); };
    scope.set<LibrarySyncService>(std::make_unique<ServerLibrarySync>(api, database));
    scope.set<SettingSyncService>(std::make_unique<ServerSettingSync>(api));
    scope.set<ProgressSyncService>(std::make_unique<AccountProgressSync>(api, database));
    scope.set<CustomizationPushScheduler>(
        std::make_unique<CustomizationPushScheduler>(database(), []() -> LibrarySyncService & { return LibrarySyncService::instance(); }));
    const AuthService::HostedAccess hosted = []() -> SupabaseAuth * {
        return SupabaseService::isAvailable() ? &SupabaseService::client().auth() : nullptr;
    };
    auto notifier = std::make_unique<AuthNotifier>(hosted, api, AccountFollowUps::defaults());
    AuthNotifier *installed = notifier.get();
    scope.set<AuthActions>(std::move(notifier));
    scope.set<CrossDeviceSync>(std::make_unique<CrossDeviceSync>(api, database));
    AccountLifecycle &lifecycle = AccountLifecycle::instance();
    // The merge of the account's other devices on each return, at most every 15 minutes.
    lifecycle.addResumeStep([]() -> QCoro::Task<> {
        auto merging = CrossDeviceSync::instance().runIfStale();
        co_await merging;
    });
    lifecycle.attach(*installed);
    // A returning link becomes the hosted session; the notifier hears of it as an external sign-in (or, for a
    // recovery link, as the recovery that opens the reset screen).
    DeepLinkService::instance().setSessionFromLink([hosted](QString link) -> QCoro::Task<QString> {
        SupabaseAuth *auth = hosted();
        if (!auth)
            throw AuthLinkError(QStringLiteral("account services are unavailable"));
        SupabaseSession session;
        try {
            auto exchanging = auth->sessionFromLink(QUrl(link));
            session = co_await exchanging;
        } catch (const SupabaseAuthError &error) {
            throw AuthLinkError(error.message(), error.code());
        }
        co_return session.userId;
    });
    auto restoring = installed->build();
    Q_UNUSED(restoring);
}
