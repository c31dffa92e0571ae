// The speech controller's engine: binding it, its settings and voices, one-off speech (previews, snippets,
// asides), the voice-cost notice and the spoken word.
#include "features/tts/presentation/providers/tts_notifier.h"

#include "core/analytics/analytics_service.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "features/tts/data/models/installed_model.h"
#include "core/state/owner_guard.h"
#include "features/tts/domain/language_detection.h"
#include "features/tts/domain/tts_language.h"
#include "features/tts/presentation/providers/tts_notifier_shared.h"

#include <algorithm>

namespace {
// An engine let go: disposed (which stops it), then deleted in a later turn.
QCoro::Task<> retireEngine(std::unique_ptr<TtsService> old)
{
    // There is nothing to retire on a first bind or after dropEngine has already run, so callers
    // hand over whatever they held without testing it.
    if (!old)
        co_return;
    // Ownership moves to the raw pointer before the wait. A unique_ptr would delete the engine
    // directly when this frame ends, while deleteLater leaves that to the event loop, after code
    // still unwinding from dispose has finished with the object.
    TtsService *gone = old.release();
    auto disposing = gone->dispose();
    co_await disposing;
    gone->deleteLater();
}
} // namespace

// ---- engine binding and settings ----

QCoro::Task<> TtsNotifier::ensureService(std::optional<QString> forLanguage)
{
    // The guard tells, after a wait, whether the notifier still exists. Members may be read again
    // only once it has been tested, which is why a check follows the waits here.
    const OwnerGuard self(this);
    const QString wanted = forLanguage.value_or(QString());
    // An empty wish accepts whatever engine is bound, while a named language needs one bound for
    // that same language. m_boundLanguage holds the language that was asked for, which need not be
    // the one the engine ended up with.
    if (m_service && (wanted.isEmpty() || ttsSameLanguage(m_boundLanguage, wanted)))
        co_return;
    if (!m_deps.factory)
        co_return;
    auto resolving = m_deps.factory->resolveWith(wanted.isEmpty() ? std::nullopt : std::optional<QString>(wanted));
    // The old engine stays in m_service while the factory works, so a resolve that throws leaves
    // the earlier binding in place.
    TtsResolution resolution = co_await resolving;
    if (!self)
        co_return;
    // The new engine is swapped in and wired before the old one is disposed, so anything that runs
    // during the disposal already sees the new one. The factory may have returned no engine; both
    // watch calls then just clean up.
    std::unique_ptr<TtsService> old = std::exchange(m_service, std::move(resolution.service));
    watchWordEvents();
    watchVoiceCost();
    m_boundLanguage = wanted;
    TtsState next = m_state;
    // The notice carries the bare language, such as "de" for a wanted "de-DE". Any other outcome
    // removes a notice left by an earlier bind.
    if (resolution.reason == QLatin1String("language_mismatch"))
        next.languageNotice = ttsPrimarySubtag(wanted);
    else
        next.languageNotice.reset();
    setState(std::move(next));
    if (!wanted.isEmpty())
        AnalyticsService::instance().logTtsLanguage(ttsPrimarySubtag(wanted),
                                                    m_state.autoLanguage ? QStringLiteral("auto") : QStringLiteral("pref"),
                                                    resolution.reason);
    // Retiring comes last because it waits: state, notice and analytics are settled by then, and
    // nothing after it touches the notifier, so no further guard test is needed.
    auto retiring = retireEngine(std::move(old));
    co_await retiring;
}

// Binds for the state's language and tells a new engine from a kept one by comparing addresses.
// Only a new one is given the settings; an engine that was kept stays as it was last set. The
// result is null when the notifier is gone or no engine could be had.
QCoro::Task<TtsService *> TtsNotifier::bindEngine()
{
    const OwnerGuard self(this);
    const TtsService *before = m_service.get();
    auto binding = ensureService(m_state.language.isEmpty() ? std::nullopt : std::optional<QString>(m_state.language));
    co_await binding;
    if (!self)
        co_return nullptr;
    if (m_service && m_service.get() != before) {
        auto apply = applyEngineSettings();
        co_await apply;
        if (!self)
            co_return nullptr;
    }
    co_return m_service.get();
}

