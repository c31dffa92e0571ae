/*
 * Runs the account page: signing in and out, registering, deleting the account, confirming an
 * e-mailed code and editing the profile. User actions start coroutines that send a request to
 * AuthActions or CommunityProfileSource, wait for it and turn the outcome into fields and signals
 * for QML. Account and profile data arrive the other way, through the changed signals of the
 * shared sources. Field checks and measures are delegated to AccountRules, and most texts come
 * from L10n.
 */
#include "features/settings/account/account_models.h"

#include "core/config/secure_store.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/auth/domain/auth_actions.h"
#include "features/settings/account/account_rules.h"
#include "l10n/gen/keys/name.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/gen/keys/wardrobe.h"
#include "l10n/localizations.h"

#include "shared/navigation/navigation_requests.h"
#include <QUrl>
#include <chrono>

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------------------------
// Account screen

AccountScreenModel::AccountScreenModel(QObject *parent) : QObject(parent)
{
    // Two sources are followed because refreshState combines them: the account state itself, and
    // whether loading it failed.
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, [this] { refreshState(); });
    connect(&AuthActions::instance(), &AuthActions::changed, this, [this] { refreshState(); });
    // The notice and errors are made when read; a language chosen while the page stays in the stack only says so.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this,
            &AccountScreenModel::stateChanged);
    // The signals tell nothing of what happened before they were connected, so the present state
    // is read once here.
    refreshState();
}

// Picks what the page shows from the account state and the load result. If no branch applies, as
// during a reload or after a lasting error, m_last and m_unreachable keep their values, so a known
// account stays on display while a new answer is awaited.
void AccountScreenModel::refreshState()
{
    const AppAuthState current = AccountStateSource::instance().current();
    const AuthActions &actions = AuthActions::instance();
    if (current.loaded) {
        m_last = current;
        m_unreachable = false;
    } else if (!actions.serviceInstalled()) {
        // No account service: the device goes on as a guest.
        AppAuthState guest;
        guest.loaded = true;
        m_last = guest;
        m_unreachable = false;
    } else if (actions.loadError() && actions.loadErrorTransient()) {
        // The last state has to go, because notice gives its text only when there is none. The
        // flag then outlasts a retry, until one of the branches above clears it.
        m_last.reset();
        m_unreachable = true;
    }
    // Emitted even if m_last is unchanged, because body and errorText also read the load error
    // straight from AuthActions.
    emit stateChanged();
}

std::optional<AppAuthState> AccountScreenModel::shownState() const
{
    return m_last;
}

QString AccountScreenModel::body() const
{
    const AuthActions &actions = AuthActions::instance();
    // A load error counts only where an account service is installed; without one the device is a
    // guest and has nothing to fail.
    const bool failed = actions.serviceInstalled() && actions.loadError().has_value();
    switch (AccountRules::body(shownState(), failed, m_unreachable)) {
    case AccountRules::Body::spinner: return QStringLiteral("spinner");
    case AccountRules::Body::error: return QStringLiteral("error");
    case AccountRules::Body::guest:
    // Both guest cases draw the same view; notice supplies the text that tells them apart.
    case AccountRules::Body::guestUnreachable: return QStringLiteral("guest");
    case AccountRules::Body::member: return QStringLiteral("member");
    }
    // The switch has no default, so a compiler can warn when an enumerator is added without a
    // case. This line serves values outside the enum.
    return QStringLiteral("spinner");
}

QString AccountScreenModel::notice() const
{
    if (!shownState() && m_unreachable)
        return L10n::settingsAccountServerUnreachable();
    return {};
}

QString AccountScreenModel::errorText() const
{
    const auto error = AuthActions::instance().loadError();
    return error ? authOrGenericErrorMessage(*error) : QString();
}

bool AccountScreenModel::secretsKeptUntilQuit()
{
    return AppScope::instance().secureStore().keepsOnlyUntilQuit();
}

QString AccountScreenModel::accountEmail() const
{
    return m_last ? m_last->email : QString();
}

