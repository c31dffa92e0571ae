#pragma once

#include "features/tts/data/models/installed_model.h"
#include "features/tts/domain/tts_completer.h"
#include "features/tts/domain/tts_engine_factory.h"
#include "features/tts/domain/tts_service.h"
#include "features/tts/presentation/providers/tts_notifier.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

// Runs queued work and moves the fake clock in steps until `done` holds or `ms` have passed on it.
inline bool stepClockUntil(FakeClock &clock, const std::function<bool()> &done, int ms, int stepMs)
{
    for (int waited = 0;; waited += stepMs) {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        if (done())
            return true;
        if (waited >= ms)
            return false;
        clock.advance(std::chrono::milliseconds(stepMs));
    }
}

// Lets `ms` pass on the fake clock, running the work due on the way: for a check of what has not happened by
// then. Nothing is awaited, so no real time is given after (pumpUntil's grace would cost its 10 s in full).
inline void pumpClockFor(FakeClock &clock, int ms, int stepMs = 10)
{
    stepClockUntil(clock, [] { return false; }, ms, stepMs);
}

// Runs queued work and moves the fake clock in steps until `done` holds or `ms` have passed on it (then gives
// other threads up to 10 s of real time).
inline bool pumpUntil(FakeClock &clock, const std::function<bool()> &done, int ms = 5000, int stepMs = 10)
{
    if (stepClockUntil(clock, done, ms, stepMs))
        return true;
    // The steps above take no real time, but work on other threads (the database worker, an engine binding)
    // does: on a loaded or instrumented machine it may not have ended yet. Wait for it in real time. What
    // follows that work may wait on the clock in turn (the next paragraph after a stored place), so the clock
    // moves on as well, in the same steps, by no more than the caller's bound once more.
    QDeadlineTimer deadline(10000);
    int moved = 0;
    while (!deadline.hasExpired()) {
        QThread::msleep(2);
        QCoreApplication::processEvents();
        if (done())
            return true;
        if (moved < ms) {
            clock.advance(std::chrono::milliseconds(stepMs));
            moved += stepMs;
        }
    }
    return false;
}

// Runs queued work without moving the clock.
// A speech controller's needs at their plainest: default settings, nothing stored, no chapter title and no
// move to the next chapter, every engine made by `makeDevice`.
inline TtsNotifierDeps plainNotifierDeps(Clock &clock, std::function<QCoro::Task<std::unique_ptr<TtsService>>()> makeDevice)
{
    TtsNotifierDeps deps;
    deps.clock = &clock;
    deps.readSettings = []() -> QCoro::Task<std::optional<TtsSettingsRow>> { co_return TtsSettingsRow{}; };
    deps.writeSettings = [](TtsSettingsWrite) -> QCoro::Task<> { co_return; };
    deps.readerPrefs = [] {
        ReaderPrefs prefs;
        prefs.ttsReadChapterTitle = false;
        prefs.ttsAutoAdvance = false;
        prefs.ttsFilterRules = {};
        return prefs;
    };
    deps.factory = std::make_shared<TtsEngineFactory>(
        []() -> QCoro::Task<std::optional<TtsPrefsView>> { co_return std::nullopt; }, std::move(makeDevice));
    return deps;
}

inline void settleEvents()
{
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
}

// An engine that speaks each utterance when the test says so (or at once in `autoFinish` mode).
class FakeEngine final : public TtsService
{
public:
    QStringList spoken;
    QStringList prefetched;
    QStringList settings;
    int stops = 0;
    bool autoFinish = true;
    bool disposed = false;
    std::optional<InstalledModel> model; // an offline voice's engine when set
    SupertonicQuality quality = SupertonicQuality::saver;
    std::optional<TtsCompleter<bool>> pending;
    // Utterances a later one replaced before they ended: as a real engine's queue, a stop or the engine's end
    // ends them too, so no speaker waits on them for good.
    std::vector<TtsCompleter<bool>> superseded;

    ~FakeEngine() override { endAll(); }

    Kind kind() const override { return Kind::device; }
    QCoro::Task<bool> speakAndWait(QString text, std::optional<TtsVoiceOverride>) override
    {
        spoken << text;
        TtsCompleter<bool> done;
        if (pending && !pending->isCompleted())
            superseded.push_back(*pending);
        pending = done;
        if (autoFinish)
            done.complete(true);
        auto wait = done.wait();
        co_return co_await wait;
    }
    QCoro::Task<> prefetch(QString text, std::optional<TtsVoiceOverride>) override
    {
        prefetched << text;
        co_return;
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        endAll();
        co_return;
    }
    QCoro::Task<> setLanguage(QString tag) override
    {
        settings << QStringLiteral("language:") + tag;
        co_return;
    }
    QCoro::Task<> setVoice(QString name) override
    {
        settings << QStringLiteral("voice:") + name;
        co_return;
    }
    QCoro::Task<> setSpeed(double speed) override
    {
        settings << QStringLiteral("speed:") + QString::number(speed);
        co_return;
    }
    QCoro::Task<> setPitch(double pitch) override
    {
        settings << QStringLiteral("pitch:") + QString::number(pitch);
        co_return;
    }
    // What getVoices answers; new engines start with the default list.
    static inline QList<QVariantMap> defaultVoices;
    QList<QVariantMap> voices = defaultVoices;
    QCoro::Task<QList<QVariantMap>> getVoices() override { co_return voices; }
    QCoro::Task<> dispose() override
    {
        disposed = true;
        endAll();
        co_return;
    }
    void endAll()
    {
        for (TtsCompleter<bool> &earlier : std::exchange(superseded, {}))
            earlier.complete(false);
        if (pending)
            pending->complete(false);
    }
    void finish(bool spokenToEnd)
    {
        if (pending)
            pending->complete(spokenToEnd);
    }
    // The utterance in progress fails with the engine's error.
    void fail(const QString &message, TtsFailureKind kind = TtsFailureKind::other)
    {
        noteFailure(TtsFailure{message, kind});
        finish(false);
    }
    QString name; // what engineName answers
    QString engineName() const override { return name; }
    void word(const QString &text, int index) { emit wordEvent(TtsWordEvent{text, {"a", "b"}, index}); }
    const InstalledModel *offlineModel() const override { return model ? &*model : nullptr; }
    void setSupertonicQuality(SupertonicQuality q) override { quality = q; }
    SupertonicQuality supertonicQuality() const override { return quality; }
};