// m_service is emptied before the wait, so code running during the disposal finds no engine
// instead of a dying one. With it null, the two watch calls clear the spoken word and cut the cost
// link.
QCoro::Task<> TtsNotifier::dropEngine()
{
    std::unique_ptr<TtsService> old = std::exchange(m_service, nullptr);
    watchWordEvents();
    watchVoiceCost();
    m_boundLanguage.clear();
    auto retiring = retireEngine(std::move(old));
    co_await retiring;
}

// Callers set the status to paused before calling this. If a listener has moved it on since, the
// engine may be in use again and is kept.
QCoro::Task<> TtsNotifier::dropFailedEngine()
{
    // An engine that failed stays failed (a daemon gone, a broken stream): playing again binds a new one, by
    // which time the daemon may be back.
    if (m_state.status != TtsStatus::paused)
        co_return;
    auto dropping = dropEngine();
    co_await dropping;
}

// Dropping first is what forces a new engine: ensureService alone would keep the present one, as
// its language already matches. An exception from the factory passes through to the caller, and
// the play loop catches it there.
QCoro::Task<> TtsNotifier::rebuildEngine()
{
    const OwnerGuard self(this);
    auto dropping = dropEngine();
    co_await dropping;
    if (!self)
        co_return;
    auto bind = ensureService(m_state.language);
    co_await bind;
    if (!self)
        co_return;
    auto apply = applyEngineSettings();
    co_await apply;
}

void TtsNotifier::setSpeechFailure(std::optional<SpeechFailure> failure)
{
    // Setting the same failure again, or clearing when none is set, does not signal. Clearing a
    // real one does signal but writes no log line.
    if (failure == m_failure)
        return;
    m_failure = std::move(failure);
    if (m_failure)
        logLine(kTtsTag, QStringLiteral("speech paused: ") + (m_failure->engine.isEmpty() ? QStringLiteral("the engine") : m_failure->engine)
                             + QStringLiteral(" failed: ") + m_failure->message);
    emit speechFailureChanged();
}

QCoro::Task<> TtsNotifier::applyEngineSettings()
{
    if (!m_service)
        co_return;
    TtsService *service = m_service.get();
    // A copy is taken so that all the settings come from one moment, even if the state changes
    // while the engine takes them one by one.
    const TtsState s = m_state;
    auto language = service->setLanguage(s.language);
    co_await language;
    auto speed = service->setSpeed(s.speed);
    co_await speed;
    auto pitch = service->setPitch(s.pitch);
    co_await pitch;
    if (!s.voiceName.isEmpty()) {
        // A voice name has the form "name|locale". With "Anna|de-DE" and language "en-US" the
        // locale differs, so the voice is left out and the engine speaks the language in a voice
        // of its own. A bare "Anna", or "Anna|", names no locale and is applied as it is.
        const QStringList parts = s.voiceName.split(QLatin1Char('|'));
        const bool matches = parts.size() < 2 || parts[1].trimmed().isEmpty() || ttsSameLanguage(parts[1], s.language);
        if (matches) {
            auto voice = service->setVoice(s.voiceName);
            co_await voice;
        }
    }
}

// Chooses a chapter's language from the stored row, not from the state. With automatic language
// on, or no row at all, the text decides; if nothing is detected the stored tag is used, and
// "en-US" when that is empty. With automatic language off the text is not examined.
QCoro::Task<QString> TtsNotifier::resolveLanguage(QString text)
{
    std::optional<TtsSettingsRow> row;
    if (m_deps.readSettings) {
        auto read = m_deps.readSettings();
        row = co_await read;
    }
    const QString stored = row ? row->language : QString();
    if (!row || row->autoLanguage) {
        if (const std::optional<DetectedLanguage> detected = detectTextLanguage(text))
            co_return ttsExpandTag(detected->code);
    }
    co_return stored.isEmpty() ? QStringLiteral("en-US") : stored;
}

QCoro::Task<> TtsNotifier::loadSettings()
{
    const OwnerGuard self(this);
    try {
        if (m_deps.readSettings) {
            auto read = m_deps.readSettings();
            const std::optional<TtsSettingsRow> row = co_await read;
            if (self && row) {
                // The state is copied after the read has finished, so changes made meanwhile to
                // other fields are kept; only the speech settings are overwritten.
                TtsState next = m_state;
                next.speed = row->speed;
                next.pitch = row->pitch;
                next.voiceName = row->voice;
                next.language = row->language;
                next.autoLanguage = row->autoLanguage;
                setState(std::move(next));
            }
        }
    } catch (const std::exception &e) {
        if (self)
            logLine(kNotifierTag, QStringLiteral("speech settings load failed: ") + describe(e));
    }
    // Completed after a failed read or a missing row too. Otherwise code waiting for the settings
    // would wait forever.
    if (self)
        m_settingsRead.complete(true);
}

