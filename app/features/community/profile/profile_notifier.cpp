/*
 * Holds the reader's profile in memory and feeds it to the account screen and the cosmetics rows.
 * Account changes go through load, which empties the profile and asks again; edits from save, wear
 * and setNameEffect all go through change, which shows the new values first and then takes the
 * answer or restores the old ones. Both report through changed(). Coroutines check a QPointer
 * after waiting, because the notifier may be gone by then. Pickers are opened through small QML
 * snippets handed to callQmlOpener.
 */
#include "profile_notifier.h"

#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "features/cosmetics/data/cosmetic_ids.h"
#include "features/cosmetics/data/cosmetics_repository.h"
#include "features/cosmetics/painting/name_effect.h"
#include "l10n/app_localizations.h"
#include "features/auth/domain/account_state.h"
#include "shared/components/qml_opener.h"

#include "core/platform/signal_wait.h"

namespace {
// The avatar picker's answer, handed to the sheet's opener.
class AvatarPickReply : public QObject
{
    Q_OBJECT
public:
    // Null and undefined from QML both become the empty text, which pickAvatar reads as nothing
    // chosen.
    Q_INVOKABLE void done(const QVariant &emoji)
    {
        emit finished(emoji.isNull() || !emoji.isValid() ? QString() : emoji.toString());
    }
signals:
    void finished(const QString &emoji);
};
} // namespace

ProfileNotifier::ProfileNotifier(ProfileRepository &repository) : m_repository(repository)
{
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, [this] { reload(); });
    reload();
}

ProfileNotifier *ProfileNotifier::installed()
{
    // The cast gives null when another kind of profile source is installed, so callers have to
    // test the result.
    return qobject_cast<ProfileNotifier *>(&CommunityProfileSource::instance());
}

void ProfileNotifier::install()
{
    AppScope::instance().set<CommunityProfileSource>(std::make_unique<ProfileNotifier>(ProfileRepository::instance()));
}

CommunityProfileSource::Status ProfileNotifier::status() const
{
    // A held profile outranks the other flags. With none held and no request out the status is
    // failed, which also covers the time before any account state is loaded.
    if (m_profile)
        return Status::loaded;
    return m_loading ? Status::loading : Status::failed;
}

CommunityProfile ProfileNotifier::profile() const
{
    if (!m_profile)
        return {};
    return CommunityProfile{m_profile->nickname, m_profile->avatarEmoji, m_profile->createdAt,
                            m_profile->nameEffect.value_or(QString()), m_profile->shownAvatar.value_or(QString()),
                            m_profile->shownFrame.value_or(QString())};
}

void ProfileNotifier::reload()
{
    // The coroutine starts running at the call, and dropping its task does not cancel it; load
    // catches the request's failures itself.
    auto loading = load();
    Q_UNUSED(loading);
}