// For display only: accountEmail returns the plain address, or an empty text when no state is
// known, and the rule puts a placeholder in where one is needed.
QString AccountScreenModel::memberEmail() const
{
    return AccountRules::memberEmailOrPlaceholder(accountEmail());
}

void AccountScreenModel::setRegisterMode(bool on)
{
    m_register = on;
    emit formChanged();
}

void AccountScreenModel::setObscure(bool on)
{
    m_obscure = on;
    emit formChanged();
}

void AccountScreenModel::setTypedEmail(const QString &text)
{
    // A field bound both ways writes its own text back; stopping on equal text ends that loop.
    if (text == m_typedEmail)
        return;
    m_typedEmail = text;
    emit typedChanged();
}

void AccountScreenModel::setTypedPassword(const QString &text)
{
    if (text == m_typedPassword)
        return;
    m_typedPassword = text;
    emit typedChanged();
}

QString AccountScreenModel::progressText() const
{
    return AccountRules::progressText(m_done, m_total);
}

QString AccountScreenModel::emailError(const QString &text)
{
    return AccountRules::emailFieldError(text);
}

QString AccountScreenModel::passwordError(const QString &text)
{
    return AccountRules::passwordFieldError(text);
}

bool AccountScreenModel::deleteMatches(const QString &typed, const QString &email)
{
    return AccountRules::deleteMatches(typed, email);
}

QString AccountScreenModel::deleteExpected(const QString &email)
{
    return AccountRules::deleteExpected(email);
}

QString AccountScreenModel::deleteDisplayEmail(const QString &email)
{
    return AccountRules::deleteDisplayEmail(email);
}

bool AccountScreenModel::emailShapeValid(const QString &text)
{
    return AccountRules::emailShapeValid(text);
}

HeroAvatarStanding::HeroAvatarStanding(QObject *parent) : QObject(parent)
{
    connect(&SettingsNeighbours::instance(), &SettingsNeighbours::changed, this, &HeroAvatarStanding::refresh);
    m_standing = SettingsNeighbours::instance().avatarStanding();
}

void HeroAvatarStanding::refresh()
{
    // An empty and a filled optional compare as different, so gaining or losing the standing is
    // reported just like a changed one, and an unchanged standing causes no redraw.
    const std::optional<NeighbourStanding> now = SettingsNeighbours::instance().avatarStanding();
    if (now == m_standing)
        return;
    m_standing = now;
    emit changed();
}

int AccountLook::entranceMs()
{
    return AccountRules::kEntranceMs;
}

QVariantMap AccountLook::heroMetrics(double size)
{
    const AccountRules::HeroMetrics m = AccountRules::heroMetrics(size);
    // QML reads these values by key, so a key renamed only here becomes undefined there without
    // any compile error.
    return {{"halo", m.halo},         {"emojiSize", m.emojiSize}, {"badge", m.badge},
            {"editIcon", m.editIcon}, {"ring", m.ring},           {"badgeInset", m.badgeInset}};
}

int AccountLook::entranceDelay(int index)
{
    return AccountRules::entranceDelayMs(index);
}

double AccountLook::shakeOffset(double t)
{
    return AccountRules::shakeOffset(t);
}

// While the dialog is up a second call is ignored and the first titles stay. Calls are not
// counted: the first hideLoading closes the dialog, whichever flow opened it.
void AccountScreenModel::showLoading(const QString &title, const QString &subtitle)
{
    if (m_loadingShown)
        return;
    // The counts outlive hideLoading, so without this reset an earlier registration's progress
    // would show under the new title.
    m_done = 0;
    m_total = 0;
    m_loadingShown = true;
    m_loadingTitle = title;
    m_loadingSubtitle = subtitle;
    emit loadingChanged();
}

void AccountScreenModel::hideLoading()
{
    if (!m_loadingShown)
        return;
    m_loadingShown = false;
    emit loadingChanged();
}

void AccountScreenModel::reportProgress(int done, int total)
{
    m_done = done;
    m_total = total;
    emit loadingChanged();
}

void AccountScreenModel::retry()
{
    // Nothing is returned here; the outcome comes back through the changed signals and
    // refreshState.
    AuthActions::instance().reload();
}