QCoro::Task<> TtsNotifier::writeSettings(TtsSettingsWrite write)
{
    if (!m_deps.writeSettings)
        co_return;
    auto task = m_deps.writeSettings(std::move(write));
    co_await task;
}

// The shared path of the setters: state first, so the interface shows the choice at once, then the
// bound engine, then the store. Without an engine, or with an empty engineCall, the choice is
// still stored, and a later bind applies it from the state.
QCoro::Task<> TtsNotifier::changeSetting(TtsState next, std::function<QCoro::Task<>(TtsService &)> engineCall,
                                         TtsSettingsWrite write)
{
    const OwnerGuard self(this);
    setState(std::move(next));
    if (m_service && engineCall) {
        auto engine = engineCall(*m_service);
        co_await engine;
        if (!self)
            co_return;
    }
    auto store = writeSettings(std::move(write));
    co_await store;
}

QCoro::Task<> TtsNotifier::setSpeed(double speed)
{
    // Out-of-range speeds are pulled to the nearest limit: 4.0 becomes 3.0 and 0.2 becomes 0.5.
    // State, engine and store all receive this one clamped number, so they cannot disagree.
    const double clamped = std::clamp(speed, 0.5, 3.0);
    TtsState next = m_state;
    next.speed = clamped;
    TtsSettingsWrite write;
    write.speed = clamped;
    auto change = changeSetting(std::move(next), [clamped](TtsService &engine) { return engine.setSpeed(clamped); }, write);
    co_await change;
}

QCoro::Task<> TtsNotifier::setPitch(double pitch)
{
    // Pitch has a lower ceiling than speed: 2.5 becomes 2.0 here, while a speed of 2.5 is left
    // alone.
    const double clamped = std::clamp(pitch, 0.5, 2.0);
    TtsState next = m_state;
    next.pitch = clamped;
    TtsSettingsWrite write;
    write.pitch = clamped;
    auto change = changeSetting(std::move(next), [clamped](TtsService &engine) { return engine.setPitch(clamped); }, write);
    co_await change;
}

QCoro::Task<> TtsNotifier::setLanguage(QString tag)
{
    TtsState next = m_state;
    next.language = tag;
    // The chosen voice may belong to the language being left, so it is cleared. Automatic language
    // goes off with it; left on, the next chapter start would let the detected language override
    // this choice.
    next.voiceName.clear();
    next.autoLanguage = false;
    TtsSettingsWrite write;
    write.language = tag;
    write.autoLanguage = false;
    auto change = changeSetting(std::move(next), [tag](TtsService &engine) { return engine.setLanguage(tag); }, write);
    co_await change;
}

QCoro::Task<> TtsNotifier::setAutoLanguage(bool on)
{
    TtsState next = m_state;
    next.autoLanguage = on;
    TtsSettingsWrite write;
    write.autoLanguage = on;
    // No engine call is passed, as this is a rule for choosing a language and not something an
    // engine holds. It takes effect when resolveLanguage next reads the stored row.
    auto change = changeSetting(std::move(next), {}, write);
    co_await change;
}

QCoro::Task<> TtsNotifier::setDeviceVoice(QString name, QString locale)
{
    QString voiceName;
    QString language;
    // Name "Anna" with locale "de_DE" gives the voice "Anna|de_DE" and the language "de-DE": the
    // voice keeps the locale's own spelling, the language tag uses hyphens. An empty name clears
    // the voice and leaves the language as it is.
    if (!name.isEmpty()) {
        voiceName = name + QLatin1Char('|') + locale;
        language = locale.trimmed().replace(QLatin1Char('_'), QLatin1Char('-'));
    }
    TtsState next = m_state;
    next.voiceName = voiceName;
    if (!language.isEmpty())
        next.language = language;
    setState(std::move(next));
    if (m_service) {
        if (!language.isEmpty()) {
            auto lang = m_service->setLanguage(language);
            co_await lang;
        }
        // Tested again because the engine may have been dropped while setLanguage was awaited.
        if (m_service) {
            auto voice = m_service->setVoice(voiceName);
            co_await voice;
        }
    }
    TtsSettingsWrite write;
    write.voice = voiceName;
    if (!language.isEmpty())
        write.language = language;
    auto store = writeSettings(write);
    co_await store;
}

