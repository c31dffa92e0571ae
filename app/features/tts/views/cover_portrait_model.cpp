/*
 * Follows the voice plan hub: its speaker becomes one portrait that is held for a while, and its
 * current plan becomes the addresses to load ahead. A speaker change goes through the hold, which
 * decides whether the picture changes now; the timer later asks the hold for what was left
 * waiting.
 */
#include "features/tts/views/cover_portrait_model.h"

#include "features/tts/domain/voice_plan.h"

#include <QStringList>

CoverPortraitModel::CoverPortraitModel(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kHoldMs);
    // When the hold ends, a portrait asked for meanwhile is shown and held in turn.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_hold.release())
            changed();
    });
    VoicePlanHub &hub = VoicePlanHub::instance();
    connect(&hub, &VoicePlanHub::speakerChanged, this, &CoverPortraitModel::onSpeaker);
    connect(&hub, &VoicePlanHub::planChanged, this, &CoverPortraitModel::onPlan);
    // Both slots run once by hand, because a speaker or plan already set sends no signal to a
    // listener that connects later.
    onSpeaker();
    onPlan();
}

void CoverPortraitModel::onSpeaker()
{
    const std::optional<TtsSpeaker> s = VoicePlanHub::instance().speaker();
    const std::optional<QString> wanted = portraitTarget(m_hold.shown(), s && s->inDialogue, s ? s->portrait : std::nullopt,
                                                         s ? std::optional<QString>(s->id) : std::nullopt);
    if (m_hold.request(safePortraitName(wanted)))
        changed();
}

void CoverPortraitModel::changed()
{
    // A picture released by the timer passes here too, so it gets a full hold of its own.
    m_timer.start();
    emit portraitChanged();
}

void CoverPortraitModel::onPlan()
{
    QVariantList urls;
    if (const std::shared_ptr<const ChapterVoicePlan> plan = VoicePlanHub::instance().currentPlan()) {
        QStringList names(plan->portraits.cbegin(), plan->portraits.cend());
        // Sorted, so the same portraits in another order compare equal below and send no signal.
        names.sort();
        names.removeDuplicates();
        for (const QString &name : std::as_const(names))
            if (const QUrl url = portraitFileUrl(name); !url.isEmpty())
                urls.append(url);
    }
    if (urls == m_precache)
        return;
    m_precache = urls;
    emit precacheChanged();
}

QUrl CoverPortraitModel::portrait() const
{
    return portraitFileUrl(m_hold.shown());
}

QString CoverPortraitModel::portraitName() const
{
    return portrait().isEmpty() ? QString() : m_hold.shown().value_or(QString());
}