QCoro::Task<> ProfileNotifier::load()
{
    // Numbers each load so that a late answer can be recognised: if the account changes twice, the
    // first load holds 1 while m_generation is 2, and its answer is dropped.
    const quint64 generation = ++m_generation;
    QPointer<ProfileNotifier> self(this);
    // Emptied before the request goes out, so the previous account's profile is not shown while
    // the new one loads.
    m_profile.reset();
    m_error = nullptr;
    // A guest has a public profile too (nickname and emoji beside their comments); only before any account
    // state exists is there no session to ask with.
    if (!AccountStateSource::instance().current().loaded) {
        m_loading = false;
        emit changed();
        co_return;
    }
    m_loading = true;
    emit changed();
    try {
        Profile p = co_await m_repository.getProfile();
        if (!self || generation != m_generation)
            co_return;
        m_profile = std::move(p);
    } catch (...) {
        // An outdated load must not record its failure either, or it would mark the newer one as
        // failed.
        if (!self || generation != m_generation)
            co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    emit changed();
}

QCoro::Task<> ProfileNotifier::change(ProfileUpdate update)
{
    QPointer<ProfileNotifier> self(this);
    // What to go back to on failure. It is empty when no profile is loaded; then nothing is shown
    // early and there is nothing to restore.
    const std::optional<Profile> before = m_profile;
    if (m_profile) {
        m_profile = update.appliedTo(*m_profile);
        emit changed();
    }
    try {
        Profile answer = co_await m_repository.updateProfile(update);
        if (!self)
            co_return;
        // The service's answer replaces the local guess, so values it adjusted show as it stored
        // them.
        m_profile = std::move(answer);
        m_error = nullptr;
        emit changed();
    } catch (...) {
        if (self && before) {
            m_profile = before;
            emit changed();
        }
        // Passed on after the restore: save turns it into a ProfileSaveError, while wear and
        // setNameEffect let it reach their callers.
        throw;
    }
}

// An empty result means saved. The nickname is trimmed before sending, so "  Ann " goes as "Ann"
// and one of blanks alone goes as an empty text.
QCoro::Task<std::optional<ProfileSaveError>> ProfileNotifier::save(std::optional<QString> emoji, std::optional<QString> nickname)
{
    ProfileUpdate update;
    update.avatarEmoji = emoji;
    if (nickname)
        update.nickname = nickname->trimmed();
    try {
        co_await change(update);
    } catch (const NicknameTakenException &) {
        co_return ProfileSaveError{ProfileSaveError::nicknameTaken, {}};
    } catch (const ProfileValidationException &e) {
        co_return ProfileSaveError{ProfileSaveError::invalid, e.message()};
    } catch (...) {
        co_return ProfileSaveError{ProfileSaveError::other, {}};
    }
    co_return std::nullopt;
}

QCoro::Task<> ProfileNotifier::wear(std::optional<QString> avatar, std::optional<QString> frame)
{
    ProfileUpdate update;
    update.shownAvatar = avatar;
    update.shownFrame = frame;
    co_await change(update);
}

QCoro::Task<> ProfileNotifier::setNameEffect(QString effectId)
{
    ProfileUpdate update;
    update.nameEffect = effectId;
    co_await change(update);
}

QCoro::Task<QStringList> ProfileNotifier::avatarEmojis()
{
    if (m_avatars) {
        // A copy: the compiler may move from what a co_return names.
        QStringList held = *m_avatars;
        co_return held;
    }
    // A kept failure is thrown again without asking the service.
    if (m_avatarsError)
        std::rethrow_exception(m_avatarsError);
    QPointer<ProfileNotifier> self(this);
    QStringList emojis;
    try {
        emojis = co_await m_repository.listAvatars();
    } catch (...) {
        if (self)
            m_avatarsError = std::current_exception();
        throw;
    }
    // The list is kept only while the notifier lives, but the caller gets it either way.
    if (self)
        m_avatars = emojis;
    co_return emojis;
}

QCoro::Task<std::optional<QString>> ProfileNotifier::pickAvatar(QString current)
{
    // The reply has no parent, so each way out of this method has to release it.
    auto *reply = new AvatarPickReply;
    QPointer<AvatarPickReply> guard(reply);
    const QVariantMap context{{QStringLiteral("current"), current},
                              {QStringLiteral("reply"), QVariant::fromValue<QObject *>(reply)}};
    const bool opened = callQmlOpener(context, "velmoraAvatarPickerOpener",
                                      QByteArrayLiteral("import QtQml\nimport Velmora.Community.Profile\nQtObject {\n"
                                                        "  function open(host, c) { AvatarPicker.open(host, c.current, c.reply) }\n"
                                                        "}\n"),
                                      "open", QStringLiteral("AvatarPicker"));
    if (!opened) {
        reply->deleteLater();
        co_return std::nullopt;
    }
    auto picking = nextSignalValue<QString>(reply, &AvatarPickReply::finished);
    const QString picked = co_await picking;
    // Released through the event loop, since this coroutine may be resumed from inside the reply's
    // own finished() signal.
    reply->deleteLater();
    co_return picked.isEmpty() ? std::nullopt : std::optional<QString>(picked);
}

bool ProfileNotifier::nameEffectsOffered() const
{
    return RemoteConfigManager::instance().getBool(QStringLiteral("community_name_effects_enabled"));
}

QString ProfileNotifier::nameEffectLabel(const QString &id) const
{
    const std::optional<NameEffect> effect = name_effects::fromId(id);
    // An id that name_effects does not know gives an empty label.
    return effect ? name_effects::label(AppLocalizations::of(), *effect) : QString();
}

bool ProfileNotifier::nameEffectPaused() const
{
    // Not paused while no mode is followed, or once the followed one has been destroyed.
    return m_mode && m_mode->mode() == NameEffectsMode::off;
}

void ProfileNotifier::followNameEffectsMode(NameEffectsModeNotifier &mode)
{
    // Lets go of the earlier mode first, otherwise its changes would still raise changed() here.
    if (m_mode)
        disconnect(m_mode, nullptr, this, nullptr);
    m_mode = &mode;
    connect(&mode, &NameEffectsModeNotifier::modeChanged, this, &CommunityProfileSource::changed);
    emit changed();
}

void ProfileNotifier::openNameEffectPicker()
{
    callQmlOpener({}, "velmoraNameEffectPickerOpener",
                  QByteArrayLiteral("import QtQml\nimport Velmora.Cosmetics.Ui\nQtObject {\n"
                                    "  function open(host, c) { NameEffectPicker.open(host) }\n}\n"),
                  "open", QStringLiteral("NameEffectPicker"));
}

bool ProfileNotifier::wardrobeOffered() const
{
    return cosmeticsEnabled();
}

namespace {
// The name and both ids are read through this one function, so they agree on the cosmetics switch
// and the known ids. Without a profile nothing is worn.
WornPair wornBy(const std::optional<Profile> &profile)
{
    if (!profile)
        return {};
    return myWorn(cosmeticsEnabled(), WornPair{profile->shownAvatar, profile->shownFrame}, cosmeticIds());
}
} // namespace

QString ProfileNotifier::wornItemName() const
{
    const WornPair worn = wornBy(m_profile);
    // The frame goes before the avatar: with both worn the row names the frame, and the avatar is
    // named only when there is no frame.
    const std::optional<QString> shown = worn.frame ? worn.frame : worn.avatar;
    return shown ? cosmeticName(AppLocalizations::of(), *shown, cosmeticIds()) : QString();
}

QString ProfileNotifier::wornFrameId() const
{
    return wornBy(m_profile).frame.value_or(QString());
}

QString ProfileNotifier::wornAvatarId() const
{
    return wornBy(m_profile).avatar.value_or(QString());
}

void ProfileNotifier::openWardrobe()
{
    callQmlOpener({}, "velmoraWardrobeOpener",
                  QByteArrayLiteral("import QtQml\nimport Velmora.Cosmetics.Ui\nQtObject {\n"
                                    "  function open(host, c) { Wardrobe.open(host) }\n}\n"),
                  "open", QStringLiteral("Wardrobe"));
}

#include "profile_notifier.moc"
