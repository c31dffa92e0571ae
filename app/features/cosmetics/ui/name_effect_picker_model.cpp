/*
 * Turns taps on name effects into profile saves and shows the tapped effect before its save has
 * ended. `pick` normalises the id and starts `wear`, a coroutine whose first running call does the
 * sending while later calls only replace `m_pending` and return. `selectedId` prefers that pending
 * choice and otherwise reads the profile, so clearing it is all that falling back takes. The
 * getters hold no copies: they read the shared sources afresh, and `changed` tells QML to ask
 * again.
 */
#include "name_effect_picker_model.h"

#include "core/analytics/analytics_service.h"
#include "features/community/profile/profile_notifier.h"
#include "features/cosmetics/clocks/cosmetics_clocks.h"
#include "features/cosmetics/painting/name_effect.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/name.h"

NameEffectPickerModel::NameEffectPickerModel(QObject *parent) : QObject(parent)
{
    m_send = [](QString effectId) -> QCoro::Task<> {
        ProfileNotifier *profile = ProfileNotifier::installed();
        if (!profile)
            throw std::runtime_error("no profile");
        auto saving = profile->setNameEffect(effectId);
        co_await saving;
    };
    connect(&CommunityProfileSource::instance(), &CommunityProfileSource::changed, this, &NameEffectPickerModel::changed);
    connect(&CosmeticsClocks::instance().nameEffectLevel(), &NameEffectGovernor::levelChanged, this,
            &NameEffectPickerModel::changed);
    // One model per opening of the sheet.
    AnalyticsService::instance().logEvent(QStringLiteral("name_effect_picker_open"));
}

NameEffectPickerModel::~NameEffectPickerModel() = default;

QString NameEffectPickerModel::nickname() const
{
    return CommunityProfileSource::instance().profile().nickname;
}

QString NameEffectPickerModel::avatarEmoji() const
{
    return CommunityProfileSource::instance().profile().avatarEmoji;
}

QString NameEffectPickerModel::currentEffect() const
{
    // The stored id goes through the known effects and back, so an id that `fromId` does not
    // recognise reads as no effect instead of matching no tile.
    const std::optional<NameEffect> effect = name_effects::fromId(CommunityProfileSource::instance().profile().nameEffect);
    return effect ? name_effects::id(*effect) : QString();
}

QString NameEffectPickerModel::selectedId() const
{
    // The flag is needed beside the optional: a pending empty optional means the reader chose no
    // effect, which must win over the profile's effect until the save ends.
    if (m_hasPending)
        return m_pending.value_or(QString());
    return currentEffect();
}

bool NameEffectPickerModel::belowFull() const
{
    return CosmeticsClocks::instance().nameEffectLevel().level() != NameEffectLevel::full;
}

QVariantList NameEffectPickerModel::groups() const
{
    const AppLocalizations &l10n = AppLocalizations::of();
    QVariantList out;
    for (NameEffectGroup group : {NameEffectGroup::metal, NameEffectGroup::nature, NameEffectGroup::sky, NameEffectGroup::ink}) {
        QVariantList effects;
        for (int i = 0; i < name_effects::kCount; ++i) {
            const NameEffect effect = name_effects::at(i);
            if (name_effects::group(effect) == group)
                effects.append(QVariantMap{{QStringLiteral("id"), name_effects::id(effect)},
                                           {QStringLiteral("label"), name_effects::label(l10n, effect)}});
        }
        out.append(QVariantMap{{QStringLiteral("label"), name_effects::groupLabel(l10n, group)},
                               {QStringLiteral("effects"), effects}});
    }
    return out;
}

void NameEffectPickerModel::pick(const QString &effectId)
{
    std::optional<QString> choice;
    // An empty or unknown id leaves `choice` empty, which is sent as taking the effect off.
    if (const std::optional<NameEffect> effect = name_effects::fromId(effectId))
        choice = name_effects::id(*effect);
    // A QCoro task starts at once and goes on when its handle is dropped, so nothing here waits
    // for the save.
    auto wearing = wear(choice);
    Q_UNUSED(wearing);
}

QCoro::Task<> NameEffectPickerModel::wear(std::optional<QString> choice)
{
    QPointer<NameEffectPickerModel> self(this);
    m_pending = choice;
    m_hasPending = true;
    emit changed();
    if (m_saving)
        co_return; // the running loop sends the newest choice when its save ends
    m_saving = true;
    // The outer optional says whether anything was sent, the inner one whether that was an effect
    // or none. With a single layer, a first choice of none would look already sent.
    std::optional<std::optional<QString>> sent;
    // Taps on A, B and C while A is being saved send A and then C. Taps on A, B and A again send
    // only A, since the newest choice equals the one sent.
    while (self && m_shown && m_hasPending && (!sent || *sent != m_pending)) {
        const std::optional<QString> sending = m_pending;
        sent = sending;
        const QString id = sending.value_or(QString());
        bool ok = true;
        try {
            // The copy lives in the coroutine, so what the sender captured survives a `setSender`
            // call or the end of the model during the wait.
            Sender send = m_send;
            auto task = send(id);
            co_await task;
        } catch (...) {
            ok = false;
        }
        // The model may have been destroyed during the wait, so this check comes before any member
        // is read.
        if (!self)
            co_return;
        if (ok) {
            AnalyticsService::instance().logEvent(QStringLiteral("name_effect_set"),
                                                  {{QStringLiteral("effect"), id.isEmpty() ? QStringLiteral("none") : id}});
            continue;
        }
        // A newer choice, or a closed sheet, goes on without a message.
        if (!m_shown || m_pending != sending)
            continue;
        // The state is cleared before the signals, so a handler reads the profile's effect from
        // `selectedId` and a new pick made there starts its own loop.
        m_hasPending = false;
        m_pending.reset();
        m_saving = false;
        emit changed();
        emit saveFailed(AppLocalizations::of().text(L10n::nameEffectsSaveFailed));
        co_return;
    }
    if (!self)
        co_return;
    if (m_shown) {
        m_hasPending = false;
        m_pending.reset();
        emit changed();
    }
    m_saving = false;
}
