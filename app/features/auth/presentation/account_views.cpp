/*
 * Holds the logic behind the reset-password screen and the post-sign-in banner, and registers both
 * for QML together with the account lifecycle. The password model validates on submit, hands a
 * valid password to the account notifier and reports the outcome by signal. The banner follows the
 * post-sign-in sync: a new sync places it, its end starts a timer, and requestLeave() asks the
 * view to play its exit. The view must then call left(), which dismisses the sync and makes room
 * for the next placement.
 */
#include "features/auth/presentation/account_views.h"
#include "features/auth/presentation/account_lifecycle.h"

#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/state/qml_singleton.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/domain/post_sign_in_sync.h"
#include "features/auth/presentation/auth_notifier.h"
#include "l10n/gen/keys/auth.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"

#include <QQmlEngine>

#include <chrono>

namespace {
// Counts UTF-16 units: "abcde" is too short, "abcdef" passes.
bool tooShort(const QString &text) { return text.size() < 6; }
// Compared exactly: a blank typed by mistake is a different password.
bool mismatch(const QString &newPassword, const QString &confirmation) { return confirmation != newPassword; }
} // namespace

ResetPasswordModel::ResetPasswordModel(QObject *parent) : QObject(parent)
{
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &ResetPasswordModel::changed);
}

QString ResetPasswordModel::validateNewPassword(const QString &text)
{
    return tooShort(text) ? L10n::settingsAccountPasswordTooShort() : QString();
}

QString ResetPasswordModel::validateConfirmation(const QString &newPassword, const QString &confirmation)
{
    return mismatch(newPassword, confirmation) ? L10n::authPasswordsDontMatch() : QString();
}

QString ResetPasswordModel::newPasswordError() const
{
    return m_tooShort ? L10n::settingsAccountPasswordTooShort() : QString();
}

QString ResetPasswordModel::confirmError() const
{
    return m_mismatch ? L10n::authPasswordsDontMatch() : QString();
}

void ResetPasswordModel::toggleObscured()
{
    if (m_busy)
        return;
    m_obscured = !m_obscured;
    emit changed();
}

void ResetPasswordModel::close()
{
    if (!m_busy)
        AppRouter::instance().go(QStringLiteral("/"));
}

// Returns whether an update was started, not whether the password changed; that comes later
// through succeeded or failed. Both checks run each time so that both fields can show an error:
// "abc" with "abd" sets both flags, "abcdef" typed twice clears them and is sent.
bool ResetPasswordModel::submit(const QString &newPassword, const QString &confirmation)
{
    if (m_busy)
        return false;
    m_tooShort = tooShort(newPassword);
    m_mismatch = mismatch(newPassword, confirmation);
    const bool valid = !m_tooShort && !m_mismatch;
    // Set before the update starts, so a second submit, a toggle or a close meets the busy guard.
    m_busy = valid;
    emit changed();
    if (valid)
        update(newPassword);
    return valid;
}

QCoro::Task<> ResetPasswordModel::update(QString newPassword)
{
    // submit() does not wait for this task, so the model can be destroyed while the service is
    // answering.
    const OwnerGuard self(this);
    QString failure;
    try {
        AuthNotifier *notifier = authProvider();
        // Thrown into the catch below, so that a missing notifier is reported like a refused
        // update.
        if (!notifier)
            throw AuthFailure(AuthFailureCode::serviceUnavailable, QStringLiteral("no account service"));
        auto updating = notifier->updatePassword(newPassword);
        // updatePassword() took its own copy, so this one need not be held during the wait.
        newPassword.clear();
        co_await updating;
    } catch (...) {
        failure = authOrGenericErrorMessage(AuthNotifier::toAuthError(std::current_exception()));
    }
    // Closed meanwhile: nothing more to show.
    if (!self)
        co_return;
    // Released before the outcome is signalled, so a view that reacts at once can submit or close
    // again.
    m_busy = false;
    emit changed();
    // An empty text is what marks success here, so each failure has to come with words.
    if (failure.isEmpty()) {
        emit succeeded(L10n::authPasswordUpdated());
        AppRouter::instance().go(QStringLiteral("/"));
    } else
        emit failed(failure);
}

// ---------------------------------------------------------------------------------------------------------------

PostSignInBanner &PostSignInBanner::instance()
{
    return AppScope::instance().get<PostSignInBanner>();
}

std::unique_ptr<PostSignInBanner> PostSignInBanner::create(AppScope &)
{
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<PostSignInBanner>(new PostSignInBanner());
}

void registerAccountViewsQml()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qmlRegisterType<ResetPasswordModel>("Velmora.Auth", 1, 0, "ResetPasswordModel");
    qmlRegisterSingletonType<PostSignInBanner>("Velmora.Auth", 1, 0, "PostSignInBanner",
                                               [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                   return qmlSingleton(PostSignInBanner::instance());
                                               });
    qmlRegisterSingletonType<AccountLifecycle>("Velmora.Auth", 1, 0, "AccountLifecycle",
                                               [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                   return qmlSingleton(AccountLifecycle::instance());
                                               });
}

