/*
 * Starts syncs and shows account screens in answer to account changes and window returns. attach()
 * subscribes to the account state and the notifier; a change from signed out to signed in starts
 * catchUpSync(), and resumed() starts resumeSync(). Both use the registered setting steps: the
 * catch-up awaits them one by one after the library, the resume starts them side by side.
 * Navigation and notices pass through later(), so they run after the signal that caused them has
 * returned.
 */
#include "features/auth/presentation/account_lifecycle.h"

#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/library_sync.h"
#include "features/auth/presentation/auth_notifier.h"
#include "features/books/seams/book_cloud_kicks.h"
#include "l10n/gen/keys/auth.h"

#include <QPointer>
#include <QTimer>
#include <optional>

AccountLifecycle &AccountLifecycle::instance()
{
    return AppScope::instance().get<AccountLifecycle>();
}

std::unique_ptr<AccountLifecycle> AccountLifecycle::create(AppScope &)
{
    return std::make_unique<AccountLifecycle>();
}

AccountLifecycle::AccountLifecycle()
{
    // attach() calls navigate without checking it, so a replacement must be callable too.
    navigate = [](const QString &location) { AppRouter::instance().go(location); };
}

AccountLifecycle::~AccountLifecycle() = default;

void AccountLifecycle::attach(AuthNotifier &notifier)
{
    // A second pass would connect every signal again and double each sync and notice.
    if (m_attached)
        return;
    m_attached = true;
    m_notifier = &notifier;
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &AccountLifecycle::onStateChanged);
    connect(&notifier, &AuthNotifier::passwordRecovery, this, [this] {
        later([this] { navigate(QStringLiteral("/auth/reset-password")); });
    });
    QPointer<AuthNotifier> source(&notifier);
    connect(&notifier, &AuthNotifier::magicLinkSignInSuccessChanged, this, [this, source] {
        // Clearing the value below raises this signal again; the nested call finds no value and
        // ends here.
        if (!source || !source->magicLinkSignInSuccess())
            return;
        const QString email = *source->magicLinkSignInSuccess();
        // Cleared at once: the notice is shown once per sign-in.
        source->clearMagicLinkSignInSuccess();
        later([this, email] {
            emit signedInNotice(email.isEmpty() ? L10n::authSyncSignedIn() : L10n::authSyncSignedInAs(email));
        });
    });
}

// Hands the action to afterFrame, or to the next turn of the event loop. afterFrame knows nothing
// of this object's life, so the weak pointer turns a late call into nothing.
void AccountLifecycle::later(std::function<void()> action)
{
    QPointer<AccountLifecycle> self(this);
    auto guarded = [self, action = std::move(action)] {
        if (self)
            action();
    };
    if (afterFrame)
        afterFrame(std::move(guarded));
    else
        QTimer::singleShot(0, this, std::move(guarded));
}

void AccountLifecycle::onStateChanged(const AppAuthState &previous, const AppAuthState &next)
{
    // A repeated signed-in state, such as the second one explicitSignIn() publishes, starts
    // nothing, nor does a sign-out.
    if (previous.signedIn() || !next.signedIn())
        return;
    // The restore and the sign-ins pull and push the library themselves; a second pull would only repeat it.
    auto catchingUp = catchUpSync(!(m_notifier && m_notifier->librarySyncFollows()));
    // A QCoro task starts at once and goes on after its handle is dropped.
    Q_UNUSED(catchingUp);
}

QCoro::Task<> AccountLifecycle::runSettingSyncs()
{
    // The list is walked in place across suspensions, so no step may be added meanwhile. A step
    // that throws ends the loop and is logged by catchUpSync().
    for (const Step &step : m_settingSyncs) {
        auto syncing = step();
        co_await syncing;
    }
}

// One try covers the whole chain: a failed pull skips both the push and the settings, and the
// failure is logged instead of reaching the caller.
QCoro::Task<> AccountLifecycle::catchUpSync(bool library)
{
    const QPointer<AccountLifecycle> self(this);
    try {
        if (library) {
            auto pulling = LibrarySyncService::instance().pullFull();
            co_await pulling;
            auto pushing = LibrarySyncService::instance().pushBatch();
            co_await pushing;
        }
        // The setting steps are members, and this object may have gone during the library
        // exchange.
        if (!self)
            co_return;
        auto settings = runSettingSyncs();
        co_await settings;
        logRaw(QStringLiteral("[SyncGate] sync unlocked — device caught up"));
    } catch (...) {
        logRaw(QStringLiteral("[SyncGate] catch-up sync failed: ") + describeException(std::current_exception()));
    }
}

void AccountLifecycle::resumed(bool readerOpen)
{
    auto syncing = resumeSync(readerOpen);
    Q_UNUSED(syncing);
}

QCoro::Task<> AccountLifecycle::resumeLibrary()
{
    // A failure of either half is logged and the other half still runs.
    try {
        auto pulling = LibrarySyncService::instance().pullFull();
        co_await pulling;
    } catch (...) {
        logRaw(QStringLiteral("[LibSync resume] failed: ") + describeException(std::current_exception()));
    }
    try {
        auto pushing = LibrarySyncService::instance().pushBatch();
        co_await pushing;
    } catch (...) {
        logRaw(QStringLiteral("[LibSync resume] failed: ") + describeException(std::current_exception()));
    }
    // Books that came onto the account's shelf meanwhile are fetched, whatever the exchange gave.
    auto downloading = LifecycleBookCloud::instance().kickDownload(true);
    co_await downloading;
}

// Tasks run up to their first suspension when created, so everything is started before anything is
// awaited. Only the library is awaited at the end; the setting and resume steps may still be
// running when this finishes.
QCoro::Task<> AccountLifecycle::resumeSync(bool readerOpen)
{
    // Started one after the other, each on its own: the library exchange, the settings, the other steps.
    const bool signedIn = AccountStateSource::instance().current().signedIn();
    std::optional<QCoro::Task<>> library;
    if (signedIn && !readerOpen)
        library.emplace(resumeLibrary());
    if (signedIn) {
        for (const Step &step : m_settingSyncs) {
            auto syncing = step();
            Q_UNUSED(syncing);
        }
    }
    for (const Step &step : m_resumeSteps) {
        auto running = step();
        Q_UNUSED(running);
    }
    if (library)
        co_await std::move(*library);
}
