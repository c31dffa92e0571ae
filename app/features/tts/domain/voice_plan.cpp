/*
 * Tells which paragraphs of a planned chapter need several voices, and keeps the process-wide hub
 * that announces the plan and the speaker. Both setters store the new value before they emit, so a
 * slot that reads the hub back sees it.
 */
#include "features/tts/domain/voice_plan.h"

#include "core/state/app_scope.h"

const QList<VoicedSegment> *ChapterVoicePlan::segmentsFor(int paragraphIdx) const
{
    if (paragraphIdx < 0 || paragraphIdx >= paragraphs.size())
        return nullptr;
    const QList<VoicedSegment> &segments = paragraphs[paragraphIdx];
    if (segments.isEmpty() || (segments.size() == 1 && !segments.first().voice))
        return nullptr;
    // Points into this plan's own list, so it holds only while the plan lives.
    return &segments;
}

bool ChapterVoicePlan::hasVoices() const
{
    for (const QList<VoicedSegment> &segments : paragraphs)
        for (const VoicedSegment &s : segments)
            if (s.voice)
                return true;
    return false;
}

VoicePlanHub &VoicePlanHub::instance()
{
    return AppScope::instance().get<VoicePlanHub>();
}

void VoicePlanHub::setCurrentPlan(std::shared_ptr<const ChapterVoicePlan> plan)
{
    // The very plan, not an equal one: a new plan is news even when it says the same.
    if (plan == m_plan)
        return;
    m_plan = std::move(plan);
    emit planChanged();
}

void VoicePlanHub::setSpeaker(const std::optional<TtsSpeaker> &speaker)
{
    if (speaker == m_speaker)
        return;
    m_speaker = speaker;
    emit speakerChanged();
}
