/*
 * Reports what the user's own profile wears and reads or sets the name effects mode. The getters
 * work each answer out afresh from the installed profile and remote config, and give an empty
 * string when there is nothing to show. A single changed signal tells listeners to ask again.
 */
#include "my_cosmetics.h"

#include "core/logging/log.h"
#include "core/remote_config/remote_config_manager.h"
#include "features/community/profile/profile_notifier.h"
#include "features/cosmetics/clocks/cosmetics_clocks.h"
#include "features/cosmetics/data/cosmetic_ids.h"
#include "features/cosmetics/data/cosmetics_repository.h"
#include "features/cosmetics/painting/name_effect.h"

namespace {
WornPair worn()
{
    // Without a loaded profile, shown stays empty and myWorn decides what that means.
    ProfileNotifier *profile = ProfileNotifier::installed();
    std::optional<WornPair> shown;
    if (profile && profile->value())
        shown = WornPair{profile->value()->shownAvatar, profile->value()->shownFrame};
    return myWorn(cosmeticsEnabled(), shown, cosmeticIds());
}
} // namespace

MyCosmetics::MyCosmetics(QObject *parent) : QObject(parent)
{
    // Three sources feed one signal, so a listener cannot tell which value moved and should reread
    // them all.
    connect(&CommunityProfileSource::instance(), &CommunityProfileSource::changed, this, &MyCosmetics::changed);
    connect(&RemoteConfigManager::instance(), &RemoteConfigManager::revisionChanged, this, &MyCosmetics::changed);
    connect(&CosmeticsClocks::instance().nameEffectsMode(), &NameEffectsModeNotifier::modeChanged, this,
            &MyCosmetics::changed);
}

QString MyCosmetics::frame() const
{
    return worn().frame.value_or(QString());
}

QString MyCosmetics::avatar() const
{
    return worn().avatar.value_or(QString());
}

QString MyCosmetics::nameEffect() const
{
    // The effect has its own remote switch and does not pass through worn().
    if (!RemoteConfigManager::instance().getBool(QStringLiteral("community_name_effects_enabled")))
        return {};
    ProfileNotifier *profile = ProfileNotifier::installed();
    if (!profile || !profile->value())
        return {};
    return profile->value()->nameEffect.value_or(QString());
}

QString MyCosmetics::mode() const
{
    return nameEffectsModeName(CosmeticsClocks::instance().nameEffectsMode().mode());
}

void MyCosmetics::setMode(const QString &mode)
{
    // A std::exception thrown while setting the mode is logged here and does not reach the caller.
    try {
        CosmeticsClocks::instance().nameEffectsMode().set(nameEffectsModeFromName(mode));
    } catch (const std::exception &e) {
        // The mode holds for this run.
        logRaw(QStringLiteral("[NameEffects] mode not saved: ") + QString::fromUtf8(e.what()));
    }
}
