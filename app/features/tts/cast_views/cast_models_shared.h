// What the cast views' source files (cast_models.cpp and the models' own files) share: the speech controller,
// a sample spoken in a voice, the names and labels of members and voices, and the detached edits. No other file
// includes it.
#pragma once

#include "cast_models.h"

#include "core/logging/log.h"
#include "features/tts/casting/casting_wiring.h"
#include "features/tts/presentation/speech_service.h"
#include "l10n/gen/keys/tts.h"

#include <functional>

namespace {

inline TtsNotifier &speech()
{
    return SpeechService::instance().notifier();
}

// Speaks a sample line in a voice; `ended` runs afterwards while its asker is still there (a sample that fails ends
// it too). The askers number their previews, so a late end never clears a newer one.
inline QCoro::Task<> speakSample(QString text, TtsVoiceOverride voice, std::shared_ptr<bool> alive, std::function<void()> ended)
{
    try {
        auto speaking = speech().previewVoice(text, voice);
        co_await speaking;
    } catch (const std::exception &) {
    }
    if (*alive && ended)
        ended();
}

inline QString displayName(const NovelCastMemberLocal &m)
{
    if (m.characterId == NovelCastRepository::kUnknown)
        return L10n::ttsCastUnnamedTitle();
    if (m.characterId == NovelCastRepository::kEveryone)
        return L10n::ttsCastEveryoneTitle();
    return m.name;
}

inline QString genderLabel(const QString &g)
{
    if (g == u"m")
        return L10n::ttsCastGenderMale();
    if (g == u"f")
        return L10n::ttsCastGenderFemale();
    return {};
}

// The line a preview speaks for a character: one of its quotes in the chapter being read when there is one.
inline QString sampleLine(const NovelCastMemberLocal &m)
{
    if (m.characterId == NovelCastRepository::kEveryone)
        return L10n::ttsCastEveryonePreview();
    const std::shared_ptr<const ChapterVoicePlan> plan = VoicePlanHub::instance().currentPlan();
    const TtsState &state = speech().state();
    if (plan && state.novelKey == m.novelKey)
        if (const std::optional<QString> line = sampleLineFor(*plan, state.paragraphs, m.characterId))
            return *line;
    return L10n::ttsCastPreviewFallback(displayName(m));
}

inline TtsVoiceOverride castVoiceOverride(const CastableVoice &v, double pitch, double rate)
{
    TtsVoiceOverride o;
    o.speakerIndex = v.override.speakerIndex;
    o.deviceVoice = v.override.deviceVoice;
    o.pitch = pitch;
    o.rate = rate;
    return o;
}

inline QString voiceLabel(const VoicePool &pool, const CastableVoice &v)
{
    if (pool.narratorId && v.id == *pool.narratorId)
        return L10n::ttsCastNarratorVoice();
    return castVoiceDisplayName(v.name.isEmpty() ? v.id : v.name);
}

inline void startDetached(QCoro::Task<> task, QString label)
{
    auto run = [](QCoro::Task<> t, QString what) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CastScreen"), what + QString::fromUtf8(e.what()));
        }
    }(std::move(task), std::move(label));
    Q_UNUSED(run);
}

inline QCoro::Task<> thenRefresh(QCoro::Task<> edit)
{
    co_await std::move(edit);
    if (CastingServices::instance().refreshVoices) {
        auto refreshing = CastingServices::instance().refreshVoices();
        co_await refreshing;
    }
}

} // namespace