// Replaces the engine under a running chapter. The status is parked at preparing, which makes the
// play loop leave; a new engine is then bound and the loop started again at the same paragraph. If
// nothing was playing, the engine is only dropped, and the next use binds another.
QCoro::Task<> TtsNotifier::reloadEngine()
{
    const OwnerGuard self(this);
    const bool wasPlaying = m_state.status == TtsStatus::playing;
    if (wasPlaying) {
        TtsState next = m_state;
        next.status = TtsStatus::preparing;
        setState(std::move(next));
    }
    // The engine goes before the wait for the loop, because disposing it stops the sentence being
    // spoken. In the other order the wait would last until that sentence had ended by itself.
    auto dropping = dropEngine();
    co_await dropping;
    if (!self)
        co_return;
    // runPlayLoop does nothing while a loop is still running, so restarting before the old loop
    // has left would be ignored and the chapter would stay silent.
    auto exit = waitForPlayLoopExit();
    co_await exit;
    // A status other than preparing means somebody paused or stopped during the waits, and that
    // choice stands.
    if (!self || !wasPlaying || m_state.status != TtsStatus::preparing)
        co_return;
    try {
        auto bind = ensureService(m_state.language);
        co_await bind;
        if (!self)
            co_return;
        auto apply = applyEngineSettings();
        co_await apply;
        if (!self)
            co_return;
        // The plan's voices belong to the engine they were cast from.
        auto planning = refreshVoicePlan();
        co_await planning;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        logLine(kNotifierTag, QStringLiteral("reloadEngine rebuild failed: ") + describe(e) + QLatin1Char('\n')
                                  + thrownStackTrace(std::current_exception()));
        // A failed rebuild ends in paused, not idle, so the chapter and the place in it are kept
        // for another try.
        TtsState paused = m_state;
        paused.status = TtsStatus::paused;
        setState(std::move(paused));
        co_return;
    }
    if (!self || m_state.status != TtsStatus::preparing)
        co_return;
    // The new engine gets a first attempt of its own. With the old mark kept, one abort at this
    // paragraph would count as the second and pause at once.
    m_abortedParagraph = -1;
    TtsState playing = m_state;
    playing.status = TtsStatus::playing;
    setState(std::move(playing));
    runPlayLoop();
}

QCoro::Task<QList<QVariantMap>> TtsNotifier::getVoices()
{
    const OwnerGuard self(this);
    // Asking without a language keeps whatever engine is bound, so listing voices does not replace
    // a chapter's engine. One is bound only when there is none.
    auto bind = ensureService(std::nullopt);
    co_await bind;
    if (!self || !m_service)
        co_return QList<QVariantMap>();
    auto voices = m_service->getVoices();
    co_return co_await voices;
}

// Sets the engine and leaves the state alone, so the user's settings come back with the next
// applyEngineSettings. An empty language becomes "en-US", an empty voice means no setVoice call,
// and the pitch is taken from the state.
QCoro::Task<> TtsNotifier::applyOneOffSettings(QString language, double speed, QString voice)
{
    if (!m_service)
        co_return;
    TtsService *service = m_service.get();
    auto setLanguage = service->setLanguage(language.isEmpty() ? QStringLiteral("en-US") : language);
    co_await setLanguage;
    auto setSpeed = service->setSpeed(speed);
    co_await setSpeed;
    auto setPitch = service->setPitch(m_state.pitch);
    co_await setPitch;
    if (!voice.isEmpty()) {
        auto setVoice = service->setVoice(voice);
        co_await setVoice;
    }
}

// Errors end here in the log. speakSnippet starts this without awaiting it, so an exception would
// reach no one there.
QCoro::Task<> TtsNotifier::speakOneOff(QString text, std::optional<TtsVoiceOverride> voice)
{
    if (!m_service)
        co_return;
    try {
        auto speaking = m_service->speakAndWait(std::move(text), std::move(voice));
        co_await speaking;
    } catch (const std::exception &e) {
        logLine(kTtsTag, QStringLiteral("one-off speech failed: ") + describe(e));
    }
}

