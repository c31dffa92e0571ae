#pragma once

#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/tts/presentation/speech_service.h"
#include "features/tts/tts_test_support.h"
#include "l10n/localizations.h"
#include "support/database_closer.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The application's speech service over a real database in a fresh data folder, on a fake clock, with every
// engine it binds a FakeEngine that speaks only when told (`engine` names the latest one); wired like the
// application's, in English.
class WiredSpeechTest : public ::testing::Test
{
protected:
    TempDataDir data;
    ScopedAppScope scope;
    // Declared before the service: the database closes once the service is gone, so what it started finishes.
    std::optional<DatabaseCloser> closer;
    FakeClock *clock = nullptr;
    FakeEngine *engine = nullptr;
    std::unique_ptr<SpeechService> service;
    // The steps the service asked to run when the application is back in front.
    std::vector<std::function<void()>> resumeSteps;

    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        scope.scope().set<Clock>(std::move(fake));
        AppPaths::resetForTests();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
        runTask(DatabaseService::instance().init());
        closer.emplace();
        TtsNotifierDeps deps = SpeechService::applicationDeps(DatabaseService::instance().db());
        deps.factory = std::make_shared<TtsEngineFactory>(nullptr, [this]() -> QCoro::Task<std::unique_ptr<TtsService>> {
            auto made = std::make_unique<FakeEngine>();
            made->autoFinish = false;
            engine = made.get();
            co_return std::unique_ptr<TtsService>(std::move(made));
        });
        service = std::make_unique<SpeechService>(std::make_unique<TtsNotifier>(std::move(deps)));
        service->wire([this](std::function<void()> step) { resumeSteps.push_back(std::move(step)); });
        settleEvents();
    }
    void TearDown() override { service.reset(); }
};