void AccountScreenModel::openLink(const QString &page)
{
    // Any value other than "privacy" opens the terms.
    const QString address = page == QLatin1String("privacy") ? QStringLiteral("https://velmora.app/privacy.html")
                                                             : QStringLiteral("https://velmora.app/terms.html");
    openOutside(QUrl(address));
}

bool AccountScreenModel::submit(const QString &email, const QString &password)
{
    if (!emailError(email).isEmpty() || !passwordError(password).isEmpty())
        return false;
    // The result speaks of the form, not of the sending: a second tap during a running request
    // gets true, although nothing more is sent.
    if (m_busy)
        return true;
    // A QCoro task runs at once up to its first wait, so m_busy is already set when this call
    // returns. The returned task can be dropped; the coroutine carries on to its end.
    runSubmit(email.trimmed(), password, m_register);
    return true;
}

// The texts are taken by value because the coroutine outlives the caller's arguments. The mode is
// passed in as well, so switching the form between sign-in and registration during the wait does
// not change how the answer is handled.
QCoro::Task<> AccountScreenModel::runSubmit(QString email, QString password, bool registering)
{
    const OwnerGuard owner(this);
    m_busy = true;
    emit formChanged();
    if (registering)
        showLoading(L10n::settingsAccountCreatingTitle(), L10n::settingsAccountCreatingSubtitle());
    else
        showLoading(L10n::settingsAccountSigningInTitle(), L10n::settingsAccountSigningInSubtitle());
    std::optional<AuthError> error;
    int coins = 0;
    if (registering) {
        // The progress reaches the dialog only while the screen is there.
        auto progress = [guard = QPointer<AccountScreenModel>(this)](int done, int total) {
            if (guard)
                guard->reportProgress(done, total);
        };
        auto request = AuthActions::instance().registerAccount(email, password, progress);
        // Starting the request and waiting for it are separate steps so that this copy can be
        // emptied in between, instead of staying in the coroutine's frame until the answer comes.
        password.clear();
        const AuthActions::RegisterOutcome outcome = co_await request;
        error = outcome.error;
        coins = outcome.coins;
    } else {
        auto request = AuthActions::instance().signIn(email, password);
        password.clear();
        error = co_await request;
    }
    // Everything below touches members or emits, so a screen destroyed during the wait ends the
    // flow here.
    if (!owner)
        co_return;
    // The dialog and the busy flag are cleared before the outcome is told. An error is then not
    // announced under the loading dialog, and the form is usable again while the coin popup is
    // awaited.
    hideLoading();
    m_busy = false;
    emit formChanged();
    if (error) {
        emit errorShown(authOrGenericErrorMessage(*error));
        co_return;
    }
    // The welcome coins are celebrated by the wallet's own popup, the one every other grant shows.
    if (coins > 0) {
        // A sign-in leaves coins at 0, so only a registration gets here. No member is touched
        // after this wait, which is why no further owner test follows.
        auto shown = SettingsNeighbours::instance().showCoinReward(coins, L10n::settingsAccountWelcomeTitle(),
                                                                   L10n::settingsAccountWelcomeMessage(coins));
        co_await shown;
    }
}

void AccountScreenModel::sendSignInEmail(const QString &email)
{
    if (email.trimmed().isEmpty())
        return;
    runEmailRequest(email.trimmed(), false);
}

void AccountScreenModel::sendPasswordReset(const QString &email)
{
    if (email.trimmed().isEmpty())
        return;
    runEmailRequest(email.trimmed(), true);
}

// One path for both mails, which differ in the title, the request and the signal sent on success.
// m_busy is left alone, as it belongs to the form's submit.
QCoro::Task<> AccountScreenModel::runEmailRequest(QString email, bool reset)
{
    const OwnerGuard owner(this);
    showLoading(reset ? L10n::settingsAccountSendingResetTitle() : L10n::settingsAccountSendingMagicLinkTitle(),
                L10n::settingsAccountCheckInboxSubtitle());
    auto request = reset ? AuthActions::instance().sendPasswordReset(email) : AuthActions::instance().sendMagicLink(email);
    const std::optional<AuthError> error = co_await request;
    if (!owner)
        co_return;
    hideLoading();
    if (error)
        emit errorShown(authOrGenericErrorMessage(*error));
    else if (reset)
        emit infoShown(L10n::settingsAccountResetLinkSent(email));
    else
        emit codeSheetRequested(email);
}

