#pragma once

#include "profile.h"
#include "features/cosmetics/clocks/name_effects_mode.h"
#include "features/settings/seams/community_profile.h"

#include <QPointer>
#include <exception>

// The signed-in reader's profile, loaded again whenever the account changes, and changed optimistically: the
// new values show at once and become the service's answer, or go back to what was shown when it refuses (the
// caller then gets the failure). It is the account screen's profile source; the cosmetics views wear frames,
// avatar art and name effects through it.
class ProfileNotifier : public CommunityProfileSource
{
    Q_OBJECT
public:
    explicit ProfileNotifier(ProfileRepository &repository);
    // The installed profile source when it is this notifier, else null.
    static ProfileNotifier *installed();
    // Makes the notifier on the shared client and installs it as the profile source.
    static void install();

    Status status() const override;
    CommunityProfile profile() const override;
    void reload() override;
    QCoro::Task<std::optional<ProfileSaveError>> save(std::optional<QString> emoji, std::optional<QString> nickname) override;
    QCoro::Task<std::optional<QString>> pickAvatar(QString current) override;

    // The account screen's cosmetics rows: the name-effect picker and the wardrobe, each while its remote
    // switch is on.
    bool nameEffectsOffered() const override;
    QString nameEffectLabel(const QString &id) const override;
    bool nameEffectPaused() const override;
    // The reader's name-effects setting, which pauses the chosen effect while it is off.
    void followNameEffectsMode(NameEffectsModeNotifier &mode);
    void openNameEffectPicker() override;
    bool wardrobeOffered() const override;
    QString wornItemName() const override;
    QString wornFrameId() const override;
    QString wornAvatarId() const override;
    void openWardrobe() override;

    const std::optional<Profile> &value() const { return m_profile; }
    std::exception_ptr error() const { return m_error; }
    // Each none leaves its field alone; an empty text takes it off.
    QCoro::Task<> wear(std::optional<QString> avatar, std::optional<QString> frame);
    // An empty id takes the effect off.
    QCoro::Task<> setNameEffect(QString effectId);
    // The emoji that may be chosen as avatar, asked once per run; a failed answer is kept too, as the picker
    // has no retry.
    QCoro::Task<QStringList> avatarEmojis();

private:
    QCoro::Task<> load();
    QCoro::Task<> change(ProfileUpdate update);

    ProfileRepository &m_repository;
    std::optional<Profile> m_profile;
    std::exception_ptr m_error;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::optional<QStringList> m_avatars;
    std::exception_ptr m_avatarsError;
    QPointer<NameEffectsModeNotifier> m_mode;
};
