#include "app/startup/listening_links.h"

#include "app/lifecycle_conductor.h"
#include "features/ai/data/ai_keys.h"
#include "features/ambience/presentation/ambience_controller.h"
#include "features/ambience/ui/ambience_service.h"
#include "features/audiobooks/presentation/audiobook_service.h"
#include "features/dictionary/presentation/dictionary_sheet_model.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/settings/prefs/speech_settings.h"
#include "features/tts/cast_views/cast_models.h"
#include "features/tts/casting/casting_wiring.h"
#include "features/tts/presentation/speech_service.h"
#include "features/tts/views/system_voice_rules.h"
#include "features/tts/views/tts_links.h"
#include "features/tts/views/tts_playback.h"
#include "features/vocabulary/presentation/vocabulary_models.h"

#include <QUrl>
#include <memory>

namespace {

// The listening screens reach the character voices and the soundscape, which other areas build.
void wireListeningLinks()
{
    TtsLinks &links = TtsLinks::instance();
    links.openCast = [](const QString &novelKey) { openCastScreen(novelKey); };
    links.castHasNoVoices = [](const QString &) { return CastingServices::instance().castHasNoVoices(); };
    links.voiceGenderTags = [] { return CastingServices::instance().genderTags().tags(); };
    // The AI speaker detection row names what would run: the hosted service, the user's own key, or nothing.
    links.aiDetectionState = [] {
        AiServices &ai = AiServices::instance();
        if (!ai.ready())
            return QStringLiteral("none");
        return ai.preset().kind == AiProviderKind::hosted ? QStringLiteral("hosted") : QStringLiteral("ownKey");
    };
    // A key read or a change of provider tells the sheets, once per change of the answer.
    const auto followAi = [&links, last = std::make_shared<QString>(links.aiDetection())] {
        if (const QString now = links.aiDetection(); now != *last) {
            *last = now;
            links.notifyChanged();
        }
    };
    QObject::connect(&AiServices::instance(), &AiServices::readyChanged, &links, followAi);
    QObject::connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, &links, followAi);
    links.setSpeakerChip(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Cast/SpeakerChip.qml")));
    QObject::connect(&CastingServices::instance(), &CastingServices::poolChanged, &links, [&links] { links.notifyChanged(); });
    // The speech bar lives in the reader: the sheet takes the reader's colours, as the reader's own action does.
    links.openAmbience = [] { ReaderScreenHooks::instance().runAction(QStringLiteral("ambience")); };
    links.setAmbienceQuickRows(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Ambience/AmbienceQuickRows.qml")));
    AmbienceController &ambience = AmbienceService::instance().controller();
    const auto followBeds = [&links, &ambience] {
        links.setAmbienceOn(ambience.state().ambient.enabled || ambience.state().music.enabled);
    };
    QObject::connect(&ambience, &AmbienceController::stateChanged, &links, followBeds);
    followBeds();
    links.notifyChanged();
}

} // namespace

void installListening()
{
    // Speech fills the reader's speech seam, the mini players and the close sequence's audio release.
    SpeechService::instance().wire([](std::function<void()> step) { LifecycleConductor::instance().onResume(std::move(step)); });
    // Chapters with dialogue are planned in their characters' voices.
    installCasting();
    // The reader's speech control bar, and the prompt of a computer without any voice.
    ReaderScreenHooks::instance().setSpeechBar(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Tts/TtsControlBar.qml")));
    TtsPlayback::instance();
    // The speech settings name the chosen system voice as the voice picker does.
    SpeechSettings::describeVoice = SystemVoiceRules::voiceLine;
    // The audiobook controller fills the now-playing slot's audiobook bar and closes the book on close.
    AudiobookService::instance().wire();
}

void installSoundscape()
{
    // The flashcards and the dictionary sheet say their word through speech.
    FlashcardReviewModel::pronouncer() = [](const QString &word, const QString &language) {
        auto speaking = SpeechService::instance().notifier().pronounce(word, language);
        Q_UNUSED(speaking);
    };
    DictionarySheetModel::pronouncer() = [](const QString &word, const QString &locale) {
        return SpeechService::instance().notifier().pronounce(word, locale);
    };
    // The soundscape follows speech and the reader; it rests while the window is away and speech is not playing.
    installAmbience();
    wireListeningLinks();
    LifecycleConductor::instance().onPause([] { AmbienceService::instance().appPaused(); });
    LifecycleConductor::instance().onResume([] { AmbienceService::instance().appResumed(); });
    // While a full-screen ad shows, the soundscape rests and speech that was playing pauses.
    LifecycleConductor::instance().quietWhileAdsShow({
        [](const QString &reason) { AmbienceService::instance().controller().pauseForSystem(reason); },
        [](const QString &reason) { AmbienceService::instance().controller().resumeFromSystem(reason); },
        [] { return SpeechService::instance().notifier().state().status == TtsStatus::playing; },
        [] { SpeechService::instance().notifier().pause(); },
        [] { SpeechService::instance().notifier().resume(); },
    });
}