void AccountScreenModel::signOut()
{
    runSignOut();
}

// Only the dialog is handled here. The page itself changes through refreshState, once the account
// source reports the new state.
QCoro::Task<> AccountScreenModel::runSignOut()
{
    const OwnerGuard owner(this);
    showLoading(L10n::settingsAccountSigningOutTitle(), L10n::settingsAccountSigningOutSubtitle());
    auto request = AuthActions::instance().signOut();
    // A failed sign-out shows no message: the screen keeps showing the member.
    co_await request;
    if (!owner)
        co_return;
    hideLoading();
}

void AccountScreenModel::deleteAccount()
{
    // runDelete sets the flag before its first wait, so a second confirmation finds it set and
    // sends no second request.
    if (m_deleting)
        return;
    runDelete();
}

QCoro::Task<> AccountScreenModel::runDelete()
{
    const OwnerGuard owner(this);
    m_deleting = true;
    emit deletingChanged();
    showLoading(L10n::settingsAccountErasingTitle(), L10n::settingsAccountErasingSubtitle());
    auto request = AuthActions::instance().deleteAccount();
    const std::optional<AuthError> error = co_await request;
    if (!owner)
        co_return;
    m_deleting = false;
    emit deletingChanged();
    hideLoading();
    if (error) {
        // A known code gets its localized text; without one the error's own text is used. Either
        // is set into the deletion message, unlike the other flows, which show the authentication
        // or generic message by itself.
        const QString reason = error->code ? authErrorMessage(*error->code) : error->text;
        emit errorShown(L10n::settingsAccountDeleteFailed(reason));
    } else {
        emit snackShown(L10n::settingsAccountDeleted());
    }
}

// ---------------------------------------------------------------------------------------------------------------
// E-mail code sheet

EmailCodeSheetModel::EmailCodeSheetModel(QObject *parent) : QObject(parent)
{
    // While a code is being verified the change is left to runVerify, which emits finished itself;
    // handling it here too would report the same sign-in twice.
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this,
            [this](const AppAuthState &previous, const AppAuthState &next) {
                // A sign-in by the link in the same e-mail closes the sheet too.
                if (m_closed || m_verifying || !next.loaded || next.isGuest)
                    return;
                // A mere refresh of the member already signed in does not close the sheet. Going
                // from guest to user A closes it, from A to A does not, and from A to B does.
                if (previous.loaded && !previous.isGuest && previous.userId == next.userId)
                    return;
                // Set before the signal, so that a further account change raised by a receiver
                // cannot emit finished again.
                m_closed = true;
                emit finished(true);
            });
}

void EmailCodeSheetModel::setEmail(const QString &email)
{
    m_email = email;
    emit changed();
}

bool EmailCodeSheetModel::codeValid() const
{
    return AccountRules::codeValid(m_code);
}

bool EmailCodeSheetModel::canVerify() const
{
    // A running resend blocks verification too, because its success empties the code field.
    return codeValid() && !m_verifying && !m_resending;
}

bool EmailCodeSheetModel::canResend() const
{
    return m_secondsLeft <= 0 && !m_verifying && !m_resending;
}

QString EmailCodeSheetModel::resendLabel() const
{
    return AccountRules::resendLabel(m_secondsLeft);
}

QString EmailCodeSheetModel::setCode(const QString &typed)
{
    m_code = AccountRules::codeDigits(typed);
    m_error.clear();
    emit changed();
    // Handing back the kept text lets the caller replace what was typed within the same call.
    return m_code;
}

void EmailCodeSheetModel::start()
{
    startCooldown();
}

// Sets the full waiting time and starts a new countdown loop. Loops are not cancelled from
// outside; each one carries the number it was started with and stops by itself once m_generation
// has moved on.
void EmailCodeSheetModel::startCooldown()
{
    // A new cooldown replaces a running one.
    const quint64 generation = ++m_generation;
    m_secondsLeft = AccountRules::kResendCooldownSeconds;
    emit changed();
    countDown(generation);
}

