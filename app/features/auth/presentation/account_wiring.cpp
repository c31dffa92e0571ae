#include "features/auth/presentation/account_wiring.h"

#include "core/deep_links/deep_link_service.h"
#include "core/network/dio_client.h"
#include "core/network/supabase_service.h"
#include "core/state/app_scope.h"
#include "features/auth/data/session_manager.h"
#include "features/auth/presentation/auth_notifier.h"

void installAccounts()
{
    AppScope &scope = AppScope::instance();
    scope.set<ApiSessionBridge>(std::make_unique<AccountSessionBridge>());
    const AuthService::HostedAccess hosted = []() -> SupabaseAuth * {
        return SupabaseService::isAvailable() ? &SupabaseService::client().auth() : nullptr;
    };
    auto notifier = std::make_unique<AuthNotifier>(hosted, []() -> HttpClient & { return DioClient::instance().dio(); },
                                                   AccountFollowUps::defaults());
    AuthNotifier *installed = notifier.get();
    scope.set<AuthActions>(std::move(notifier));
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
