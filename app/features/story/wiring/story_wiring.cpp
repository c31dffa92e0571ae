/*
 * Connects the story views to AI, speech and the reader preferences by registering the translation
 * digests and filling hooks in StoryUiHooks. The hooks ask the services at each call, so the views
 * get the current state; whether an own key is stored is answered from a remembered value.
 */
#include "features/story/wiring/story_wiring.h"

#include "core/state/app_scope.h"
#include "features/ai/data/ai_keys.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/story/data/translation_digests.h"
#include "features/story/presentation/story_ui_hooks.h"
#include "features/tts/presentation/providers/tts_notifier.h"
#include "features/tts/presentation/speech_service.h"

#include <QPointer>

namespace {

// Whether a keyed provider has a key, learned in the background and kept for the failure texts.
bool &ownKeyKnown()
{
    static bool known = false;
    return known;
}

QCoro::Task<> learnOwnKey()
{
    try {
        auto asking = AiServices::instance().ownKeyStored();
        ownKeyKnown() = co_await asking;
    } catch (const std::exception &) {
        // A failed lookup counts as no key, even after an earlier true.
        ownKeyKnown() = false;
    }
}

// Text and language are taken by value, so the coroutine's own copies last through the wait.
QCoro::Task<> speakRecap(QString text, QString language)
{
    auto speaking = SpeechService::instance().notifier().speakAside(text, language);
    co_await speaking;
}

QCoro::Task<> stopRecap()
{
    auto stopping = SpeechService::instance().notifier().stopPreview();
    co_await stopping;
}

} // namespace

void installStory()
{
    AppScope::instance().set<TranslationDigests>(std::make_unique<StoryTranslationDigests>());
    StoryUiHooks &hooks = StoryUiHooks::instance();
    hooks.aiReady = [] { return AiServices::instance().ready(); };
    hooks.hostedProvider = [] { return AiServices::instance().preset().kind == AiProviderKind::hosted; };
    hooks.ownKeyStored = [] {
        // The hook answers at once while the lookup may wait, so a call can still return the
        // previous answer, which starts as false.
        learnOwnKey();
        return ownKeyKnown();
    };
    hooks.speak = [](QString text, QString language) { return speakRecap(text, language); };
    hooks.stopSpeaking = [] { return stopRecap(); };
    hooks.speechRate = [] { return SpeechService::instance().notifier().state().speed; };
    hooks.targetLanguage = [] { return ReaderPrefsNotifier::instance().state().translateTargetLang; };
}