QCoro::Task<> EmailCodeSheetModel::countDown(quint64 generation)
{
    const OwnerGuard owner(this);
    while (true) {
        auto tick = AppScope::instance().clock().delay(1000ms, this);
        co_await tick;
        // After a restart raises the number from 1 to 2, the loop holding 1 ends at its next tick
        // without counting. Otherwise two loops would take two seconds off for every second
        // passed.
        if (!owner || generation != m_generation)
            co_return;
        m_secondsLeft -= 1;
        // Each tick must be announced, because canResend and resendLabel are computed from the
        // seconds left.
        emit changed();
        if (m_secondsLeft <= 0)
            co_return;
    }
}

void EmailCodeSheetModel::verify()
{
    if (!AccountRules::codeValid(m_code) || m_verifying)
        return;
    runVerify();
}

QCoro::Task<> EmailCodeSheetModel::runVerify()
{
    const OwnerGuard owner(this);
    m_verifying = true;
    m_error.clear();
    m_info.clear();
    emit changed();
    auto request = AuthActions::instance().signInWithEmailCode(m_code.trimmed(), m_email);
    const std::optional<AuthError> error = co_await request;
    // A sheet that was already closed through the link gets neither a second finished nor an error
    // text.
    if (!owner || m_closed)
        co_return;
    if (!error) {
        // m_verifying stays true on success, so canVerify and canResend remain false while the
        // sheet goes away.
        m_closed = true;
        emit finished(true);
        co_return;
    }
    m_verifying = false;
    m_error = authOrGenericErrorMessage(*error);
    emit changed();
}

void EmailCodeSheetModel::resend()
{
    if (m_secondsLeft >= 1 || m_resending)
        return;
    runResend();
}

QCoro::Task<> EmailCodeSheetModel::runResend()
{
    const OwnerGuard owner(this);
    m_resending = true;
    m_error.clear();
    m_info.clear();
    emit changed();
    auto request = AuthActions::instance().sendMagicLink(m_email);
    const std::optional<AuthError> error = co_await request;
    if (!owner)
        co_return;
    if (!error) {
        // The code typed so far goes together with the request it belonged to, and the field
        // starts empty for the new mail.
        m_code.clear();
        // The cooldown starts only on success; after a failure the seconds left stay at zero and
        // the user can try again at once.
        startCooldown();
        m_info = L10n::settingsAccountEmailCodeResent();
    } else {
        m_error = authOrGenericErrorMessage(*error);
    }
    m_resending = false;
    emit changed();
}

// ---------------------------------------------------------------------------------------------------------------
// Profile edits

ProfileEditModel::ProfileEditModel(QObject *parent) : QObject(parent)
{
    // The fields are filled before changed goes out, so whoever reads them on that signal sees the
    // loaded profile and not the empty start values.
    connect(&CommunityProfileSource::instance(), &CommunityProfileSource::changed, this, [this] {
        sync();
        emit changed();
    });
    // The member-since line follows the account while the profile has not loaded.
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &ProfileEditModel::changed);
    // The profile may have loaded before this view was created, in which case no signal would come
    // to fill the fields.
    sync();
}

void ProfileEditModel::setMember(bool on)
{
    m_member = on;
    emit changed();
}

QString ProfileEditModel::status() const
{
    switch (CommunityProfileSource::instance().status()) {
    case CommunityProfileSource::Status::loading: return QStringLiteral("loading");
    case CommunityProfileSource::Status::loaded: return QStringLiteral("loaded");
    case CommunityProfileSource::Status::failed: break;
    }
    return QStringLiteral("failed");
}

