#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>

// What the story views ask of the rest of the application. The start-up fills these (AI readiness from the
// AI services, speaking from speech); unset, the AI counts as not ready and the listen buttons stay hidden.
struct StoryUiHooks {
    std::function<bool()> aiReady;
    std::function<bool()> hostedProvider;
    // Whether the reader has a key of their own stored (some failure texts depend on it).
    std::function<bool()> ownKeyStored;
    // Speaks a recap aside (pausing a chapter being read aloud); completes when it has been spoken.
    std::function<QCoro::Task<>(QString text, QString language)> speak;
    std::function<QCoro::Task<>()> stopSpeaking;
    std::function<double()> speechRate;
    // The reader's translation target, the language of a recap spoken without an engine.
    std::function<QString()> targetLanguage;
    // Whether a text is the name or another name of an entry of the novel's codex (the codex area fills it).
    std::function<QCoro::Task<bool>(QString familyKey, QString text)> namesCodexEntry;

    static StoryUiHooks &instance();
    bool canSpeak() const { return bool(speak) && bool(stopSpeaking); }
    bool isAiReady() const { return aiReady && aiReady(); }
    bool isHosted() const { return hostedProvider && hostedProvider(); }
    double rate() const { return speechRate ? speechRate() : 1.0; }
};

// The one line shown for a failed story run.
QString storyFailureText(const std::exception_ptr &failure);
