#pragma once

#include "core/database/database_service.h"
#include "features/tts/presentation/speech_service.h"
#include "features/tts/tts_test_support.h"

#include <memory>

// The application's speech service over its real database, with every engine it binds a FakeEngine that
// speaks only when told; `engine` always names the latest one. Wired like the application's.
inline std::unique_ptr<SpeechService> makeWiredSpeechService(FakeEngine *&engine)
{
    TtsNotifierDeps deps = SpeechService::applicationDeps(DatabaseService::instance().db());
    deps.factory = std::make_shared<TtsEngineFactory>(nullptr, [&engine]() -> std::unique_ptr<TtsService> {
        auto made = std::make_unique<FakeEngine>();
        made->autoFinish = false;
        engine = made.get();
        return made;
    });
    auto service = std::make_unique<SpeechService>(std::make_unique<TtsNotifier>(std::move(deps)));
    service->wire();
    settleEvents();
    return service;
}