// Copies the loaded profile into the edit fields and into the saved values they are compared with.
// Calls made before loading has finished return without setting m_synced, so a later one can still
// do the filling.
void ProfileEditModel::sync()
{
    const CommunityProfileSource &source = CommunityProfileSource::instance();
    if (m_synced || source.status() != CommunityProfileSource::Status::loaded)
        return;
    // Once per view: a profile changed later does not refill what the user edits.
    m_synced = true;
    const CommunityProfile profile = source.profile();
    m_nickname = profile.nickname;
    m_savedNickname = profile.nickname;
    m_chosenEmoji = profile.avatarEmoji.isEmpty() ? AccountRules::defaultAvatarEmoji() : profile.avatarEmoji;
    // The saved value takes the default emoji as well. Were it left empty, a profile without an
    // avatar would differ from its own saved state before the user touched it.
    m_savedEmoji = m_chosenEmoji;
}

bool ProfileEditModel::dirty() const
{
    // Before the first fill the saved values are still empty, so the comparison would mean nothing
    // and the answer is false.
    return m_synced && AccountRules::profileDirty(m_nickname, m_savedNickname, m_chosenEmoji, m_savedEmoji);
}

// Built from the text being edited, so the name shown follows the typing before anything is saved.
// Text of spaces alone gives the anonymous name.
QString ProfileEditModel::displayName() const
{
    const QString name = m_nickname.trimmed();
    return name.isEmpty() ? L10n::settingsAccountAnonymous() : name;
}

QString ProfileEditModel::memberSince() const
{
    // The profile's date once it has loaded; until then the account's own creation time.
    const CommunityProfileSource &source = CommunityProfileSource::instance();
    const QDateTime since = source.status() == CommunityProfileSource::Status::loaded
                                ? source.profile().createdAt
                                : AccountStateSource::instance().current().accountCreatedAt;
    // An account or profile without a valid date gives an empty text instead of a formatted one.
    return since.isValid() ? AccountRules::formatMemberSince(since) : QString();
}

bool ProfileEditModel::nameEffectsOffered() const
{
    return CommunityProfileSource::instance().nameEffectsOffered();
}

QString ProfileEditModel::nameEffectSubtitle() const
{
    const CommunityProfileSource &source = CommunityProfileSource::instance();
    const QString label = source.nameEffectLabel(source.profile().nameEffect);
    if (label.isEmpty())
        return L10n::nameEffectsRowHint();
    return source.nameEffectPaused() ? L10n::nameEffectsPaused(label) : label;
}

bool ProfileEditModel::wardrobeOffered() const
{
    return CommunityProfileSource::instance().wardrobeOffered();
}

QString ProfileEditModel::wardrobeSubtitle() const
{
    const QString worn = CommunityProfileSource::instance().wornItemName();
    return worn.isEmpty() ? L10n::wardrobeRowHint() : L10n::wardrobeRowWearing(worn);
}

QString ProfileEditModel::wornFrame() const
{
    return CommunityProfileSource::instance().wornFrameId();
}

QString ProfileEditModel::wornAvatar() const
{
    return CommunityProfileSource::instance().wornAvatarId();
}

QString ProfileEditModel::nameEffect() const
{
    const CommunityProfileSource &source = CommunityProfileSource::instance();
    if (source.status() != CommunityProfileSource::Status::loaded || !source.nameEffectsOffered())
        return {};
    return source.profile().nameEffect;
}

int ProfileEditModel::maxLength()
{
    return AccountRules::kNicknameMaxLength;
}

void ProfileEditModel::setNickname(const QString &text)
{
    // QString counts UTF-16 units, so an emoji outside the basic plane uses two of the allowed
    // length.
    m_nickname = text.left(AccountRules::kNicknameMaxLength);
    m_error.clear();
    emit changed();
}

void ProfileEditModel::setError(const QString &error)
{
    // Must be worked out before m_error is overwritten. Saving the same invalid name twice shakes
    // once, as the first message is still in place; a refusal by the server shakes each time,
    // because runSave clears the error before sending.
    const bool shakes = !error.isEmpty() && error != m_error;
    m_error = error;
    emit changed();
    if (shakes)
        emit shake();
}

void ProfileEditModel::pickAvatar()
{
    runPick();
}