QCoro::Task<bool> TtsNotifier::makeWayForOneOff(bool endChapter, std::optional<QString> forLanguage)
{
    const OwnerGuard self(this);
    // With endChapter, anything but idle is ended, a paused chapter included. Without it, only a
    // playing or preparing chapter is paused, which keeps its place.
    if (endChapter ? m_state.status != TtsStatus::idle : m_state.playingOrPreparing()) {
        auto clearing = endChapter ? stopInternal(false) : pause();
        co_await clearing;
        if (!self)
            co_return false;
    }
    // This binds without applying settings, since the callers need different ones. They set the
    // engine themselves once they have been told the way is free.
    auto bind = ensureService(forLanguage);
    co_await bind;
    if (!self || !m_service)
        co_return false;
    // Ending the chapter stopped the engine already; a paused one may still be finishing a sentence.
    if (!endChapter) {
        auto stopping = m_service->stop();
        co_await stopping;
    }
    // True means that the notifier still exists and an engine is bound and quiet. Callers give up
    // on false without speaking.
    co_return bool(self);
}

QCoro::Task<> TtsNotifier::previewVoice(QString text, TtsVoiceOverride voice)
{
    const OwnerGuard self(this);
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    auto way = makeWayForOneOff(false, m_state.language.isEmpty() ? std::nullopt : std::optional<QString>(m_state.language));
    if (!co_await way || !self)
        co_return;
    // A paused chapter's engine keeps its settings; with no chapter open the state's apply.
    if (m_state.status == TtsStatus::idle) {
        auto applying = applyOneOffSettings(m_state.language, m_state.speed, QString());
        co_await applying;
        if (!self)
            co_return;
    }
    // The previewed voice travels with this one utterance and is not set on the engine, so a
    // paused chapter's voice is not replaced by it.
    auto speaking = speakOneOff(text, std::move(voice));
    co_await speaking;
}

QCoro::Task<> TtsNotifier::stopPreview()
{
    // A preview pauses the chapter before it speaks. While the status is playing or preparing,
    // what sounds is therefore the chapter, and it must not be cut off here.
    if (m_state.playingOrPreparing() || !m_service)
        co_return;
    auto stopping = m_service->stop();
    co_await stopping;
}

QCoro::Task<> TtsNotifier::speakSnippet(QString text)
{
    const OwnerGuard self(this);
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    auto way = makeWayForOneOff(true, std::nullopt);
    if (!co_await way || !self)
        co_return;
    // The chapter has been ended, so the engine can be set freely. The snippet is read with the
    // user's own language, speed and voice.
    auto applying = applyOneOffSettings(m_state.language, m_state.speed, m_state.voiceName);
    co_await applying;
    if (!self)
        co_return;
    // Started, not awaited: the caller goes on while the passage is spoken.
    speakOneOff(text, std::nullopt);
}

QCoro::Task<> TtsNotifier::speakAside(QString text, QString language)
{
    const OwnerGuard self(this);
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    // When both are the same language the state's own tag is taken, so the comparison further down
    // holds and the user's voice is kept. Another language gets its expanded tag and no voice,
    // since the chosen one was picked for the reading language.
    const QString tag = !m_state.language.isEmpty() && ttsSameLanguage(m_state.language, language) ? m_state.language
                                                                                                    : ttsExpandTag(language);
    auto way = makeWayForOneOff(false, tag);
    if (!co_await way || !self)
        co_return;
    auto applying = applyOneOffSettings(tag, m_state.speed, tag == m_state.language ? m_state.voiceName : QString());
    co_await applying;
    if (!self)
        co_return;
    auto speaking = speakOneOff(text, std::nullopt);
    co_await speaking;
}

QCoro::Task<> TtsNotifier::pronounce(QString text, QString language)
{
    const OwnerGuard self(this);
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    // The chapter is ended, not paused, because the engine is about to be given another language
    // and speed, which a resumed chapter should not inherit.
    auto way = makeWayForOneOff(true, std::nullopt);
    if (!co_await way || !self)
        co_return;
    // A word is said a little slower, in no particular voice; the next chapter start applies the state's speed.
    auto applying = applyOneOffSettings(language, 0.9, QString());
    co_await applying;
    if (!self)
        co_return;
    auto speaking = speakOneOff(text, std::nullopt);
    co_await speaking;
}

void TtsNotifier::dismissHeavyVoiceNotice()
{
    TtsState next = m_state;
    next.heavyVoiceNotice.reset();
    setState(std::move(next));
}

// ---- the spoken word ----