PostSignInBanner::PostSignInBanner()
{
    connect(&PostSignInSync::instance(), &PostSignInSync::stateChanged, this, &PostSignInBanner::onSyncChanged);
    // The card's lines are made when read: a language chosen while it shows re-reads them.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &PostSignInBanner::stateChanged);
}

PostSignInBanner::~PostSignInBanner() = default;

namespace {
const std::optional<PostSignInSyncState> &syncState()
{
    return PostSignInSync::instance().state();
}

QString stepLabel(PostSignInStep step)
{
    switch (step) {
    case PostSignInStep::library: return L10n::authSyncStepLibrary();
    case PostSignInStep::upload: return L10n::authSyncStepUpload();
    case PostSignInStep::wallet: return L10n::authSyncStepWallet();
    }
    return {};
}
} // namespace

// Finds transitions by comparing the state with the flags kept from the last call. A typical run:
// the state appears and the banner is placed, the state becomes finished and the timer starts, and
// 2600 ms later requestLeave() runs.
void PostSignInBanner::onSyncChanged()
{
    const std::optional<PostSignInSyncState> &state = syncState();
    const bool nowFinished = state && state->finished;
    // True only on the call where the state goes from none to some, so m_syncPresent is brought up
    // to date after this and before any signal.
    const bool appeared = state && !m_syncPresent;
    m_syncPresent = state.has_value();
    if (!m_placed && appeared) {
        // A sync appeared: one banner is placed for it. A banner that left is not placed again for the same sync.
        m_placed = true;
        m_wasFinished = false;
        emit placedChanged();
    }
    emit stateChanged();
    if (!m_placed)
        return;
    // The sync was dismissed elsewhere while its banner was still placed, so the banner leaves
    // without waiting for the timer.
    if (!state) {
        requestLeave();
        return;
    }
    // Later changes of a finished sync do not restart the timer. A sync that is finished when it
    // first appears still gets one, because placing the banner resets m_wasFinished.
    if (nowFinished && !m_wasFinished) {
        const quint64 generation = ++m_timer;
        leaveLater(generation);
    }
    m_wasFinished = nowFinished;
}

QCoro::Task<> PostSignInBanner::leaveLater(quint64 generation)
{
    const OwnerGuard self(this);
    auto waiting = AppScope::instance().clock().delay(std::chrono::milliseconds(kAutoLeaveMs), this);
    co_await waiting;
    // A timer started as number 1 finds 2 here when a tap has already called requestLeave(), and
    // does nothing.
    if (!self || self->m_timer != generation)
        co_return;
    self->requestLeave();
}

void PostSignInBanner::requestLeave()
{
    if (!m_placed || m_leaving)
        return;
    m_leaving = true;
    ++m_timer; // a pending timer no longer leaves
    emit leaveRequested();
}

void PostSignInBanner::left()
{
    if (!m_placed)
        return;
    // Dismissed while the banner still counts as placed and leaving: if the sync reports its
    // change at once, onSyncChanged() neither places a banner nor asks for another exit.
    PostSignInSync::instance().dismiss();
    m_placed = false;
    m_leaving = false;
    m_wasFinished = false;
    emit placedChanged();
}

bool PostSignInBanner::present() const
{
    return syncState().has_value();
}

bool PostSignInBanner::finished() const
{
    return syncState() && syncState()->finished;
}

QString PostSignInBanner::accountLine() const
{
    const QString email = syncState() ? syncState()->email : QString();
    return email.isEmpty() ? L10n::authSyncSignedIn() : L10n::authSyncSignedInAs(email);
}

QString PostSignInBanner::statusLine() const
{
    if (!finished())
        return L10n::authSyncInProgress();
    // finished() was true, so there is a state to read.
    return syncState()->anyFailed() ? L10n::authSyncDonePartly() : L10n::authSyncDone();
}

QString PostSignInBanner::counter() const
{
    if (!syncState())
        return {};
    // With one of three steps ended this reads "1/3".
    return QString::number(syncState()->endedCount()) + QLatin1Char('/') + QString::number(syncState()->steps.size());
}

double PostSignInBanner::progress() const
{
    return syncState() ? syncState()->progress() : 0.0;
}

QVariantList PostSignInBanner::steps() const
{
    QVariantList out;
    if (!syncState())
        return out;
    for (const auto &[step, status] : syncState()->steps) {
        // Keeps what follows the first dot of the status text, so a text ending in ".done" gives
        // "done"; a text without a dot would give an empty name.
        const QString name = toString(status).section(QLatin1Char('.'), 1);
        out.append(QVariantMap{{QStringLiteral("label"), stepLabel(step)},
                               {QStringLiteral("status"), name},
                               {QStringLiteral("later"),
                                status == PostSignInStepStatus::failed ? L10n::authSyncStepLater() : QString()}});
    }
    return out;
}