QCoro::Task<> ProfileEditModel::runPick()
{
    const OwnerGuard owner(this);
    auto picking = CommunityProfileSource::instance().pickAvatar(m_chosenEmoji);
    const std::optional<QString> picked = co_await picking;
    // A picker closed without a choice gives no value, and picking the current emoji again changes
    // nothing; in both cases an error on display stays.
    if (!owner || !picked || picked->isEmpty() || *picked == m_chosenEmoji)
        co_return;
    // Only the edit field changes here; the choice is stored when save sends it.
    m_chosenEmoji = *picked;
    m_error.clear();
    emit changed();
}

// Goes back to the values of the last successful save, or to those sync filled in if nothing has
// been saved since.
void ProfileEditModel::revert()
{
    m_nickname = m_savedNickname;
    m_chosenEmoji = m_savedEmoji;
    m_error.clear();
    emit changed();
    emit unfocus();
}

void ProfileEditModel::save()
{
    const CommunityProfileSource &source = CommunityProfileSource::instance();
    // Until the profile has loaded there is no stored version to build the save arguments from.
    if (m_saving || source.status() != CommunityProfileSource::Status::loaded)
        return;
    if (const auto message = validateNickname(m_nickname)) {
        setError(*message);
        return;
    }
    // The stored profile is passed as a copy, so a change in the source during the save does not
    // alter what this run works with.
    runSave(source.profile());
}

QCoro::Task<> ProfileEditModel::runSave(CommunityProfile stored)
{
    const OwnerGuard owner(this);
    m_saving = true;
    m_error.clear();
    emit changed();
    // The nickname and emoji are fixed before the wait because editing can go on during it. If
    // "fox" is sent and the field reads "foxy" when the answer comes, "fox" becomes the saved name
    // and the rest still counts as an edit.
    const QString trimmed = m_nickname.trimmed();
    const QString emoji = m_chosenEmoji;
    const auto [emojiArg, nicknameArg] = AccountRules::profileSaveArgs(m_nickname, m_chosenEmoji, stored);
    auto saving = CommunityProfileSource::instance().save(emojiArg, nicknameArg);
    const std::optional<ProfileSaveError> failure = co_await saving;
    if (!owner)
        co_return;
    // Cleared before the failure branch, since save refuses to start while the flag is set and a
    // failed attempt must be repeatable.
    m_saving = false;
    if (failure) {
        QString message;
        switch (failure->kind) {
        case ProfileSaveError::nicknameTaken: message = L10n::settingsAccountNicknameTaken(); break;
        case ProfileSaveError::invalid:
            message = failure->message.isEmpty() ? QStringLiteral("Invalid profile") : failure->message;
            break;
        case ProfileSaveError::other:
            // A member and a guest get different wording for the same kind of failure.
            message = m_member ? L10n::settingsAccountSaveRetryError() : L10n::settingsAccountSaveFailed();
            break;
        }
        setError(message);
        co_return;
    }
    m_savedNickname = trimmed;
    m_savedEmoji = emoji;
    if (m_member)
        m_justSaved = true;
    emit changed();
    emit unfocus();
    // Started last and not awaited: the mark is already announced, and the coroutine takes it away
    // later by itself.
    if (m_member)
        clearJustSaved();
}

QCoro::Task<> ProfileEditModel::clearJustSaved()
{
    const OwnerGuard owner(this);
    const quint64 generation = ++m_savedGeneration;
    auto waiting = AppScope::instance().clock().delay(std::chrono::milliseconds(AccountRules::kJustSavedMs), this);
    co_await waiting;
    // A second save during the delay raises the number, so the first timer wakes with an outdated
    // one and leaves the mark alone. Without this test the mark of the second save would vanish
    // too early.
    if (!owner || generation != m_savedGeneration)
        co_return;
    m_justSaved = false;
    emit changed();
}

void ProfileEditModel::retry()
{
    // The outcome arrives through the source's changed signal, where sync fills the fields if that
    // has not happened yet.
    CommunityProfileSource::instance().reload();
}

void ProfileEditModel::openNameEffects()
{
    CommunityProfileSource::instance().openNameEffectPicker();
}

void ProfileEditModel::openWardrobe()
{
    CommunityProfileSource::instance().openWardrobe();
}