void TtsNotifier::watchVoiceCost()
{
    // The previous link is cut first, as the engine it belongs to may still be alive while it is
    // being disposed. Only an engine with an offline model is linked again.
    disconnect(m_costLink);
    if (!m_service || !m_service->offlineModel())
        return;
    m_costLink = connect(m_service.get(), &TtsService::measuredCostChanged, this, &TtsNotifier::onVoiceCost);
    // Each newly bound offline engine is told the quality here, with saver as the fallback when no
    // source for it is given.
    m_service->setSupertonicQuality(m_deps.supertonicQuality ? m_deps.supertonicQuality() : SupertonicQuality::saver);
}

// Nothing is remembered here: this reaches just the bound engine, and a later one gets its quality
// from the dependency read in watchVoiceCost.
void TtsNotifier::setSupertonicQuality(SupertonicQuality quality)
{
    if (m_service)
        m_service->setSupertonicQuality(quality);
}

void TtsNotifier::onVoiceCost(double cost)
{
    // A report from an engine already replaced is dropped, because its cost would be booked to the
    // model of the new one.
    if (!m_service || sender() != m_service.get() || !m_service->offlineModel())
        return;
    const InstalledModel model = *m_service->offlineModel();
    // Each measurement is offered for storing, cheap ones too, along with whether it was taken in
    // the saver quality. A failed store is only logged, and the notice below can still appear.
    if (m_deps.recordVoiceCost) {
        try {
            m_deps.recordVoiceCost(model.engine, model.id, cost,
                                   model.engine == TtsModelEngine::supertonic &&
                                       m_service->supertonicQuality() == SupertonicQuality::saver);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("TtsNotifier"), QStringLiteral("voice cost not stored: ") + QString::fromUtf8(e.what()));
        }
    }
    // A voice is reported once a run, even after the notice was closed.
    if (cost < 0.5 || m_heavyWarned.contains(model.id))
        return;
    // Costs from 0.5 upwards raise the notice, so 0.49 is stored without one. The model is marked
    // before the state changes, so a second report for it stops at the test above.
    m_heavyWarned.insert(model.id);
    TtsState next = m_state;
    next.heavyVoiceNotice = model.name;
    setState(std::move(next));
}

void TtsNotifier::watchWordEvents()
{
    // The word on show came from the engine bound before, so it goes even when the new one reports
    // none.
    clearWord();
    if (!m_service || m_service->kind() == TtsService::Kind::noVoice)
        return;
    // The unique connection keeps a repeated call for the same engine from delivering each word
    // twice. An engine replaced earlier is not disconnected here; onWordEvent drops its late
    // events by checking the sender.
    m_service->setWordEventsEnabled(wordEventsWanted());
    connect(m_service.get(), &TtsService::wordEvent, this, &TtsNotifier::onWordEvent, Qt::UniqueConnection);
}

// Turns an engine's word event into a place in the chapter. With several voices the index is
// shifted by the words spoken earlier in the paragraph: offset 12 and index 3 give 15. It is then
// held inside the list, so in a paragraph of 20 words, 18 and 3 give 19 and not 21.
void TtsNotifier::onWordEvent(const TtsWordEvent &event)
{
    // Events can arrive late. One from a replaced engine, from text no longer being spoken, or
    // after a pause would highlight the wrong word, so all these must match. A negative paragraph
    // means that none is being read, as during the title.
    if (sender() != m_service.get() || m_speakingParagraph < 0 || event.text != m_speakingText
        || m_state.status != TtsStatus::playing)
        return;
    // In a multi-voice paragraph the utterance's words are placed among the paragraph's; the engine counts its
    // own words, so its index is kept inside the paragraph's list.
    if (!m_paragraphWords.isEmpty())
        m_word = TtsWordPosition{m_state.novelKey, m_state.chapterIdx, m_speakingParagraph, m_paragraphWords,
                                 std::clamp(m_utteranceWordOffset + event.index, 0, int(m_paragraphWords.size()) - 1)};
    else
        m_word = TtsWordPosition{m_state.novelKey, m_state.chapterIdx, m_speakingParagraph, event.words, event.index};
    emit wordPositionChanged();
}

void TtsNotifier::clearWord()
{
    // Listeners hear of it only when a word was really on show, so this can be called freely
    // between paragraphs.
    if (!m_word)
        return;
    m_word.reset();
    emit wordPositionChanged();
}
