/*
 * Speaks a recap through the speech hooks and tracks whether one is being spoken, and provides the
 * listen label and progress value that the story models share. `toggle()` chooses between starting
 * and stopping by `m_listening`, which both coroutines clear when they finish.
 */
#include "features/story/presentation/story_recap_speaker.h"

#include "core/logging/log.h"
#include "core/state/owner_guard.h"
#include "features/story/domain/last_time.h"
#include "features/story/presentation/story_ui_hooks.h"
#include "l10n/gen/keys/story.h"

void StoryRecapSpeaker::toggle(const QString &text, const QString &language)
{
    if (m_listening)
        stop();
    else
        speak(text, language);
}

QCoro::Task<> StoryRecapSpeaker::stop()
{
    const OwnerGuard self(this);
    const StoryUiHooks &hooks = StoryUiHooks::instance();
    // Without a stop hook this returns with `m_listening` still set; the flag then clears when the
    // speech itself ends.
    if (!m_listening || !hooks.stopSpeaking)
        co_return;
    auto stopping = hooks.stopSpeaking();
    co_await stopping;
    if (self) {
        m_listening = false;
        emit changed();
    }
}

// Both strings are copies, since callers pass temporaries that are gone after the first wait.
QCoro::Task<> StoryRecapSpeaker::speak(QString text, QString language)
{
    const OwnerGuard self(this);
    const StoryUiHooks &hooks = StoryUiHooks::instance();
    if (!hooks.canSpeak() || text.trimmed().isEmpty())
        co_return;
    // An unknown language falls back to the target language, if there is a hook for it.
    if (language.isEmpty() && hooks.targetLanguage)
        language = hooks.targetLanguage();
    // Set before the wait, so that a second toggle during speech stops it.
    m_listening = true;
    emit changed();
    try {
        auto speaking = hooks.speak(text, language);
        co_await speaking;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("StorySoFar"), QStringLiteral("speaking failed: ") + QString::fromUtf8(e.what()));
    }
    if (self) {
        m_listening = false;
        emit changed();
    }
}

QString storyListenLength(const QString &text)
{
    if (text.isEmpty())
        return QString();
    return L10n::storyLastTimeListenLength(spokenLengthLabel(spokenLength(text, StoryUiHooks::instance().rate())));
}

// 3 of 12 gives 0.25, while 0 of 12 still gives -1: the bar stays indeterminate until the first
// item is done.
double storyProgressValue(const std::optional<QPair<int, int>> &progress)
{
    if (!progress || progress->second <= 0 || progress->first <= 0)
        return -1;
    return double(progress->first) / double(progress->second);
}
